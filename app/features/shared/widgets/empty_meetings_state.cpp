/*
 * Builds two passive panels that stand where a page's content would be. The empty state puts its
 * column together in a plain widget and hands that to a PremiumSurface, which it then holds in a
 * layout without margins. The loading state stacks plain frames and runs no animation or timer.
 * Both are complete once constructed and keep no pointers to their labels or blocks.
 */
#include "features/shared/widgets/empty_meetings_state.h"

#include "features/shared/widgets/premium_surface.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace kelmar {

EmptyMeetingsState::EmptyMeetingsState(const QString &title, const QString &message,
                                       QWidget *action, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("emptyMeetingsState"));
    auto *content = new QWidget;
    // Stretches, not the layout's alignment, centre the column: an aligned layout is given only
    // its preferred height, which cuts or overlaps the wrapped texts under the icon.
    auto *layout = new QVBoxLayout(content);
    layout->addStretch(1);
    auto *icon = new QLabel(QStringLiteral("✦"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(56, 56);
    icon->setStyleSheet(QStringLiteral("background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 "
                                       "#8B5CF6,stop:1 #6D28D9);color:white;border-radius:16px;"
                                       "font-size:24px;"));
    layout->addWidget(icon, 0, Qt::AlignCenter);
    auto *t = new QLabel(title);
    t->setObjectName(QStringLiteral("emptyTitle"));
    t->setAlignment(Qt::AlignCenter);
    t->setWordWrap(true);
    t->setStyleSheet(QStringLiteral("font-size:18px;font-weight:800;"));
    layout->addWidget(t);
    auto *m = new QLabel(message);
    m->setObjectName(QStringLiteral("emptyMessage"));
    m->setAlignment(Qt::AlignCenter);
    m->setWordWrap(true);
    m->setStyleSheet(QStringLiteral("color:#6B7280;"));
    layout->addWidget(m);
    // Without an action the column simply ends at the message. A given one is parented by the
    // layout, so it is deleted together with this panel.
    if (action)
        layout->addWidget(action, 0, Qt::AlignCenter);
    // Same factor as the stretch above the icon, so spare height is halved: 100 spare pixels put
    // 50 above the column and 50 below.
    layout->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PremiumSurface(content));
}

LoadingMeetingsState::LoadingMeetingsState(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("loadingMeetingsState"));
    auto *layout = new QVBoxLayout(this);
    // The fixed heights add up to 484 pixels, to which the layout adds its spacing and margins.
    for (int height : {140, 72, 72, 200}) {
        auto *block = new QFrame;
        block->setFixedHeight(height);
        block->setStyleSheet(
            QStringLiteral("background:rgba(107,114,128,0.12);border-radius:20px;"));
        layout->addWidget(block);
    }
    // Takes up the height left over, which would otherwise be spread between the fixed blocks.
    layout->addStretch();
}

} // namespace kelmar
