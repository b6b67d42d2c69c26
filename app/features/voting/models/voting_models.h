// The read-only records the voting service builds from a vote's rows for every screen: the vote
// with its options, candidates, ballots, audit trail, attachments and eligibility, and the small
// records of the builder's pickers.
#pragma once

#include "features/voting/models/vote_vocabulary.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace kelmar::voting {

// An integer column read strictly: missing or null gives `fallback`; any other kind of value
// than a whole number makes the read fail (std::runtime_error).
int readStrictInteger(const QJsonValue &value, int fallback, const char *column);
// A text column; missing, null or empty gives `fallback`.
QString readText(const QJsonValue &value, const QString &fallback = {});
std::optional<QString> readOptionalText(const QJsonValue &value);
QStringList readIdList(const QJsonValue &value);

struct VoteOptionRecord {
    QString id;
    QString label;
    QString description;
    int orderIndex = 0;
    int voteCount = 0;
};

struct VoteCandidateRecord {
    QString id;
    QString name;
    QString positionTitle;
    QString shortBio;
    QString statement;
    int orderIndex = 0;
    int voteCount = 0;
    std::optional<QString> avatarUrl;
};

struct VoteResponseRecord {
    QString voterUserId;
    QString voterName;
    QStringList selectedOptionIds;
    QStringList selectedCandidateIds;
    QDateTime respondedAt;
};

struct VoteAuditEntry {
    QString description;
    QString actorName;
    QDateTime createdAt;
    QString severity;
};

struct VoteAttachment {
    QString title;
    QString fileName;
    QString sizeLabel;
    // "0 KB" without a positive size, else bytes, KB or MB with one decimal.
    static QString sizeLabelFor(std::optional<qint64> bytes);
};

struct VoteSelectableMember {
    QString id;
    QString name;
    std::optional<QString> avatarUrl;
    bool operator==(const VoteSelectableMember &) const = default;
};

struct VoteSelectableMeeting {
    QString id;
    QString title;
    bool operator==(const VoteSelectableMeeting &) const = default;
};

struct VoteSelectableAgendaItem {
    QString id;
    QString title;
    bool operator==(const VoteSelectableAgendaItem &) const = default;
};

struct VoteEligibilitySummary {
    VoteAudience audience = VoteAudience::allMembers;
    bool requiresActiveMembership = true;
    bool requiresDuesCompliance = false;
    bool requiresAttendance = false;
    bool requiresBranchEligibility = false;
    QStringList selectedMemberIds;
    QString summaryLabel;
};

struct VoteRecord {
    QString id;
    QString title;
    QString description;
    VoteType type = VoteType::quickPoll;
    VoteStatus status = VoteStatus::draft;
    VoteOptionMode optionMode = VoteOptionMode::yesNoAbstain;
    VoteMethod voteMethod = VoteMethod::standard;
    QString category;
    QString timezone;
    QDateTime startAt;
    QDateTime endAt;
    QDateTime scheduledStartAt;
    QDateTime scheduledEndAt;
    QString createdByName;
    QString createdByRole;
    bool isAnonymous = false;
    bool oneVotePerMember = true;
    bool allowVoteEditing = false;
    bool quorumRequired = false;
    int minimumTurnoutPercent = 50;
    VoteResultVisibility resultVisibility = VoteResultVisibility::visibleAfterClose;
    VoteReminderSchedule reminderSchedule = VoteReminderSchedule::oneDayBefore;
    std::optional<QString> coverImageUrl;
    QString adminNotes;
    std::optional<QString> linkedMeetingId;
    std::optional<QString> linkedMeetingTitle;
    std::optional<QString> linkedAgendaItemId;
    std::optional<QString> linkedAgendaItemTitle;
    VoteEligibilitySummary eligibility;
    QList<VoteOptionRecord> options;
    QList<VoteCandidateRecord> candidates;
    QList<VoteResponseRecord> responses;
    QList<VoteAuditEntry> auditEntries;
    QList<VoteAttachment> attachments;
    int eligibleCount = 0;
    bool isEligibleVoter = false;
    bool hasVoted = false;
    std::optional<VoteResponseRecord> myResponse;

    bool isElection() const { return type == VoteType::leadershipElection; }
    bool isPoll() const {
        return type == VoteType::quickPoll || type == VoteType::opinionSurvey ||
               type == VoteType::referendum;
    }
    // Ballots per eligible member (0 without eligible members; may exceed 1).
    double turnoutRate() const;
    QString turnoutLabel() const; // "67% turnout"
    // Open: active, or scheduled with its start reached, and before its end.
    bool isOpenForVoting(const QDateTime &now) const;

    // Outcome of the contenders: candidates for an election, options otherwise.
    int topVoteCount() const;
    QList<VoteOptionRecord> tiedLeadingOptions() const;
    QList<VoteCandidateRecord> tiedLeadingCandidates() const;
    QStringList tiedLeaderLabels() const;
    bool hasDraw() const;
    std::optional<VoteOptionRecord> leadingOption() const;
    std::optional<VoteCandidateRecord> leadingCandidate() const;
    QString winnerLabel() const;
    bool quorumMet() const;
    double quorumProgress() const;
};

// A date-time as the voting pages print it: on the association's clock in its formats.
QString plainDateTimeText(const QDateTime &value);

struct VotingDashboardData {
    QList<VoteRecord> votes;
    QString associationName;
};

// Counts of ballots per option and candidate of one vote's ballot rows: an option once per
// ballot selecting it; a candidate once per ballot naming it as selected or in its ranking.
void countBallots(const QList<QJsonObject> &ballots, QList<VoteOptionRecord> &options,
                  QList<VoteCandidateRecord> &candidates);

VoteOptionRecord voteOptionFromRow(const QJsonObject &row);
VoteCandidateRecord voteCandidateFromRow(const QJsonObject &row);
VoteAuditEntry voteAuditEntryFromRow(const QJsonObject &row, const QDateTime &now);

// The summary label: the audience label and, after " • ", each requirement that is set.
QString eligibilitySummaryLabel(const VoteEligibilitySummary &summary);

} // namespace kelmar::voting
