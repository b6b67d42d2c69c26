/*
 * Supplies widgets for the paused pages and the logout they lead to. The widget helpers only build
 * or update what they are given and connect no signals; the pages do that. The logout is a
 * coroutine that may outlive the page that started it, so it checks the page again after waiting.
 */
#include "features/shared/widgets/paused_access_parts.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/navigator_key.h"
#include "core/navigation/route.h"
#include "core/services/presence_service.h"
#include "features/shared/widgets/premium_surface.h"
#include "features/welcome/welcome_landing_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar::paused_access {

QLabel *text(const QString &value, const QString &style) {
    auto *l = new QLabel(value);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

QWidget *summaryTile(const QString &objectName, const QString &label, const QString &value,
                     const QString &labelStyle, const QString &valueStyle) {
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text(label, labelStyle));
    auto *v = text(value, valueStyle);
    v->setObjectName(QStringLiteral("summaryValue"));
    // Two lines and a little slack: a line spacing of 17 gives 38 pixels. Longer text is clipped
    // without an ellipsis, while the tile's `value` property keeps it whole.
    v->setMaximumHeight(2 * v->fontMetrics().lineSpacing() + 4);
    layout->addWidget(v);
    auto *tile = new PremiumSurface(content, 16, 20);
    tile->setObjectName(objectName);
    tile->setProperty("label", label);
    tile->setProperty("value", value);
    return tile;
}

// The buttons have no parent until the caller places them. A prefix of "support" names them
// supportLogoutButton and supportRefreshButton.
HeaderButtons headerButtons(const QString &prefix) {
    HeaderButtons buttons;
    buttons.logout = new QPushButton(QStringLiteral("Logout"));
    buttons.logout->setObjectName(prefix + QStringLiteral("LogoutButton"));
    buttons.refresh = new QPushButton(QStringLiteral("Refresh"));
    buttons.refresh->setObjectName(prefix + QStringLiteral("RefreshButton"));
    return buttons;
}

// Text and enabled state both follow the flag, so a call with false fully undoes one with true.
// While disabled, the button cannot start a second logout.
void showLoggingOut(QPushButton *logout, bool loggingOut) {
    logout->setText(loggingOut ? QStringLiteral("Logging out...") : QStringLiteral("Logout"));
    logout->setEnabled(!loggingOut);
}

// Both parameters are copies that live across the suspension, and the QPointer turns null if the
// page is deleted meanwhile.
QCoro::Task<> signOutToLanding(QPointer<QWidget> page, QString who) {
    try {
        // Tracking is stopped first, while the session still exists.
        PresenceService::instance().stopTracking();
        if (core::BackendClient::hasInstance()) {
            auto signOutTask = core::BackendClient::instance().auth().signOut();
            co_await signOutTask;
        }
    } catch (const std::exception &error) {
        // A failed sign-out is only logged; the move to the landing page below still takes place.
        qWarning().noquote() << who + QStringLiteral(": logout failed:") << error.what();
    }
    if (!page)
        co_return;
    // A page that is not inside a navigator falls back to the application's own. With neither, the
    // user stays where they are.
    core::AppNavigator *nav = core::AppNavigator::of(page);
    if (!nav)
        nav = core::appNavigatorKey.currentState();
    // Every earlier route goes, so there is no way back into the workspace from the landing page.
    if (nav)
        nav->pushAndRemoveUntil(new WelcomeLandingPage, {}, core::removeEveryRoute());
}

} // namespace kelmar::paused_access
