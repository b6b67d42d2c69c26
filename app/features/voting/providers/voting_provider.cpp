/*
 * Connects the voting service to the pages through providers that read again when something they
 * watch changes. The dashboard and the vote details watch the voting clock, the signed-in user and
 * the service, so a tick or a change of user starts a fresh fetch; the lookups for meetings,
 * members and agenda items leave the clock out. An auth event rebuilds the signed-in user's value,
 * which sets off its readers, and a sign-in or sign-out also clears what the vote pages hold.
 */
#include "features/voting/providers/voting_provider.h"

#include "core/backend/backend_client.h"
#include "core/platform/clock.h"
#include "features/voting/providers/vote_results_provider.h"

#include <QTimer>

namespace kelmar::voting {

namespace {
QString signedInUserId() {
    if (!core::BackendClient::hasInstance())
        return {};
    const auto user = core::BackendClient::instance().auth().currentUser();
    return user ? user->id : QString();
}
} // namespace

const core::Provider<std::shared_ptr<VotingService>> votingServiceProvider{
    [](core::Ref) { return std::make_shared<VotingService>(); },
    core::ProviderOptions{false, QStringLiteral("votingServiceProvider")}};

const core::Provider<QString> _votingSignedInUserProvider{
    [](core::Ref ref) {
        if (core::BackendClient::hasInstance()) {
            // The connection hangs on this object. Disposal deletes it and so cuts the signal,
            // which keeps one live connection after a rebuild instead of one more per auth event.
            auto *watch = new QObject;
            ref.onDispose([watch] { delete watch; });
            // The clearing waits for the next turn of the event loop, on a timer bound to the auth
            // client and not to `watch`: invalidateSelf() gets `watch` deleted, and a timer bound
            // to it would never fire. Other auth events just rebuild this value.
            QObject::connect(&core::BackendClient::instance().auth(),
                             &core::AuthClient::authStateChanged, watch,
                             [ref](core::AuthChangeEvent event) {
                                 // Once the pages of the session that ended have gone (this
                                 // value, and `watch` with it, is rebuilt at once).
                                 if (event == core::AuthChangeEvent::SignedOut ||
                                     event == core::AuthChangeEvent::SignedIn)
                                     QTimer::singleShot(0, &core::BackendClient::instance().auth(),
                                                        clearVotePagesOfLastUser);
                                 ref.invalidateSelf();
                             });
        }
        return signedInUserId();
    },
    core::ProviderOptions{false, QStringLiteral("_votingSignedInUserProvider")}};

std::chrono::milliseconds votingClockTickInterval{5000};

const core::StreamProvider<int> _votingClockTickProvider{
    [](core::StreamRef<int> ref) {
        auto *owner = new QObject;
        ref.onDispose([owner] { delete owner; });
        // Counts up so that each tick is a value different from the last; the post-increment below
        // makes the first one 0.
        auto counter = std::make_shared<int>(0);
        platform::clock().every(votingClockTickInterval, owner,
                                [ref, counter] { ref.add((*counter)++); });
    },
    core::ProviderOptions::autoDisposed(QStringLiteral("_votingClockTickProvider"))};

const core::ProviderFamily<core::FutureProvider<VotingDashboardData>, MeetingsRole>
    votingDashboardProvider{
        [](core::Ref ref, MeetingsRole role) -> QCoro::Task<VotingDashboardData> {
            // While the dashboard is in use each tick reads it again as a whole: at 5000 ms that
            // is up to 12 reads a minute.
            ref.watch(_votingClockTickProvider);
            ref.watch(_votingSignedInUserProvider);
            const auto service = ref.watch(votingServiceProvider);
            co_return co_await service->fetchDashboard(role);
        },
        core::ProviderOptions::autoDisposed(QStringLiteral("votingDashboardProvider"))};

const core::ProviderFamily<core::FutureProvider<VoteRecord>, VoteDetailsKey> voteDetailsProvider{
    [](core::Ref ref, VoteDetailsKey key) -> QCoro::Task<VoteRecord> {
        ref.watch(_votingClockTickProvider);
        ref.watch(_votingSignedInUserProvider);
        const auto service = ref.watch(votingServiceProvider);
        co_return co_await service->fetchVoteDetails(key.second, key.first);
    },
    core::ProviderOptions::autoDisposed(QStringLiteral("voteDetailsProvider"))};

const core::ProviderFamily<core::FutureProvider<QList<VoteRecord>>, MeetingLinkedVotesKey>
    meetingLinkedVotesProvider{
        [](core::Ref ref, MeetingLinkedVotesKey key) -> QCoro::Task<QList<VoteRecord>> {
            // No clock here: linked votes are not read again on a tick, but a change of user does
            // it. The three lookups below work the same way.
            ref.watch(_votingSignedInUserProvider);
            const auto service = ref.watch(votingServiceProvider);
            co_return co_await service->fetchMeetingLinkedVotes(key.first, key.second);
        },
        core::ProviderOptions{false, QStringLiteral("meetingLinkedVotesProvider")}};

const core::ProviderFamily<core::FutureProvider<QList<VoteSelectableMember>>, VoteAudience>
    voteSelectableMembersProvider{
        [](core::Ref ref, VoteAudience audience) -> QCoro::Task<QList<VoteSelectableMember>> {
            ref.watch(_votingSignedInUserProvider);
            const auto service = ref.watch(votingServiceProvider);
            co_return co_await service->fetchSelectableMembers(audience);
        },
        core::ProviderOptions{false, QStringLiteral("voteSelectableMembersProvider")}};

const core::ProviderFamily<core::FutureProvider<QList<VoteSelectableAgendaItem>>, QString>
    voteAgendaItemsProvider{
        [](core::Ref ref, QString meetingId) -> QCoro::Task<QList<VoteSelectableAgendaItem>> {
            ref.watch(_votingSignedInUserProvider);
            const auto service = ref.watch(votingServiceProvider);
            co_return co_await service->fetchAgendaItems(meetingId);
        },
        core::ProviderOptions{false, QStringLiteral("voteAgendaItemsProvider")}};

const core::FutureProvider<QList<VoteSelectableMeeting>> voteSelectableMeetingsProvider{
    [](core::Ref ref) -> QCoro::Task<QList<VoteSelectableMeeting>> {
        ref.watch(_votingSignedInUserProvider);
        const auto service = ref.watch(votingServiceProvider);
        co_return co_await service->fetchLinkableMeetings();
    },
    core::ProviderOptions{false, QStringLiteral("voteSelectableMeetingsProvider")}};

} // namespace kelmar::voting
