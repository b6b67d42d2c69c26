/*
 * Turns the signed-in user's row, with the association embedded, into a destination by checks
 * whose order matters: session, row, staff role, paused association, inactive association,
 * inactive user, survey, then the role's dashboard. The version with a deadline runs that
 * resolution as a dropped task sharing a Race with its waiter, and the waiter is woken by the end
 * of the resolution or by the timer, whichever comes first. A time-out sets the abandoned flag,
 * which the resolution reads before it keeps the user's row or signs out. The splash uses this
 * version and turns a time-out into the landing page.
 */
#include "core/navigation/auth_destination_resolver.h"

#include "core/app/home_screen.h"
#include "core/backend/backend_client.h"
#include "core/navigation/role_dashboard_factory.h"
#include "core/platform/clock.h"
#include "core/services/own_user_row.h"
#include "core/services/presence_service.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"
#include "core/time/association_time.h"

#include <QJsonObject>

#include <coroutine>

namespace kelmar::core {

namespace {

// A missing column, null, the number 1 and the text "true" all count as false.
bool isTrue(const QJsonValue &v) {
    return v.isBool() && v.toBool();
}

bool isStaffRole(const QString &role) {
    return role == QLatin1String("super_admin") || role == QLatin1String("superadmin");
}

// The stored status, "active" when missing, trimmed and lower-cased.
QString statusOf(const std::optional<QJsonObject> &row) {
    const QJsonValue v = row ? row->value(QLatin1String("status")) : QJsonValue();
    // " Inactive " becomes "inactive". An empty text stays empty: it fails the staff check, which
    // wants "active", but does not make an association inactive.
    return v.isString() ? v.toString().trimmed().toLower() : QStringLiteral("active");
}

QCoro::Task<AuthDestination> signOutToLanding(BackendClient *client,
                                              std::shared_ptr<const bool> abandoned) {
    // Must come before both steps below: after a time-out the session and the presence tracking
    // may belong to a later sign-in.
    if (abandoned && *abandoned)
        co_return AuthDestination{};
    try {
        // Has its own try, so that a failure to stop tracking does not keep the sign-out from
        // running.
        PresenceService::instance().stopTracking();
    } catch (...) {
    }
    try {
        auto signOutTask = client->auth().signOut();
        co_await signOutTask;
    } catch (...) {
    }
    co_return AuthDestination{};
}

QCoro::Task<> _markSuperAdminLogin(BackendClient *client, QString userId) {
    try {
        const auto update = client->from(QStringLiteral("super_admins"))
                                .update({{QStringLiteral("last_login_at"), nowTimestampText()}})
                                .eq(QStringLiteral("auth_user_id"), userId);
        co_await update.execute();
    } catch (...) {
        // Only a stamp: the sign-in goes on without it.
    }
}

QCoro::Task<AuthDestination> _resolveSuperAdminDestination(BackendClient *client, QString userId) {
    const auto query = client->from(QStringLiteral("super_admins"))
                           .select(QStringLiteral("id, is_active, status"))
                           .eq(QStringLiteral("auth_user_id"), userId);
    const std::optional<QJsonObject> staff = co_await query.maybeSingle();
    // Both the flag and the status must agree. A user with no staff row, or a refused one, gets
    // the landing page without being signed out here.
    if (staff && isTrue(staff->value(QLatin1String("is_active"))) &&
        statusOf(staff) == QLatin1String("active")) {
        co_await _markSuperAdminLogin(client, userId);
        co_return AuthDestination{AuthScreen::SuperAdminDashboard, {}};
    }
    co_return AuthDestination{};
}

QCoro::Task<bool> resumeOnAdminLogin(BackendClient *client) {
    try {
        const QJsonValue body =
            QJsonObject{{QStringLiteral("action"), QStringLiteral("resume_on_admin_login")}};
        const QString name = QLatin1String(kAssociationClosureFunction);
        QCoro::Task<FunctionResponse> call = client->functions().invoke(name, body);
        const FunctionResponse reply = co_await call;
        // Only a reply object whose "ok" is the boolean true counts as resumed; a reply without it
        // is handled like a failed call.
        co_return reply.data.isObject() && isTrue(reply.data.toObject().value(QLatin1String("ok")));
    } catch (...) {
        // A failed or refused resume is not reported: the administrator is signed out.
        co_return false;
    }
}

// The shared state of a resolution raced against a deadline.
struct Race {
    std::optional<AuthDestination> result;
    // Kept here because nobody awaits the dropped task; the waiter rethrows it if it is still
    // waiting.
    std::exception_ptr error;
    bool finished = false;
    // Shared with the resolution, which sees it as const; the deadline callback is what sets it.
    std::shared_ptr<bool> abandoned = std::make_shared<bool>(false);
    std::coroutine_handle<> waiter;
    std::unique_ptr<QObject> timerContext = std::make_unique<QObject>();
    std::function<void()> onSettled;
    // The running resolution's own hold on this state until it has ended.
    std::shared_ptr<Race> self;

