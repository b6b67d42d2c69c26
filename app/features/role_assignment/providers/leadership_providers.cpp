/*
 * Feeds the leadership screens from one RoleAssignmentService and ties each loaded value to the
 * signed-in user. The private user provider listens for auth events and invalidates itself; the
 * four future providers watch it, so a change of user runs them again. Each of them reads the user
 * and the service first, then returns an empty default when nobody is signed in, and otherwise
 * awaits one service call.
 */
#include "features/role_assignment/providers/leadership_providers.h"

#include "core/backend/backend_client.h"
#include "core/services/service_support.h"
#include "features/role_assignment/services/role_assignment_service.h"

namespace kelmar::role_assignment {

namespace {

// The signed-in user; rebuilt on every sign-in and sign-out, which rebuilds every value below.
const core::Provider<QString> _leadershipSignedInUserProvider{
    [](core::Ref ref) {
        // Without a backend client there are no auth events to follow, so the value is built once
        // from the lookup below.
        if (core::BackendClient::hasInstance()) {
            auto *watch = new QObject;
            // The watch object is the connection's receiver: deleting it on dispose drops the
            // connection, so a discarded build no longer reacts to auth events.
            ref.onDispose([watch] { delete watch; });
            QObject::connect(&core::BackendClient::instance().auth(),
                             &core::AuthClient::authStateChanged, watch,
                             [ref](core::AuthChangeEvent event) {
                                 // Other auth events are ignored, so they do not trigger a fresh
                                 // load of the leadership data.
                                 if (event == core::AuthChangeEvent::SignedOut ||
                                     event == core::AuthChangeEvent::SignedIn)
                                     ref.invalidateSelf();
                             });
        }
        // Signed out is expressed as an empty string, which the providers below test with
        // isEmpty().
        return service_support::signedInUserId(nullptr).value_or(QString());
    },
    core::ProviderOptions{false, QStringLiteral("_leadershipSignedInUserProvider")}};

} // namespace

// Does not watch the user, so the same service instance stays in place across sign-ins.
const core::Provider<std::shared_ptr<RoleAssignmentService>> roleAssignmentServiceProvider{
    [](core::Ref) { return std::make_shared<RoleAssignmentService>(); },
    core::ProviderOptions{false, QStringLiteral("roleAssignmentServiceProvider")}};

const core::FutureProvider<LeadershipDashboardData> leadershipDashboardProvider{
    [](core::Ref ref) -> QCoro::Task<LeadershipDashboardData> {
        // Watched before the empty check, so a load that ended early while signed out is still run
        // again after sign-in.
        const QString user = ref.watch(_leadershipSignedInUserProvider);
        const std::shared_ptr<RoleAssignmentService> service =
            ref.watch(roleAssignmentServiceProvider);
        if (user.isEmpty())
            co_return LeadershipDashboardData{};
        co_return co_await service->fetchDashboard();
    },
    core::ProviderOptions{false, QStringLiteral("leadershipDashboardProvider")}};

const core::FutureProvider<QString> leadershipViewerRoleProvider{
    [](core::Ref ref) -> QCoro::Task<QString> {
        const QString user = ref.watch(_leadershipSignedInUserProvider);
        const std::shared_ptr<RoleAssignmentService> service =
            ref.watch(roleAssignmentServiceProvider);
        // A signed-out viewer counts as a plain member, never as an administrator.
        if (user.isEmpty())
            co_return QStringLiteral("member");
        co_return co_await service->fetchCurrentRoleSlug();
    },
    core::ProviderOptions{false, QStringLiteral("leadershipViewerRoleProvider")}};

const core::ProviderFamily<core::FutureProvider<std::optional<LeadershipMemberRecord>>, QString>
    leadershipMemberProvider{
        [](core::Ref ref, QString memberId) -> QCoro::Task<std::optional<LeadershipMemberRecord>> {
            const QString user = ref.watch(_leadershipSignedInUserProvider);
            const std::shared_ptr<RoleAssignmentService> service =
                ref.watch(roleAssignmentServiceProvider);
            // An empty optional here means nobody is signed in; the service is not asked.
            if (user.isEmpty())
                co_return std::nullopt;
            co_return co_await service->fetchMember(memberId);
        },
        core::ProviderOptions{false, QStringLiteral("leadershipMemberProvider")}};

const core::ProviderFamily<core::FutureProvider<QList<LeadershipHistoryEntry>>, QString>
    leadershipHistoryProvider{
        [](core::Ref ref, QString memberId) -> QCoro::Task<QList<LeadershipHistoryEntry>> {
            const QString user = ref.watch(_leadershipSignedInUserProvider);
            const std::shared_ptr<RoleAssignmentService> service =
                ref.watch(roleAssignmentServiceProvider);
            // The history is held per member id, and signed out it is an empty list rather than an
            // error.
            if (user.isEmpty())
                co_return QList<LeadershipHistoryEntry>{};
            co_return co_await service->fetchRoleHistoryForMember(memberId);
        },
        core::ProviderOptions{false, QStringLiteral("leadershipHistoryProvider")}};

} // namespace kelmar::role_assignment
