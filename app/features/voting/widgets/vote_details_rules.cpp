/*
 * Turns a vote record, the viewer's role and a time supplied by the caller into plain flags, texts
 * and index lists, keeping no state between calls. detailsActionLabels builds the action row and
 * asks viewerMaySeeResults about its export entry; compactActionRows groups such a list by testing
 * neighbours with canPairCompactButtons. On the ballot side, the two tap predicates yield the flag
 * that applyBallotTap takes, and primeBallotSelection fills the same kind of id lists from a
 * stored response.
 */
#include "features/voting/widgets/vote_details_rules.h"

#include "features/voting/services/voting_service.h"

namespace kelmar::voting {

bool viewerMaySeeResults(const VoteRecord &vote, meetings::MeetingsRole role) {
    if (isVotingManagerRole(role))
        return true;
    switch (vote.resultVisibility) {
    case VoteResultVisibility::visibleImmediately:
        return true;
    case VoteResultVisibility::visibleAfterClose:
        return vote.status == VoteStatus::closed || vote.status == VoteStatus::archived ||
               vote.status == VoteStatus::cancelled;
    case VoteResultVisibility::adminOnly:
        return false;
    }
    // Reached only by a value that matches no case above; results then stay hidden.
    return false;
}

QStringList detailsActionLabels(const VoteRecord &vote, meetings::MeetingsRole role) {
    const bool manager = isVotingManagerRole(role);
    QStringList labels;
    if (manager)
        labels << QStringLiteral("Edit");
    if (manager && vote.status == VoteStatus::draft)
        labels << QStringLiteral("Publish");
    if (manager)
        labels << QStringLiteral("Duplicate");
    if (manager && vote.status != VoteStatus::cancelled)
        labels << QStringLiteral("Cancel");
    if (manager && vote.status == VoteStatus::active)
        labels << QStringLiteral("Close now");
    labels << QStringLiteral("Share");
    // A non-manager viewing an active visibleAfterClose vote fails this test and is left with
    // "Share", plus the voter list where the next check allows it.
    if (viewerMaySeeResults(vote, role))
        labels << QStringLiteral("Export results");
    if (!vote.isAnonymous && !vote.responses.isEmpty())
        labels << QStringLiteral("View voter list");
    return labels;
}

bool canPairCompactButtons(const QString &first, const QString &second) {
    const qsizetype a = first.trimmed().size(), b = second.trimmed().size();
    // Lengths are counted in characters, not pixels: at most 12 each and 22 together. "Duplicate"
    // (9) and "Cancel" (6) pair; "Export results" (14) always gets its own row.
    return a < 13 && b < 13 && a + b < 23;
}

int buttonFlexForLabel(const QString &label) {
    // The added 10 softens the differences between labels: "Edit" and "Duplicate" weigh 14 to 19
    // instead of 4 to 9.
    return int(label.trimmed().size()) + 10;
}

QList<QList<int>> compactActionRows(const QStringList &labels) {
    QList<QList<int>> rows;
    // Greedy from left to right, so the order is kept and a label pairs only with its direct
    // successor. Edit, Publish, Duplicate, Cancel, Share, Export results become {0,1}, {2,3}, {4},
    // {5}.
    for (int i = 0; i < labels.size();) {
        if (i + 1 < labels.size() && canPairCompactButtons(labels[i], labels[i + 1])) {
            rows << QList<int>{i, i + 1};
            i += 2;
        } else {
            rows << QList<int>{i};
            i += 1;
        }
    }
    return rows;
}

bool optionTapToggles(VoteOptionMode mode) {
    return mode == VoteOptionMode::multipleChoice;
}

bool candidateTapToggles(VoteMethod method) {
    return method == VoteMethod::multipleWinners || method == VoteMethod::topNCandidates;
}

void applyBallotTap(QStringList &selection, const QString &id, bool toggles) {
    if (!toggles) {
        // Tapping the id that is already selected leaves it selected; this mode never empties the
        // list.
        selection = QStringList{id};
        return;
    }
    // removeAll returns how many entries it removed, so zero means the id was not selected and is
    // appended. Selected ids therefore stand in the order they were tapped.
    if (!selection.removeAll(id))
        selection << id;
}

bool primeBallotSelection(const VoteRecord &vote, QStringList &options, QStringList &candidates) {
    // The lists are tested together, so a choice already made in either one keeps both from being
    // overwritten.
    if (!options.isEmpty() || !candidates.isEmpty() || !vote.myResponse)
        return false;
    options = vote.myResponse->selectedOptionIds;
    candidates = vote.myResponse->selectedCandidateIds;
    return true;
}

QString ballotSubtitle(const VoteRecord &vote, const QDateTime &now) {
    if (vote.hasVoted)
        return QStringLiteral("Your response is saved. You can review it below.");
    if (vote.isOpenForVoting(now))
        return QStringLiteral("Select carefully and submit once you are confident.");
    return QStringLiteral("Voting is currently closed or not yet open.");
}

QString ineligibleBallotNotice(const VoteRecord &vote, const QDateTime &now) {
    if (vote.hasVoted)
        return QStringLiteral("Your vote has already been captured for this governance item.");
    if (vote.isOpenForVoting(now))
        return QStringLiteral("You are not eligible to cast a response on this governance item.");
    if (vote.status == VoteStatus::scheduled)
        return QStringLiteral("Voting is scheduled and not open yet for responses.");
    return QStringLiteral("Voting is not currently open for this governance item.");
}

QString countdownText(const QDateTime &deadline, const QDateTime &now) {
    // A deadline in the past counts as zero and reads "0h 0m left".
    const qint64 seconds = std::max<qint64>(0, now.secsTo(deadline));
    const qint64 days = seconds / 86400;
    // 97200 seconds give 1 day and a remainder of 10800, hence "1d 3h left"; 7500 seconds give "2h
    // 5m left". Leftover seconds are dropped.
    const qint64 hours = (seconds % 86400) / 3600;
    if (days < 1)
        return QString::number(hours) + QStringLiteral("h ") +
               QString::number((seconds % 3600) / 60) + QStringLiteral("m left");
    return QString::number(days) + QStringLiteral("d ") + QString::number(hours) +
           QStringLiteral("h left");
}

QString nameInitials(const QString &name) {
    // Skipping empty parts keeps doubled spaces from producing a word without a first letter.
    // Middle words are ignored: "one two three" gives "OT".
    const QStringList parts = name.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("A");
    if (parts.size() == 1)
        return parts.first().left(1).toUpper();
    return (parts.first().left(1) + parts.last().left(1)).toUpper();
}

} // namespace kelmar::voting
