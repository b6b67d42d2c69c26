// The live results of one vote: re-read on every voting clock tick and on every change of the
// vote's rows heard over its realtime channel. The channel hears every change of the voting
// tables that the backend lets the viewer see; only those that name the vote count.
#pragma once

#include "core/backend/realtime_types.h"
#include "core/providers/future_provider.h"
#include "core/providers/provider_family.h"
#include "core/providers/stream_provider.h"
#include "features/voting/providers/voting_provider.h"

namespace kelmar::voting {

// The channel of a vote's live results: "vote_results_live_" and the vote id.
QString voteResultsChannelName(const QString &voteId);

// Whether a change names the vote: its new or old row's `id` or `vote_id`. A delete carries only
// its key, so a deleted vote is known by its `id`.
bool changeConcernsVote(const core::PostgresChangePayload &change, const QString &voteId);

// 1, 2, 3, ... one value per change of the vote heard on its channel; the channel goes when
// nothing depends on the count any more.
extern const core::ProviderFamily<core::StreamProvider<int>, QString>
    voteResultsRealtimeTickProvider;

// The vote as the results page shows it, for (role, vote id); kept while a page watches it.
extern const core::ProviderFamily<core::FutureProvider<VoteRecord>, VoteDetailsKey>
    voteResultsLiveProvider;

// Drops what the vote pages hold (details and live results): run when a user signs out and when
// one signs in, so that no one is shown the last user's ballot or results, not even while the
// first read for them is under way.
void clearVotePagesOfLastUser();

} // namespace kelmar::voting
