// The meeting read model and its lists, as the pages and the dashboards use them. Start and end
// are absolute moments, read from the stored texts in the meeting's zone.
#pragma once

#include "features/meetings/models/meetings_types.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar::meetings {

// The minutes record lives in a namespace of its own: the secretary's minutes card has the
// bare name.
namespace models {

struct MeetingMinutes {
    QString id;
    QString meetingId;
    QString summary;
    QStringList decisions;
    QStringList actionItems;
    QDateTime updatedAt;

    static MeetingMinutes fromJson(const QJsonObject &row);
    bool isEmpty() const {
        return summary.trimmed().isEmpty() && decisions.isEmpty() && actionItems.isEmpty();
    }
};

} // namespace models

struct MeetingParticipant {
    QString id; // the participant row
    QString userId;
    QString name;
    QString email;
    QString role;
    RsvpStatus rsvpStatus = RsvpStatus::pending;
    AttendanceStatus attendanceStatus = AttendanceStatus::pending;
    QDateTime arrivedAt;
};

struct MeetingAgendaItem {
    QString id;
    QString title;
    int position = 0;
    QString description;
    int durationMinutes = 0;
    QString presenterName;

    static MeetingAgendaItem fromJson(const QJsonObject &row);
};

// A document of the association tagged for the meeting.
struct MeetingFile {
    QString id;
    QString title;
    QString fileName;
    QString filePath;
    QString documentType;
    qint64 fileSize = 0;
    QJsonObject row; // the whole document row, for the download

    static MeetingFile fromJson(const QJsonObject &row);
};

struct MeetingActivityEntry {
    QString action;
    QString description;
    QString userName;
    QDateTime createdAt;
};

struct MeetingRecord {
    QString id;
    QString associationId;
    QString title; // "Untitled meeting" when the row has none
    MeetingCategory category = MeetingCategory::generalMeeting;
    QString description;
    MeetingStatus status = MeetingStatus::draft;
    MeetingVenueType venueType = MeetingVenueType::inPerson;
    MeetingVisibility visibility = MeetingVisibility::allMembers;
    MeetingPriority priority = MeetingPriority::normal;
    QDateTime startAt; // invalid when none is stored
    QDateTime endAt;
    QString timezone;
    QString hostName;
    QString hostRoleLabel;
    QString venueName;
    QString location;
    QString meetingLink;
    QString colorStart;
    QString colorEnd;
    bool rsvpRequired = true;
    bool guestsAllowed = false;
    QString weatherNote;
    QString hostNotes;
    MeetingReminderType reminderType = MeetingReminderType::instantly;
    MeetingRepeatType repeatType = MeetingRepeatType::none;
    QString createdBy;
    QList<MeetingAgendaItem> agendaItems;
    QList<MeetingParticipant> participants;
    QList<MeetingFile> files;
    QList<MeetingActivityEntry> activity;
    std::optional<models::MeetingMinutes> minutes;

    // The `meetings` row's own columns; lists are left empty.
    static MeetingRecord fromJson(const QJsonObject &row);
    // The columns the wizard writes (start and end in UTC, "Z").
    QJsonObject toRow() const;

    // The share of participants present or late; 0 without participants.
    double attendanceRate() const;
    // Lower-cased text the hub's search looks in: title, venue, location, host and agenda.
    QString searchText() const;
};

// An invitation still waiting for its answer: the answer is pending and the meeting, upcoming or
// live, has not started yet. What the member's "Pending RSVPs" count counts and the RSVP list's
// "Pending" tab lists.
bool awaitsAnswer(const MeetingRecord &meeting, const MeetingParticipant &invitation,
                  const QDateTime &now);

// Lists each active "meeting_minutes" or "other" document under the meeting its description's
// first "[meeting:<id>]" tag names.
void attachTaggedFiles(QList<MeetingRecord> &meetings, const QJsonArray &documentRows);

} // namespace kelmar::meetings
