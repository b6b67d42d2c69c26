/*
 * Keeps a vote's live results current by turning database changes into a count that the results
 * provider watches. A realtime change on one of the voting tables is checked against the vote's
 * id; a match adds the next number to the tick stream, and that new value makes the results
 * provider fetch the vote again through the voting service. The voting clock and the signed-in
 * user set off the same fetch. Channel and count live as long as the tick provider.
 */
#include "features/voting/providers/vote_results_provider.h"

#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/providers/provider_scope.h"

#include <QPointer>

#include <memory>

namespace kelmar::voting {

namespace {
const QStringList kLiveTables{QStringLiteral("votes"), QStringLiteral("vote_responses"),
                              QStringLiteral("vote_options"), QStringLiteral("vote_candidates"),
                              QStringLiteral("vote_eligibility_rules")};
} // namespace

QString voteResultsChannelName(const QString &voteId) {
    return QStringLiteral("vote_results_live_") + voteId;
}

bool changeConcernsVote(const core::PostgresChangePayload &change, const QString &voteId) {
    const QJsonValue candidates[] = {change.newRecord.value("id"), change.oldRecord.value("id"),
                                     change.newRecord.value("vote_id"),
                                     change.oldRecord.value("vote_id")};
    for (const QJsonValue &v : candidates) {
        // The string test keeps a missing or null field, whose toString() is empty, from matching
        // an empty voteId.
        if (v.isString() && v.toString() == voteId)
            return true;
    }
    return false;
}

const core::ProviderFamily<core::StreamProvider<int>, QString> voteResultsRealtimeTickProvider{
    [](core::StreamRef<int> ref, QString voteId) {
        if (!core::BackendClient::hasInstance())
            return;
        core::BackendClient &client = core::BackendClient::instance();
        QPointer<core::RealtimeChannel> channel = client.channel(voteResultsChannelName(voteId));
        // Shared by the handlers of all five tables, so the numbers run on: a change in
        // vote_responses gives 1 and a later one in votes gives 2.
        auto counter = std::make_shared<int>(0);
        for (const QString &table : kLiveTables) {
            channel->onPostgresChanges(
                core::PostgresChangeEvent::All, QStringLiteral("public"), table,
                [ref, counter, voteId](const core::PostgresChangePayload &change) {
                    if (changeConcernsVote(change, voteId))
                        ref.add(++*counter);
                });
        }
        channel->subscribe();
        ref.onDispose([channel] {
            // By the time of disposal the channel or the whole client may be gone; the QPointer is
            // null once the channel is destroyed.
            if (channel && core::BackendClient::hasInstance())
                core::BackendClient::instance().removeChannel(channel);
        });
    },
    core::ProviderOptions::autoDisposed(QStringLiteral("voteResultsRealtimeTickProvider"))};

const core::ProviderFamily<core::FutureProvider<VoteRecord>, VoteDetailsKey>
    voteResultsLiveProvider{
        [](core::Ref ref, VoteDetailsKey key) -> QCoro::Task<VoteRecord> {
            ref.watch(voteResultsRealtimeTickProvider(key.second));
            ref.watch(_votingClockTickProvider);
            ref.watch(_votingSignedInUserProvider);
            const auto service = ref.watch(votingServiceProvider);
            // The key is (role, vote id) while the call takes the vote id first, hence second
            // before first.
            co_return co_await service->fetchVoteDetails(key.second, key.first);
        },
        core::ProviderOptions::autoDisposed(QStringLiteral("voteResultsLiveProvider"))};

void clearVotePagesOfLastUser() {
    core::ProviderScope &scope = core::ProviderScope::root();
    scope.invalidate(voteDetailsProvider);
    scope.invalidate(voteResultsLiveProvider);
}

} // namespace kelmar::voting