    // The handle is cleared before resuming, so the waiter is resumed at most once even though
    // both the deadline and the end of the resolution call this. The waiter runs inside this call.
    void wake() {
        if (auto h = std::exchange(waiter, nullptr))
            h.resume();
    }
};

struct RaceAwaiter {
    std::shared_ptr<Race> race;
    // Does not suspend when the race is already decided, since no later wake might come for a
    // handle stored then.
    bool await_ready() const noexcept { return race->finished || *race->abandoned; }
    void await_suspend(std::coroutine_handle<> h) { race->waiter = h; }
    void await_resume() const noexcept {}
};

QCoro::Task<> runRace(BackendClient *client, bool allowAssocAdminSurvey, Race *race) {
    try {
        const ResolutionOptions options{allowAssocAdminSurvey, race->abandoned};
        QCoro::Task<AuthDestination> resolution = resolveAuthenticatedDestination(client, options);
        const AuthDestination destination = co_await resolution;
        race->result = destination;
    } catch (...) {
        race->error = std::current_exception();
    }
    race->finished = true;
    // Drops the deadline's context before the waiter runs. The callback also checks finished, so
    // an expiry after this point changes nothing.
    race->timerContext.reset();
    // Runs before the waiter is resumed, and also after a time-out or an error.
    if (race->onSettled)
        race->onSettled();
    // Taking self ends the Race's reference to itself, which would otherwise keep it alive for
    // good. The local hold keeps it valid during wake(), where the resumed waiter may let go of
    // its own reference.
    const std::shared_ptr<Race> hold = std::exchange(race->self, nullptr);
    hold->wake();
}

} // namespace

QCoro::Task<AuthDestination> resolveAuthenticatedDestination(BackendClient *client,
                                                             ResolutionOptions options) {
    BackendClient *backend = &service_support::resolveClient(client);
    const std::optional<User> sessionUser = backend->auth().currentUser();
    if (!backend->auth().currentSession() || !sessionUser)
        co_return AuthDestination{};
    const QString userId = sessionUser->id;

    // The association comes embedded with the user's row, and the columns the first screen's
    // parts start from ride along: the row is kept for that screen's first load.
    const QString columns = QLatin1String(kSignInUserColumns);
    const auto userQuery =
        backend->from(QStringLiteral("users")).select(columns).eq(QStringLiteral("id"), userId);
    const std::optional<QJsonObject> user = co_await userQuery.maybeSingle();
    // Staff may have no row in users, so a missing row is looked up in super_admins before giving
    // up.
    if (!user) {
        const AuthDestination staff = co_await _resolveSuperAdminDestination(backend, userId);
        co_return staff;
    }

    const QString role = normalizeRole(user->value(QLatin1String("role_slug")).toString());
    // Staff leave here, before the association checks, so a paused or inactive association does
    // not hold them up.
    if (isStaffRole(role)) {
        co_await _markSuperAdminLogin(backend, userId);
        co_return AuthDestination{dashboardScreenForRole(role), {}};
    }

    QString name;
    QString status = QStringLiteral("active");
    bool paused = false;
    const QString associationId = user->value(QLatin1String("association_id")).toString();
    if (!associationId.isEmpty()) {
        const QJsonValue embedded = user->value(QLatin1String("associations"));
        const std::optional<QJsonObject> association =
            embedded.isObject() ? std::optional(embedded.toObject()) : std::nullopt;
        if (association) {
            name = association->value(QLatin1String("name")).toString();
            paused = isTrue(association->value(QLatin1String("is_paused")));
        }
        // A user without an association skips this block and goes on as active and not paused; an
        // association that was not embedded also reads as "active".
        status = statusOf(association);
    }
    // A row that leads to a sign-out is not kept, nor one that arrives after the caller gave up. A
    // paused association's row is left out even if the resume below succeeds, as it still says
    // paused.
    if (!paused && status != QLatin1String("inactive") &&
        (!options.abandoned || !*options.abandoned)) {
        keepSignInUserRow(*backend, userId, columns, *user);
        // The first screen is built on the association's clock and formats from the start, not
        // built again once a read of its own has brought them.
        AssociationTime::takeFromUserRow(*user);
    }

    // Tested before the inactive status: with is_paused true and status "inactive", an
    // administrator gets the resume attempt, not the inactive association's page.
    if (paused) {
        if (isAssocAdminRole(role)) {
            const bool resumed = co_await resumeOnAdminLogin(backend);
            if (resumed)
                co_return AuthDestination{dashboardScreenForRole(role), {}};
        }
        const AuthDestination landing = co_await signOutToLanding(backend, options.abandoned);
        co_return landing;
    }
    if (status == QLatin1String("inactive")) {
        if (isAssocAdminRole(role))
            co_return AuthDestination{AuthScreen::InactiveAssociationCenter, {}};
        const AuthDestination landing = co_await signOutToLanding(backend, options.abandoned);
        co_return landing;
    }
    // A missing is_active counts as inactive, but only the restricted roles are stopped by it.
    if (!isTrue(user->value(QLatin1String("is_active"))) && isRestrictedInactiveUserRole(role))
        co_return AuthDestination{AuthScreen::InactiveUserSupport, {}};
    // A missing survey_completed counts as not completed. With it false, an administrator gets the
    // survey and the association's name; when called with allowAssocAdminSurvey false, the same
    // row gives the dashboard.
    if (isAssocAdminRole(role) && options.allowAssocAdminSurvey &&
        !isTrue(user->value(QLatin1String("survey_completed"))))
        co_return AuthDestination{AuthScreen::WelcomeSurvey, name};
    co_return AuthDestination{dashboardScreenForRole(role), {}};
}

QCoro::Task<std::optional<AuthDestination>>
resolveAuthenticatedDestinationWithin(std::chrono::milliseconds limit, BackendClient *client,
                                      bool allowAssocAdminSurvey, std::function<void()> onSettled) {
    auto race = std::make_shared<Race>();
    race->onSettled = std::move(onSettled);
    // Dropped on purpose: a dropped task runs on to its end.
    race->self = race;
    // The task starts at once and may end within this call, so self has to be set beforehand: its
    // last step takes that reference and uses it.
    runRace(client, allowAssocAdminSurvey, race.get());
    if (!race->finished) {
        // With a limit of 100 ms and a reply after 150 ms, the waiter gets no value at 100; at 150
        // the resolution ends, calls onSettled and finds no waiter to wake.
        platform::clock().singleShot(limit, race->timerContext.get(), [race] {
            if (race->finished)
                return;
            *race->abandoned = true;
            race->wake();
        });
        RaceAwaiter awaiter{race};
        co_await awaiter;
    }
    // Still unfinished after the wait means that the deadline woke the waiter.
    if (!race->finished)
        co_return std::nullopt;
    if (race->error)
        std::rethrow_exception(race->error);
    const std::optional<AuthDestination> result = race->result;
    co_return result;
}

QCoro::Task<AuthDestination> resolveSplashDestination(BackendClient *client) {
    // Decided first, so an invitation address wins over a stored session and needs no backend.
    if (app::chooseHomeScreen(app::launchAddress()) == app::HomeScreen::SuperAdminInvitePassword)
        co_return AuthDestination{AuthScreen::SuperAdminInvitePassword, {}};
    // Start-up restores the stored session while the splash draws; the resolution needs it.
    if (BackendClient *restoring =
            client ? client : (BackendClient::hasInstance() ? &BackendClient::instance() : nullptr))
        co_await restoring->waitUntilInitialized();
    try {
        QCoro::Task<std::optional<AuthDestination>> resolution =
            resolveAuthenticatedDestinationWithin(kSplashResolutionTimeout, client);
        const std::optional<AuthDestination> destination = co_await resolution;
        // No value means a time-out; the default destination is the landing page.
        co_return destination.value_or(AuthDestination{});
    } catch (...) {
        service_support::printFailure(QStringLiteral("Auth resolve error: "),
                                      std::current_exception());
        co_return AuthDestination{};
    }
}

} // namespace kelmar::core
