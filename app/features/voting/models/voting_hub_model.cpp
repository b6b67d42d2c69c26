/*
 * Derives the hub's figures and its visible queue from a list of votes, without changing the list
 * or keeping any state. Counting and filtering both rest on a vote's status and on its isPoll and
 * isElection answers, and filterHubVotes leaves the tab's part of the decision to voteMatchesTab.
 */
#include "features/voting/models/voting_hub_model.h"

#include <algorithm>
#include <cmath>

namespace kelmar::voting {

VotingHubCounts votingHubCounts(const QList<VoteRecord> &votes) {
    VotingHubCounts c;
    c.total = int(votes.size());
    double turnoutSum = 0;
    int turnoutVotes = 0;
    for (const VoteRecord &v : votes) {
        c.active += v.status == VoteStatus::active;
        c.scheduled += v.status == VoteStatus::scheduled;
        c.elections += v.isElection();
        c.activePolls += v.status == VoteStatus::active && v.isPoll();
        c.closedElections += v.status == VoteStatus::closed && v.isElection();
        // Drafts, scheduled and cancelled votes stay out of the mean, so they do not pull it down.
        if (v.status == VoteStatus::active || v.status == VoteStatus::closed ||
            v.status == VoteStatus::archived) {
            turnoutSum += v.turnoutRate();
            ++turnoutVotes;
        }
    }
    // A mean of rates, not of ballots: 1 of 2 and 10 of 100 give (0.5 + 0.1) / 2 = 0.3, whatever
    // the size of each vote.
    c.turnoutRate = turnoutVotes > 0 ? turnoutSum / turnoutVotes : 0;
    return c;
}

bool voteMatchesTab(const VoteRecord &v, VoteTab tab) {
    switch (tab) {
    case VoteTab::all:
        return true;
    case VoteTab::polls:
        return v.isPoll();
    case VoteTab::votes:
        return !v.isPoll() && !v.isElection();
    case VoteTab::elections:
        return v.isElection();
    case VoteTab::drafts:
        return v.status == VoteStatus::draft;
    case VoteTab::active:
        return v.status == VoteStatus::active;
    case VoteTab::scheduled:
        return v.status == VoteStatus::scheduled;
    // Cancelled votes have no tab of their own and are listed with the closed ones.
    case VoteTab::closed:
        return v.status == VoteStatus::closed || v.status == VoteStatus::cancelled;
    case VoteTab::archived:
        return v.status == VoteStatus::archived;
    }
    return false;
}

QList<VoteRecord> filterHubVotes(const QList<VoteRecord> &votes, const VotingHubFilter &filter) {
    const QString query = filter.query.trimmed().toLower();
    QList<VoteRecord> kept;
    for (const VoteRecord &v : votes) {
        if (!query.isEmpty()) {
            // The query must occur as one unbroken piece of the joined, lower-cased texts.
            const QString haystack = QStringList{v.title, v.description, v.category,
                                                 v.linkedMeetingTitle.value_or(QString()),
                                                 v.linkedAgendaItemTitle.value_or(QString())}
                                         .join(QLatin1Char(' '))
                                         .toLower();
            if (!haystack.contains(query))
                continue;
        }
        // Every chip that is on must be met. The eligibility chip also keeps votes the member has
        // already cast a ballot in.
        if ((filter.meetingLinkedOnly && !v.linkedMeetingId) ||
            (filter.anonymousOnly && !v.isAnonymous) ||
            (filter.eligibleOnly && !v.isEligibleVoter && !v.hasVoted) ||
            !voteMatchesTab(v, filter.tab))
            continue;
        kept << v;
    }
    return kept;
}

std::optional<VoteRecord> mostUrgentVote(const QList<VoteRecord> &votes) {
    QList<VoteRecord> pending;
    // Active votes are gathered first, so the stable sort puts an active vote ahead of a scheduled
    // one ending at the same moment.
    for (VoteStatus s : {VoteStatus::active, VoteStatus::scheduled})
        for (const VoteRecord &v : votes)
            if (v.status == s)
                pending << v;
    if (pending.isEmpty())
        return std::nullopt;
    std::stable_sort(pending.begin(), pending.end(),
                     [](const VoteRecord &a, const VoteRecord &b) { return a.endAt < b.endAt; });
    return pending.first();
}

QString percentText(double rate) {
    return QString::number(qint64(std::round(rate * 100))) + QLatin1Char('%');
}

} // namespace kelmar::voting
