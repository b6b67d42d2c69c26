/*
 * Lays out a title bar above one replaceable body and tightens the bar in a narrow window. The
 * constructor fills the bar from left to right and ends with applyMetrics, which needs m_bar and
 * m_title. The body comes later through setBody, and resizeEvent reapplies the metrics just when
 * the window crosses compactWidth.
 */
#include "features/shared/widgets/meetings_shell.h"
#include "features/shared/widgets/narrow_window.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kelmar {

MeetingsShell::MeetingsShell(const QString &title, const QString &subtitle,
                             QList<QWidget *> actions, std::function<void()> onBack, bool showBack,
                             int titleSpacing, QWidget *parent)
    : QWidget(parent)
    , m_titleSpacing(titleSpacing) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    m_bar = bar;
    if (showBack) {
        // The same plain arrow as the other pages' bars, not a filled button.
        auto *back = new QToolButton;
        back->setObjectName(QStringLiteral("billingShellBack"));
        back->setIcon(core::MaterialIcons::icon(QStringLiteral("arrow_back"),
                                                core::AppTheme::current().palette().onSurface));
        back->setAutoRaise(true);
        back->setToolTip(QStringLiteral("Back"));
        // The caller's action wins over the navigator. The navigator is looked up at the click,
        // since the shell has usually not been placed in one while it is being built. With no
        // navigator, or nothing to pop, the click does nothing.
        connect(back, &QToolButton::clicked, this, [this, onBack] {
            if (onBack) {
                onBack();
            } else if (core::AppNavigator *nav = core::AppNavigator::of(this);
                       nav && nav->canPop()) {
                nav->pop();
            }
        });
        bar->addWidget(back);
    }
    auto *titles = new QVBoxLayout;
    m_title = new QLabel(title);
    m_title->setObjectName(QStringLiteral("billingShellTitle"));
    titles->addWidget(m_title);
    if (!subtitle.trimmed().isEmpty()) {
        auto *sub = new QLabel(subtitle);
        sub->setStyleSheet(QStringLiteral("color:#6B7280;"));
        titles->addWidget(sub);
    }
    // The stretch gives the titles the spare width, which pushes the actions to the right edge.
    bar->addLayout(titles, 1);
    for (QWidget *action : actions)
        bar->addWidget(action);
    m_layout->addLayout(bar);
    applyMetrics();
}

void MeetingsShell::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (updateNarrowWindow(*this, compactWidth, m_compact))
        applyMetrics();
}

// A title spacing of 24 gives margins of 24 at the sides and 12 above and below, and in compact
// form 12 and 6. A spacing of 8 stays 8 in both, because compact form never widens it.
void MeetingsShell::applyMetrics() {
    const int side = m_compact ? std::min(m_titleSpacing, 12) : m_titleSpacing;
    m_bar->setContentsMargins(side, m_compact ? 6 : 12, side, m_compact ? 6 : 12);
    m_title->setStyleSheet(m_compact ? QStringLiteral("font-size:18px;font-weight:700;")
                                     : QStringLiteral("font-size:22px;font-weight:700;"));
}

// With the plain format a name such as "<b>Club</b>" appears with its tags.
void MeetingsShell::setTitle(const QString &title) {
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(title);
}

// A null body leaves the frame empty. The new body must be a different widget from the current
// one, which is scheduled for deletion here.
void MeetingsShell::setBody(QWidget *body) {
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->hide();
        // Deleted from the event loop, not at once, because the call may come from a signal of a
        // widget inside the old body.
        m_body->deleteLater();
    }
    m_body = body;
    if (m_body) {
        m_layout->addWidget(m_body, 1);
        m_body->show();
    }
}

} // namespace kelmar
