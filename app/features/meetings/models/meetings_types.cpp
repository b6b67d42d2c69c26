/*
 * Translates the meeting enumerations to and from their stored names, supplies their display
 * labels, and holds the rules for manager roles and status moves. Each vocabulary is one constant
 * table indexed by the enumerator's number, and the short functions below pick the table for their
 * type and pass the call on. Writing and reading share that table, so a stored name reads back as
 * the value it came from.
 */
#include "features/meetings/models/meetings_types.h"

#include <array>
#include <utility>

namespace kelmar::meetings {

namespace {

// One vocabulary: each value with its stored name and its label, in declaration order.
template<class E, std::size_t N> struct Vocabulary {
    // The position is the enumerator's number, and the lookups do not check it. A new enumerator
    // needs its entry at the same position and N raised by one; reordering only one side would
    // swap names and labels.
    std::array<std::pair<const char *, const char *>, N> entries; // name, label
    // The answer for text that matches no entry, including empty text.
    E fallback;

    // Names are plain ASCII, so Latin-1 is enough; labels are read as UTF-8 and may hold other
    // characters.
    QString name(E value) const { return QString::fromLatin1(entries[std::size_t(value)].first); }
    QString label(E value) const { return QString::fromUtf8(entries[std::size_t(value)].second); }
    // Spaces around the word are ignored but case is not: " live " gives live, while "Live" gives
    // the fallback. Labels are not accepted, only stored names.
    E from(const QString &text) const {
        const QString trimmed = text.trimmed();
        for (std::size_t i = 0; i < N; ++i) {
            if (trimmed == QLatin1String(entries[i].first))
                return E(i);
        }
        return fallback;
    }
};

constexpr Vocabulary<MeetingStatus, 5> statuses{{{{"draft", "Draft"},
                                                  {"upcoming", "Upcoming"},
                                                  {"live", "Live"},
                                                  {"completed", "Completed"},
                                                  {"cancelled", "Cancelled"}}},
                                                MeetingStatus::draft};
// The stored name and label differ by more than case here: "notAttending" reads back, "Not
// attending" falls to pending.
constexpr Vocabulary<RsvpStatus, 4> rsvps{{{{"going", "Going"},
                                            {"maybe", "Maybe"},
                                            {"notAttending", "Not attending"},
                                            {"pending", "Pending"}}},
                                          RsvpStatus::pending};
constexpr Vocabulary<AttendanceStatus, 4> attendances{
    {{{"present", "Present"}, {"absent", "Absent"}, {"late", "Late"}, {"pending", "Pending"}}},
    AttendanceStatus::pending};
constexpr Vocabulary<MeetingCategory, 8> categories{{{{"generalMeeting", "General Meeting"},
                                                      {"agm", "AGM"},
                                                      {"boardMeeting", "Board Meeting"},
                                                      {"committeeMeeting", "Committee Meeting"},
                                                      {"specialMeeting", "Special Meeting"},
                                                      {"workshop", "Workshop"},
                                                      {"socialEvent", "Social Event"},
                                                      {"other", "Other"}}},
                                                    MeetingCategory::generalMeeting};
// The stored word is "virtual"; the enumerator is virtual_ because the bare word is a C++ keyword.
constexpr Vocabulary<MeetingVenueType, 3> venueTypes{
    {{{"inPerson", "In person"}, {"virtual", "Virtual"}, {"hybrid", "Hybrid"}}},
    MeetingVenueType::inPerson};
constexpr Vocabulary<MeetingVisibility, 2> visibilities{
    {{{"allMembers", "All members"}, {"selectedMembers", "Selected members"}}},
    MeetingVisibility::allMembers};
constexpr Vocabulary<MeetingPriority, 4> priorities{
    {{{"low", "Low"}, {"normal", "Normal"}, {"high", "High"}, {"urgent", "Urgent"}}},
    MeetingPriority::normal};
// "none" is an ordinary choice here and not the fallback: an unknown word means instantly, so no
// reminder has to be stored explicitly.
constexpr Vocabulary<MeetingReminderType, 5> reminders{{{{"instantly", "Instantly"},
                                                         {"oneHour", "1 hour before"},
                                                         {"oneDay", "1 day before"},
                                                         {"oneWeek", "1 week before"},
                                                         {"none", "No reminder"}}},
                                                       MeetingReminderType::instantly};
// Here "none" is also the fallback, so a missing word gives a meeting that does not repeat.
constexpr Vocabulary<MeetingRepeatType, 4> repeats{{{{"none", "Does not repeat"},
                                                     {"weekly", "Weekly"},
                                                     {"monthly", "Monthly"},
                                                     {"yearly", "Yearly"}}},
                                                   MeetingRepeatType::none};

} // namespace

// Treasurers and members get false, as would a role added later until it is named here.
bool isManager(MeetingsRole role) {
    return role == MeetingsRole::assocAdmin || role == MeetingsRole::secretary ||
           role == MeetingsRole::superAdmin;
}

QString statusName(MeetingStatus s) {
    return statuses.name(s);
}
MeetingStatus statusFromName(const QString &n) {
    return statuses.from(n);
}
QString statusLabel(MeetingStatus s) {
    return statuses.label(s);
}

// Moves only go forward. A draft cannot go straight to live but must become upcoming first, while
// an upcoming meeting may be completed without having been live. Staying in the same status is not
// a move and gives false.
bool isMoveAllowed(MeetingStatus from, MeetingStatus to) {
    using S = MeetingStatus;
    switch (from) {
    case S::draft:
        return to == S::upcoming || to == S::cancelled;
    case S::upcoming:
        return to == S::live || to == S::completed || to == S::cancelled;
    case S::live:
        return to == S::completed || to == S::cancelled;
    case S::completed:
    // Both are final: nothing leads out of them, not even back to draft.
    case S::cancelled:
        return false;
    }
    // Reached only by a value outside the enumeration; without a default case, compilers can warn
    // when a new status is not handled above.
    return false;
}

QString rsvpName(RsvpStatus s) {
    return rsvps.name(s);
}
RsvpStatus rsvpFromName(const QString &n) {
    return rsvps.from(n);
}
QString rsvpLabel(RsvpStatus s) {
    return rsvps.label(s);
}

QString attendanceName(AttendanceStatus s) {
    return attendances.name(s);
}
AttendanceStatus attendanceFromName(const QString &n) {
    return attendances.from(n);
}
QString attendanceLabel(AttendanceStatus s) {
    return attendances.label(s);
}

QString categoryName(MeetingCategory c) {
    return categories.name(c);
}
MeetingCategory categoryFromName(const QString &n) {
    return categories.from(n);
}
QString categoryLabel(MeetingCategory c) {
    return categories.label(c);
}
// Built from the table's size, so a category added there appears here too, in declaration order
// from generalMeeting to other.
QList<MeetingCategory> allCategories() {
    QList<MeetingCategory> all;
    for (std::size_t i = 0; i < categories.entries.size(); ++i)
        all << MeetingCategory(i);
    return all;
}

QString venueTypeName(MeetingVenueType t) {
    return venueTypes.name(t);
}
// Unknown text gives inPerson.
MeetingVenueType venueTypeFromName(const QString &n) {
    return venueTypes.from(n);
}
QString venueTypeLabel(MeetingVenueType t) {
    return venueTypes.label(t);
}

QString visibilityName(MeetingVisibility v) {
    return visibilities.name(v);
}
// Unknown text gives allMembers, the wider of the two.
MeetingVisibility visibilityFromName(const QString &n) {
    return visibilities.from(n);
}

QString priorityName(MeetingPriority p) {
    return priorities.name(p);
}
// Unknown text gives normal, which is the second entry and not the first.
MeetingPriority priorityFromName(const QString &n) {
    return priorities.from(n);
}
QString priorityLabel(MeetingPriority p) {
    return priorities.label(p);
}

QString reminderName(MeetingReminderType t) {
    return reminders.name(t);
}
MeetingReminderType reminderFromName(const QString &n) {
    return reminders.from(n);
}
QString reminderLabel(MeetingReminderType t) {
    return reminders.label(t);
}

QString repeatName(MeetingRepeatType t) {
    return repeats.name(t);
}
MeetingRepeatType repeatFromName(const QString &n) {
    return repeats.from(n);
}
QString repeatLabel(MeetingRepeatType t) {
    return repeats.label(t);
}

} // namespace kelmar::meetings
