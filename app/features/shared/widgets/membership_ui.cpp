/*
 * Free functions without state of their own: the navigator or route they act on is found from the
 * given widget when it is needed. The ones that build widgets return them without a parent, for
 * the caller to place in a layout.
 */
#include "features/shared/widgets/membership_ui.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/route.h"
#include "core/services/own_user_row.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme_follower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace kelmar::membership_ui {

// Outside a navigator nothing is shown. The label is created after that check, so the early return
// leaves no ownerless widget behind.
void showColoredSnackBar(QWidget *context, const QString &text, const QColor &background,
                         std::chrono::milliseconds duration, const QString &objectName) {
    core::AppNavigator *nav = core::AppNavigator::of(context);
    if (!nav)
        return;
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel{background:%1;color:white;border-radius:10px;"
                                        "padding:12px 16px;font-size:14px;}")
                             .arg(background.name()));
    nav->showSnackBar(label, duration);
}

// Removes the route that holds `content`, rather than popping whichever route is on top, and hands
// it `result`. Content outside a route, or a route without a navigator, is left alone.
void closePopup(QWidget *content, const QVariant &result) {
    core::Route *route = core::Route::of(content);
    if (route && route->navigator())
        route->navigator()->removeRoute(route, result);
}

QWidget *appBar(QWidget *page, const QString &title, const QString &backName, const QColor &arrow) {
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 16, 8);
    auto *back = new QToolButton;
    back->setObjectName(backName);
    // The colour is chosen inside the callback, so each run reads the palette current at that
    // time. A valid `arrow` takes precedence and stays the same in every theme.
    core::followTheme(back, [back, arrow] {
        back->setIcon(core::MaterialIcons::icon(
            QStringLiteral("arrow_back"),
            arrow.isValid() ? arrow : core::AppTheme::current().palette().onSurface));
    });
    back->setAutoRaise(true);
    // With the page as context the connection ends when the page is destroyed.
    QObject::connect(back, &QToolButton::clicked, page, [page] {
        if (core::AppNavigator *nav = core::AppNavigator::of(page))
            nav->pop();
    });
    row->addWidget(back);
    auto *label = styledLabel(title, QStringLiteral("font-size:19px;font-weight:700;"),
                              QStringLiteral("appBarTitle"), false);
    // The limit is a fixed 640 pixels, not the bar's width, so the title is cut once and not again
    // on a resize. The tooltip keeps it whole.
    label->setText(label->fontMetrics().elidedText(title, Qt::ElideRight, 640));
    label->setToolTip(title);
    row->addWidget(label, 1);
    return bar;
}

// `columns` is taken by value so that it lives in the coroutine frame; a reference to a caller's
// temporary could dangle once the task suspends.
QCoro::Task<std::optional<QJsonObject>> ownUserRow(QString columns) {
    co_return co_await core::readSignedInUserRow(columns);
}

// An empty `objectName` leaves the label unnamed. The text is never read as markup, so data can be
// passed as it is.
QLabel *styledLabel(const QString &text, const QString &css, const QString &objectName, bool wrap) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    if (!objectName.isEmpty())
        l->setObjectName(objectName);
    l->setWordWrap(wrap);
    l->setStyleSheet(css);
    return l;
}

} // namespace kelmar::membership_ui
