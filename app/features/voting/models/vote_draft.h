// The editable form of a vote: the builder fills it step by step, the service stores it, and
// other screens hand a prepared one to the builder. Start and end are wall-clock readings in the
// draft's own zone. The JSON form is the local draft kept between runs.
#pragma once

#include "core/time/zone_table.h"
#include "features/voting/models/vote_vocabulary.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar::voting {

struct VoteDraftOption {
    QString label;
    QString description;

    QJsonObject toJson() const;
    static VoteDraftOption fromJson(const QJsonObject &json);
    bool operator==(const VoteDraftOption &) const = default;
};

struct VoteDraftCandidate {
    QString name;
    QString positionTitle;
    QString shortBio;
    QString statement;
    QString avatarUrl; // empty: no picture

    QJsonObject toJson() const;
    static VoteDraftCandidate fromJson(const QJsonObject &json);
    bool operator==(const VoteDraftCandidate &) const = default;
};

struct VoteDraft {
    // In the association's zone, start and end default to its clock's readings (to the minute)
    // of now plus 2 and plus 48 hours, each from the clock seam's now.
    VoteDraft();

    QString title;
    QString description;
    VoteType type = VoteType::quickPoll;
    QString category = QStringLiteral("Governance");
    zones::WallClockReading startAt;
    zones::WallClockReading endAt;
    QString timezone;
    std::optional<QString> linkedMeetingId;
    std::optional<QString> linkedMeetingTitle;
    std::optional<QString> linkedAgendaItemId;
    std::optional<QString> linkedAgendaItemTitle;
    VoteAudience audience = VoteAudience::allMembers;
    VoteOptionMode optionMode = VoteOptionMode::yesNoAbstain;
    VoteMethod voteMethod = VoteMethod::standard;
    bool isAnonymous = false;
    bool oneVotePerMember = true;
    bool allowVoteEditing = false;
    bool quorumRequired = false;
    int minimumTurnoutPercent = 50;
    VoteResultVisibility resultVisibility = VoteResultVisibility::visibleAfterClose;
    VoteReminderSchedule reminderSchedule = VoteReminderSchedule::oneDayBefore;
    QString coverImageUrl;
    QString adminNotes;
    bool publishImmediately = false;
    bool requiresActiveMembership = true;
    bool requiresAttendance = false;
    bool requiresDuesCompliance = false;
    bool requiresBranchEligibility = false;
    QStringList selectedMemberIds;
    QList<VoteDraftOption> options;
    QList<VoteDraftCandidate> candidates;

    // Members in their fixed order; start and end as local ISO-8601 texts with milliseconds
    // (and microseconds when not zero).
    QJsonObject toJson() const;
    // The same as one JSON text, members in that order.
    QByteArray toJsonText() const;
    // Throws std::runtime_error when "minimumTurnoutPercent" is not an integer or a list member
    // is not an array.
    static VoteDraft fromJson(const QJsonObject &json);

    bool operator==(const VoteDraft &) const = default;
};

// "2025-05-01T18:30:00.000", with three more digits when the microseconds are not zero.
QString draftDateTimeText(const zones::WallClockReading &time);

} // namespace kelmar::voting
