/*
 * Builds small widgets for pages and hands them back without a parent, so the caller owns each one
 * until it puts it into a layout or under a parent. titleBar gets its arrow from iconButton, and
 * errorPanel is an emptyState with a button and a renamed title. Theme colours are read while a
 * widget is built and are fixed in its icon or style sheet from then on.
 */
#include "features/members/widgets/member_page_parts.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::members::parts {

QWidget *titleBar(QWidget *page, const QString &title, const QString &backName,
                  const QList<QWidget *> &actions) {
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 16, 8);
    auto *back = iconButton(QStringLiteral("arrow_back"), backName, QString());
    // Whether there is a page to go back to is asked at the click, not when the bar is built.
    // Having page as the context object ends the connection with the page, so the lambda cannot
    // run with a dangling pointer.
    QObject::connect(back, &QToolButton::clicked, page, [page] {
        if (core::AppNavigator *nav = core::AppNavigator::of(page); nav && nav->canPop())
            nav->pop();
    });
    row->addWidget(back);
    auto *label = new QLabel(title);
    label->setObjectName(QStringLiteral("pageTitle"));
    label->setStyleSheet(QStringLiteral("font-size:20px;font-weight:700;"));
    row->addWidget(label, 1);
    // The layout belongs to bar, so adding the actions makes bar their parent and owner.
    for (QWidget *action : actions)
        row->addWidget(action);
    return bar;
}

QToolButton *iconButton(const QString &icon, const QString &objectName, const QString &tooltip,
                        const QColor &color) {
    auto *b = new QToolButton;
    b->setObjectName(objectName);
    const auto &palette = core::AppTheme::current().palette();
    // An invalid colour, the default argument, selects the theme's text colour unchanged; a given
    // one is first adjusted against the surface.
    b->setIcon(core::MaterialIcons::icon(icon, color.isValid()
                                                   ? core::readableInk(color, palette.surface, 3.0)
                                                   : palette.onSurface));
    b->setIconSize(QSize(22, 22));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    if (!tooltip.isEmpty())
        b->setToolTip(tooltip);
    return b;
}

QLabel *chip(const QString &text, const QColor &color, const QString &objectName) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    if (!objectName.isEmpty())
        l->setObjectName(objectName);
    // The tint is the same colour at alpha 30 of 255, about 12 percent. The ink is derived from
    // the full colour against the surface, not against the tint.
    QColor tint = color;
    tint.setAlpha(30);
    const QColor ink = core::readableInk(color, core::AppTheme::current().palette().surface);
    l->setStyleSheet(QStringLiteral("QLabel{color:%1;background:rgba(%2,%3,%4,%5);"
                                    "border-radius:10px;padding:2px 10px;font-size:12px;"
                                    "font-weight:600;}")
                         .arg(ink.name())
                         .arg(tint.red())
                         .arg(tint.green())
                         .arg(tint.blue())
                         .arg(tint.alpha()));
    // Maximum keeps the chip from growing beyond the width of its text when a layout has room to
    // spare.
    l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return l;
}

QLabel *initialsAvatar(const QString &letters, int diameter, const QColor &background,
                       const QColor &foreground, const QString &pictureUrl) {
    auto *l = new QLabel(letters);
    l->setObjectName(QStringLiteral("avatar"));
    l->setFixedSize(diameter, diameter);
    l->setAlignment(Qt::AlignCenter);
    // The radius is half the diameter, which makes the square label round. A diameter of 40 gives
    // radius 20 and 16px letters; one of 20 would give 8px and is raised to 10. HexArgb keeps the
    // background's alpha, which a plain name would drop.
    l->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:%3px;"
                                    "font-weight:700;font-size:%4px;}")
                         .arg(background.name(QColor::HexArgb), foreground.name())
                         .arg(diameter / 2)
                         .arg(qMax(10, diameter * 2 / 5)));
    // Without a backend client there is no network manager to load with, and the letters stay.
    if (!pictureUrl.trimmed().isEmpty() && core::BackendClient::hasInstance())
        NetworkImage::load(l, pictureUrl.trimmed(), diameter / 2,
                           core::BackendClient::instance().http().networkAccessManager());
    return l;
}

// retry must hold a function, since a click on the button would otherwise call an empty
// std::function, which throws.
QWidget *errorPanel(const QString &text, const QString &textName, const QString &retryName,
                    std::function<void()> retry) {
    auto *retryButton = new QPushButton(QStringLiteral("Retry"));
    retryButton->setObjectName(retryName);
    QObject::connect(retryButton, &QPushButton::clicked, retryButton, std::move(retry));
    auto *panel = emptyState(QStringLiteral("error_outline"), text, QString(), retryButton);
    // emptyState names its title emptyTitle. After the renaming the label is found under textName
    // and no longer under the old name.
    if (auto *title = panel->findChild<QLabel *>(QStringLiteral("emptyTitle")))
        title->setObjectName(textName);
    return panel;
}

QWidget *emptyState(const QString &icon, const QString &title, const QString &line,
                    QWidget *action) {
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    // Equal stretches here and at the end keep the content vertically centred.
    v->addStretch(1);
    auto *picture = new QLabel;
    picture->setPixmap(core::MaterialIcons::pixmap(icon, 56, QColor(0x9C, 0xA3, 0xAF)));
    picture->setAlignment(Qt::AlignCenter);
    v->addWidget(picture);
    auto *t = new QLabel(title);
    t->setTextFormat(Qt::PlainText);
    t->setObjectName(QStringLiteral("emptyTitle"));
    t->setAlignment(Qt::AlignCenter);
    t->setWordWrap(true);
    t->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;"));
    v->addWidget(t);
    if (!line.isEmpty()) {
        auto *l = new QLabel(line);
        l->setTextFormat(Qt::PlainText);
        l->setObjectName(QStringLiteral("emptyLine"));
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color:#6B7280;"));
        v->addWidget(l);
    }
    // The alignment keeps the action at its own width instead of filling the row. The box becomes
    // its parent.
    if (action)
        v->addWidget(action, 0, Qt::AlignHCenter);
    v->addStretch(1);
    return box;
}

} // namespace kelmar::members::parts
