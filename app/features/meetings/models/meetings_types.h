// The enumerations of the meetings feature: the roles, tabs and modes its pages open with, and
// the meeting's own vocabularies. Stored values are the lower camel-case names; readers take
// unknown or missing words as each enumeration's default.
#pragma once

#include <QList>
#include <QString>

namespace kelmar::meetings {

// The role a page is opened with. It decides only what the page shows; the backend decides
// what the caller may do from the stored role.
enum class MeetingsRole { assocAdmin, secretary, treasurer, member, superAdmin };
enum class MeetingsTab { upcoming, past, draft, cancelled, all };
enum class MyRsvpPageMode { pending, responded };

enum class MeetingStatus { draft, upcoming, live, completed, cancelled };
enum class RsvpStatus { going, maybe, notAttending, pending };
enum class AttendanceStatus { present, absent, late, pending };

enum class MeetingCategory {
    generalMeeting,
    agm,
    boardMeeting,
    committeeMeeting,
    specialMeeting,
    workshop,
    socialEvent,
    other
};
enum class MeetingVenueType { inPerson, virtual_, hybrid };
enum class MeetingVisibility { allMembers, selectedMembers };
enum class MeetingPriority { low, normal, high, urgent };
enum class MeetingReminderType { instantly, oneHour, oneDay, oneWeek, none };
enum class MeetingRepeatType { none, weekly, monthly, yearly };

// Administrators, secretaries and platform staff manage meetings on the pages.
bool isManager(MeetingsRole role);

QString statusName(MeetingStatus status);
MeetingStatus statusFromName(const QString &name); // unknown: draft
QString statusLabel(MeetingStatus status);         // "Draft", "Upcoming", ...
// The moves a meeting may make; the backend enforces the same table.
bool isMoveAllowed(MeetingStatus from, MeetingStatus to);

QString rsvpName(RsvpStatus status);
RsvpStatus rsvpFromName(const QString &name); // unknown: pending
QString rsvpLabel(RsvpStatus status);         // "Going", "Maybe", "Not attending", "Pending"

QString attendanceName(AttendanceStatus status);
AttendanceStatus attendanceFromName(const QString &name); // unknown: pending
QString attendanceLabel(AttendanceStatus status);

QString categoryName(MeetingCategory category);
MeetingCategory categoryFromName(const QString &name); // unknown: generalMeeting
QString categoryLabel(MeetingCategory category);       // "General Meeting", "AGM", ...
QList<MeetingCategory> allCategories();

QString venueTypeName(MeetingVenueType type); // "inPerson", "virtual", "hybrid"
MeetingVenueType venueTypeFromName(const QString &name);
QString venueTypeLabel(MeetingVenueType type);

QString visibilityName(MeetingVisibility visibility);
MeetingVisibility visibilityFromName(const QString &name);

QString priorityName(MeetingPriority priority);
MeetingPriority priorityFromName(const QString &name);
QString priorityLabel(MeetingPriority priority);

QString reminderName(MeetingReminderType type);
MeetingReminderType reminderFromName(const QString &name);
QString reminderLabel(MeetingReminderType type);

QString repeatName(MeetingRepeatType type);
MeetingRepeatType repeatFromName(const QString &name);
QString repeatLabel(MeetingRepeatType type);

} // namespace kelmar::meetings
