/*
 * Wires live meetings into the provider graph: one access service feeds the meeting service, and
 * both feed the room service. The hub and room snapshots sit on top, each watching the signed-in
 * user id as well as its service. An auth change therefore invalidates the id, and the snapshots
 * are computed again from there. With an empty id they yield default data without calling the
 * service.
 */
#include "features/live_meetings/providers/live_meetings_provider.h"

#include "core/backend/backend_client.h"
#include "core/services/service_support.h"
#include "features/live_meetings/services/live_meeting_access_service.h"
#include "features/live_meetings/services/live_meeting_room_service.h"
#include "features/live_meetings/services/live_meeting_service.h"

namespace kelmar::live_meetings {

// The signed-in user; rebuilt on every sign-in and sign-out, which rebuilds the snapshots, so a
// snapshot of the user who left is replaced by an empty one at once.
const core::Provider<QString> _liveMeetingsSignedInUserProvider{
    [](core::Ref ref) {
        if (core::BackendClient::hasInstance()) {
            // Serves as the connection's context object: deleting it on dispose disconnects the
            // lambda, so repeated rebuilds do not pile up listeners that hold an old ref.
            auto *watch = new QObject;
            ref.onDispose([watch] { delete watch; });
            QObject::connect(&core::BackendClient::instance().auth(),
                             &core::AuthClient::authStateChanged, watch,
                             [ref](core::AuthChangeEvent event) {
                                 // Other auth events leave the id, and with it the loaded
                                 // snapshots, untouched.
                                 if (event == core::AuthChangeEvent::SignedOut ||
                                     event == core::AuthChangeEvent::SignedIn)
                                     ref.invalidateSelf();
                             });
        }
        // An empty string stands for nobody signed in; both snapshot providers test for it.
        return service_support::signedInUserId(nullptr).value_or(QString());
    },
    core::ProviderOptions{false, QStringLiteral("_liveMeetingsSignedInUserProvider")}};

const core::Provider<std::shared_ptr<LiveMeetingAccessService>> liveMeetingAccessServiceProvider{
    [](core::Ref) { return std::make_shared<LiveMeetingAccessService>(); },
    core::ProviderOptions{false, QStringLiteral("liveMeetingAccessServiceProvider")}};

const core::Provider<std::shared_ptr<LiveMeetingService>> liveMeetingServiceProvider{
    [](core::Ref ref) {
        return std::make_shared<LiveMeetingService>(ref.watch(liveMeetingAccessServiceProvider));
    },
    core::ProviderOptions{false, QStringLiteral("liveMeetingServiceProvider")}};

const core::Provider<std::shared_ptr<LiveMeetingRoomService>> liveMeetingRoomServiceProvider{
    [](core::Ref ref) {
        return std::make_shared<LiveMeetingRoomService>(ref.watch(liveMeetingAccessServiceProvider),
                                                        ref.watch(liveMeetingServiceProvider));
    },
    core::ProviderOptions{false, QStringLiteral("liveMeetingRoomServiceProvider")}};

const core::FutureProvider<LiveMeetingHubData> liveMeetingsHubProvider{
    [](core::Ref ref) -> QCoro::Task<LiveMeetingHubData> {
        // Watched ahead of the early return, so even an empty result depends on the user and is
        // replaced after sign-in.
        const QString user = ref.watch(_liveMeetingsSignedInUserProvider);
        // The local shared pointer keeps the service alive while the fetch is suspended.
        const std::shared_ptr<LiveMeetingService> service = ref.watch(liveMeetingServiceProvider);
        if (user.isEmpty())
            co_return LiveMeetingHubData{};
        co_return co_await service->fetchHub();
    },
    core::ProviderOptions{false, QStringLiteral("liveMeetingsHubProvider")}};

// Keyed by meeting id, so each meeting has its own snapshot. The id is taken by value because the
// coroutine frame then owns a copy that outlasts a suspension.
const core::ProviderFamily<core::FutureProvider<LiveMeetingRoomData>, QString>
    liveMeetingRoomProvider{
        [](core::Ref ref, QString liveMeetingId) -> QCoro::Task<LiveMeetingRoomData> {
            const QString user = ref.watch(_liveMeetingsSignedInUserProvider);
            const std::shared_ptr<LiveMeetingRoomService> service =
                ref.watch(liveMeetingRoomServiceProvider);
            // Signed out, a room gives default data instead of an error, whatever id was asked
            // for.
            if (user.isEmpty())
                co_return LiveMeetingRoomData{};
            co_return co_await service->fetchRoomData(liveMeetingId);
        },
        core::ProviderOptions{false, QStringLiteral("liveMeetingRoomProvider")}};

} // namespace kelmar::live_meetings
