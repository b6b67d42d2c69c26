// The meeting records: the row reader's fallbacks and stored-text forms, what the wizard writes
// back, the vocabularies' stored words, and the files a document's tag assigns.
#include "features/meetings/models/meeting_record.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kelmar::meetings;

namespace {

// Parses a stored row written as JSON text, so each test spells out the words a table would hold.
// Qt returns an empty object for malformed text instead of raising an error, so a typo in a
// literal shows up as a record made of fallbacks.
QJsonObject row(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(MeetingRecord, ReadsItsRowWithFallbacksAndTheZonesReading) {
    // The title is two spaces rather than missing, so this pins that blank text counts as no
    // title.
    const MeetingRecord bare = MeetingRecord::fromJson(row(R"({"id":"m1","title":"  "})"));
    EXPECT_EQ(bare.title, "Untitled meeting");
    EXPECT_EQ(bare.status, MeetingStatus::draft);
    EXPECT_FALSE(bare.startAt.isValid());

    // a bare wall-clock text is read in the meeting's zone; one with an offset is that moment
    const MeetingRecord m = MeetingRecord::fromJson(row(
        R"({"id":"m2","title":"AGM","status":"live","category":"agm","venue_type":"virtual",
            "timezone":"America/New_York","start_at":"2025-03-09 02:00",
            "end_at":"2025-03-09T08:00:00+00:00","reminder_type":"oneDay","priority":"bogus"})"));
    EXPECT_EQ(m.status, MeetingStatus::live);
    EXPECT_EQ(categoryLabel(m.category), "AGM");
    EXPECT_EQ(m.venueType, MeetingVenueType::virtual_);
    EXPECT_EQ(m.priority, MeetingPriority::normal);
    // New York has no 02:00 on this date, since its clocks jump from 02:00 to 03:00. The expected
    // moment takes the text at the summer offset, UTC-4, which gives 06:00 UTC; the winter offset,
    // UTC-5, would give 07:00.
    EXPECT_EQ(m.startAt, QDateTime(QDate(2025, 3, 9), QTime(6, 0), Qt::UTC));
    EXPECT_EQ(m.endAt, QDateTime(QDate(2025, 3, 9), QTime(8, 0), Qt::UTC));

    const QJsonObject written = m.toRow();
    // The local text is not written back as it came: the row gets the resolved moment in UTC, with
    // milliseconds and a Z.
    EXPECT_EQ(written.value("start_at").toString(), "2025-03-09T06:00:00.000Z");
    EXPECT_EQ(written.value("venue_type").toString(), "virtual");
    EXPECT_EQ(written.value("status").toString(), "live");
    EXPECT_EQ(written.value("reminder_type").toString(), "oneDay");
    // A field the row never had is still written, as JSON null. A key left out would read as
    // undefined, for which isNull() is false.
    EXPECT_TRUE(written.value("host_name").isNull());
}

TEST(MeetingRecord, StoredWordsRoundTripAndUnknownWordsFallBack) {
    for (MeetingStatus s : {MeetingStatus::draft, MeetingStatus::upcoming, MeetingStatus::live,
                            MeetingStatus::completed, MeetingStatus::cancelled})
        EXPECT_EQ(statusFromName(statusName(s)), s);
    EXPECT_EQ(rsvpName(RsvpStatus::notAttending), "notAttending");
    // The stored word is the camel-case one that rsvpName gives. The snake-case spelling is
    // unknown to the reader and ends as pending, not as a refusal.
    EXPECT_EQ(rsvpFromName("not_attending"), RsvpStatus::pending);
    EXPECT_EQ(attendanceFromName("present"), AttendanceStatus::present);
    EXPECT_EQ(attendanceFromName(""), AttendanceStatus::pending);
    EXPECT_EQ(categoryLabel(categoryFromName("generalMeeting")), "General Meeting");
    EXPECT_TRUE(isManager(MeetingsRole::superAdmin));
    EXPECT_FALSE(isManager(MeetingsRole::treasurer));
}

TEST(MeetingRecord, AttendanceRateCountsPresentAndLate) {
    MeetingRecord m;
    // Without participants there is nothing to divide by, and the rate is 0.
    EXPECT_EQ(m.attendanceRate(), 0);
    for (AttendanceStatus a :
         {AttendanceStatus::present, AttendanceStatus::late, AttendanceStatus::absent,
          AttendanceStatus::pending, AttendanceStatus::present}) {
        MeetingParticipant p;
        p.attendanceStatus = a;
        m.participants << p;
    }
    // Two present and one late out of five give 3 / 5 = 0.6; the absent and the pending one stay
    // in the divisor.
    EXPECT_DOUBLE_EQ(m.attendanceRate(), 0.6);
}

TEST(MeetingFiles, TheFirstTagOfAnActiveMinutesOrOtherDocumentNamesItsMeeting) {
    QList<MeetingRecord> meetings(2);
    meetings[0].id = "m1";
    meetings[1].id = "m2";
    // Each document tries one rule. d2 carries two tags and goes to m2 alone; d3 has the wrong
    // type, d4 is inactive, d5 names a meeting not in the list and d6 lacks the brackets. d7 shows
    // that spaces around the id are dropped and that the file name stands in for a missing title.
    const QJsonArray documents = QJsonDocument::fromJson(R"([
        {"id":"d1","title":"Minutes","document_type":"meeting_minutes","description":"[meeting:m1]"},
        {"id":"d2","title":"Both","document_type":"other","description":"see [meeting:m2] and [meeting:m1]"},
        {"id":"d3","title":"Bylaws","document_type":"bylaws","description":"[meeting:m1]"},
        {"id":"d4","title":"Gone","document_type":"other","is_active":false,"description":"[meeting:m1]"},
        {"id":"d5","title":"Elsewhere","document_type":"other","description":"[meeting:m9]"},
        {"id":"d6","title":"Untagged","document_type":"other","description":"meeting:m1"},
        {"id":"d7","document_type":"other","file_name":"plan.pdf","description":"[meeting: m2 ]"}
    ])")
                                     .array();
    attachTaggedFiles(meetings, documents);
    QStringList first, second;
    for (const MeetingFile &f : meetings[0].files)
        first << f.id;
    for (const MeetingFile &f : meetings[1].files)
        second << f.id + ":" + f.title;
    EXPECT_EQ(first, QStringList{"d1"});
    EXPECT_EQ(second, (QStringList{"d2:Both", "d7:plan.pdf"}));
}
