/*
 * Turns timer ticks, navigation events and returns to the foreground into one asynchronous check
 * of the signed-in user. The check reads the user's row, then the association it names, and ends
 * in a sign-out, a move to the inactive-association page, or nothing. The coroutines share two
 * flags: m_checking spans a whole check, m_signingOut a forced sign-out, and a new check starts
 * only when both are clear. Both outcomes replace the entire route stack through the global
 * navigator, which is itself a source of navigation events, so the order in which the flags are
 * cleared matters.
 */
#include "core/widgets/association_status_guard.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/auth_destination.h"
#include "core/navigation/role_dashboard_factory.h"
#include "core/navigation/route.h"
#include "core/platform/clock.h"
#include "core/services/presence_service.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QVBoxLayout>

namespace kelmar {
bool isRecoveryCenterOpen = false;
} // namespace kelmar

namespace kelmar::core {

AssociationStatusGuard::AssociationStatusGuard(QWidget *child, QWidget *parent,
                                               std::chrono::milliseconds checkInterval)
    : QWidget(parent)
    , m_child(child) {
    setObjectName(QStringLiteral("AssociationStatusGuard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A null child is tolerated and leaves an empty widget; otherwise adding it to the layout
    // makes this widget its parent and owner.
    if (m_child)
        layout->addWidget(m_child);

    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &AssociationStatusGuard::didChangeAppLifecycleState);
    connect(&appNavigationObserver, &AppNavigationObserver::navigationTickChanged, this,
            &AssociationStatusGuard::_onNavigationActivity);
    // The returned task is dropped: a QCoro task runs on without its handle, so the callback need
    // not wait for it.
    m_timer = platform::clock().every(checkInterval, this, [this] { _checkAssociationStatus(); });
}

AssociationStatusGuard::~AssociationStatusGuard() {
    // The timer and both connections go with this object.
    delete m_timer;
}

BackendClient *AssociationStatusGuard::_clientOrNull() {
    return BackendClient::hasInstance() ? &BackendClient::instance() : nullptr;
}

void AssociationStatusGuard::_onNavigationActivity() {
    _checkAssociationStatus();
}

void AssociationStatusGuard::didChangeAppLifecycleState(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive)
        _checkAssociationStatus();
}

QCoro::Task<> AssociationStatusGuard::_checkAssociationStatus() {
    // Nothing is awaited between this test and setting m_checking below, so two triggers on the
    // GUI thread cannot both get past it.
    if (m_checking || m_signingOut)
        co_return;
    BackendClient *client = _clientOrNull();
    if (!client || !client->auth().currentSession())
        co_return;
    const std::optional<User> sessionUser = client->auth().currentUser();
    if (!sessionUser)
        co_return;

    // The widget can be destroyed during any co_await, so self is tested after a suspension before
    // members are touched again.
    const QPointer<AssociationStatusGuard> self(this);
    m_checking = true;
    ++m_checksStarted;
    try {
        const auto userQuery = client->from(QStringLiteral("users"))
                                   .select(QStringLiteral("role_slug, association_id"))
                                   .eq(QStringLiteral("id"), sessionUser->id);
        const std::optional<QJsonObject> user = co_await userQuery.maybeSingle();
        if (!self)
            co_return;
        const QString role =
            user ? normalizeRole(user->value(QLatin1String("role_slug")).toString()) : QString();
        const QString associationId =
            user ? user->value(QLatin1String("association_id")).toString() : QString();
        // No row: staff, or a user whose account went with their association's deletion. The
        // deletion leaves its members signed out on the landing page.
        bool accountGone = false;
        // A missing row alone proves nothing, so the auth service is asked. Only 401, 403 or 404
        // counts as a lost account; a 500, for example, leaves the user signed in.
        if (!user) {
            try {
                auto account = client->auth().getUser();
                co_await account;
            } catch (const AuthException &e) {
                accountGone = e.status() == 401 || e.status() == 403 || e.status() == 404;
            }
            if (!self)
                co_return;
        }
        if (accountGone)
            co_await _forceSignOut();
        // Staff have no row or a staff role; users without an association have nothing to watch.
        if (user && role != QLatin1String("super_admin") && role != QLatin1String("superadmin") &&
            !associationId.isEmpty()) {
            const auto associationQuery = client->from(QStringLiteral("associations"))
                                              .select(QStringLiteral("status, is_paused"))
                                              .eq(QStringLiteral("id"), associationId);
            const std::optional<QJsonObject> association = co_await associationQuery.maybeSingle();
            if (!self)
                co_return;
            // A missing association row or a non-text status counts as "active", while " Inactive
            // " is read as "inactive".
            const QJsonValue statusValue =
                association ? association->value(QLatin1String("status")) : QJsonValue();
            const QString status = statusValue.isString()
                                       ? statusValue.toString().trimmed().toLower()
                                       : QStringLiteral("active");
            const QJsonValue pausedValue =
                association ? association->value(QLatin1String("is_paused")) : QJsonValue();
            const bool paused = pausedValue.isBool() && pausedValue.toBool();
            // Pause is tested first, so an administrator of an association both paused and
            // inactive is signed out, not routed.
            if (paused) {
                co_await _forceSignOut();
            } else if (status == QLatin1String("inactive")) {
                if (!isAssocAdminRole(role))
                    co_await _forceSignOut();
                else if (!isRecoveryCenterOpen)
                    _routeToInactiveCenter();
            }
        }
    } catch (...) {
        // A failed read changes nothing; the next trigger checks again.
    }
    // Reached after a caught exception too; without the reset below, one failed read would block
    // every later check.
    if (!self)
        co_return;
    // Cleared before the signal, so a slot connected to it can start another check at once.
    m_checking = false;
    emit checkFinished();
}

QCoro::Task<> AssociationStatusGuard::_forceSignOut() {
    if (m_signingOut)
        co_return;
    const QPointer<AssociationStatusGuard> self(this);
    m_signingOut = true;
    // Presence and sign-out have separate try blocks, so a failure in the first does not skip the
    // second.
    try {
        PresenceService::instance().stopTracking();
    } catch (...) {
    }
    try {
        if (BackendClient *client = _clientOrNull()) {
            auto signOutTask = client->auth().signOut();
            co_await signOutTask;
        }
    } catch (...) {
        // A failed sign-out does not keep the user on the workspace.
    }
    // Runs even if the guard died during the sign-out, as it uses no members; only the flag reset
    // needs self.
    if (AppNavigator *navigator = appNavigatorKey.currentState())
        navigator->pushAndRemoveUntil(buildAuthDestination(AuthDestination{}), {},
                                      removeEveryRoute());
    // Cleared only now: the guard's own navigation above must not start a check, but a later
    // sign-in in the same run must be watched again.
    if (self)
        m_signingOut = false;
}

void AssociationStatusGuard::_routeToInactiveCenter() {
    AppNavigator *navigator = appNavigatorKey.currentState();
    // Without a navigator nothing is moved; a later check tries again.
    if (!navigator)
        return;
    navigator->pushAndRemoveUntil(buildAuthDestination({AuthScreen::InactiveAssociationCenter, {}}),
                                  RouteSettings{QStringLiteral("/inactive-association-center"), {}},
                                  removeEveryRoute());
}

} // namespace kelmar::core
