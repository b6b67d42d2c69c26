// The voting state providers. Every value read for a signed-in user is read again once another
// user signs in (they watch the signed-in user), so no one sees another user's votes.
#pragma once

#include "core/providers/future_provider.h"
#include "core/providers/provider.h"
#include "core/providers/provider_family.h"
#include "core/providers/stream_provider.h"
#include "features/voting/services/voting_service.h"

#include <chrono>
#include <memory>
#include <utility>

namespace kelmar::voting {

extern const core::Provider<std::shared_ptr<VotingService>> votingServiceProvider;
// The id of the user signed in to the backend client (empty when nobody is).
extern const core::Provider<QString> _votingSignedInUserProvider;

// Ticks 0, 1, 2, ... every `votingClockTickInterval`, the first one interval after creation.
extern std::chrono::milliseconds votingClockTickInterval;
extern const core::StreamProvider<int> _votingClockTickProvider;

using VoteDetailsKey = std::pair<MeetingsRole, QString>;        // (role, vote id)
using MeetingLinkedVotesKey = std::pair<QString, MeetingsRole>; // (meeting id, role)

extern const core::ProviderFamily<core::FutureProvider<VotingDashboardData>, MeetingsRole>
    votingDashboardProvider;
extern const core::ProviderFamily<core::FutureProvider<VoteRecord>, VoteDetailsKey>
    voteDetailsProvider;
extern const core::ProviderFamily<core::FutureProvider<QList<VoteRecord>>, MeetingLinkedVotesKey>
    meetingLinkedVotesProvider;
extern const core::ProviderFamily<core::FutureProvider<QList<VoteSelectableMember>>, VoteAudience>
    voteSelectableMembersProvider;
extern const core::ProviderFamily<core::FutureProvider<QList<VoteSelectableAgendaItem>>, QString>
    voteAgendaItemsProvider;
extern const core::FutureProvider<QList<VoteSelectableMeeting>> voteSelectableMeetingsProvider;

} // namespace kelmar::voting
