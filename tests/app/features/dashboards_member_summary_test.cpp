// The member's summary: which meetings are upcoming and which await the member's answer at the
// "now" boundary, the countdown text, and on the shared backend the cards with the member's data.
#include "app/features/dashboards_fixture.h"
#include "app/features/page_view.h"
#include "support/test_meetings.h"

#include "core/providers/provider_scope.h"
#include "features/member/widgets/summary_cards.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace kelmar::test {
namespace {

using meetings::MeetingParticipant;
using meetings::MeetingRecord;
using meetings::MeetingStatus;
using meetings::RsvpStatus;

// The fixed clock of the two MemberSummaryFigures tests: start times are offsets from it and it is
// also passed in as the present moment, so the results do not depend on when the tests run.
const QDateTime kNow(QDate(2026, 5, 4), QTime(12, 0));

// Builds a meeting with exactly one participant. A negative secsFromNow puts the start in the
// past, and a user other than "me" makes a meeting that the figures for "me" must leave out.
MeetingRecord invited(const char *title, MeetingStatus status, qint64 secsFromNow,
                      RsvpStatus answer, const QString &user = QStringLiteral("me")) {
    MeetingRecord m;
    m.title = QString::fromLatin1(title);
    m.status = status;
    m.startAt = kNow.addSecs(secsFromNow);
    MeetingParticipant p;
    p.userId = user;
    p.rsvpStatus = answer;
    m.participants << p;
    return m;
}

TEST(MemberSummaryFigures, UpcomingAndAwaitingAtTheNowBoundary) {
    // "later" stands before "soon" in the list though it starts an hour after it, so the next
    // event must be found by start time and not by position.
    QList<MeetingRecord> all{
        invited("startsNow", MeetingStatus::upcoming, 0, RsvpStatus::pending),
        invited("liveStarted", MeetingStatus::live, -60, RsvpStatus::going),
        invited("later", MeetingStatus::upcoming, 7200, RsvpStatus::pending),
        invited("soon", MeetingStatus::upcoming, 3600, RsvpStatus::maybe),
        invited("offPending", MeetingStatus::cancelled, 100, RsvpStatus::pending),
        invited("donePending", MeetingStatus::completed, 100, RsvpStatus::pending),
        invited("notMine", MeetingStatus::upcoming, 10, RsvpStatus::pending, "other"),
        // A draft takes no answers yet: the RSVP list does not show it, nor does the count.
        invited("draftPending", MeetingStatus::draft, 100, RsvpStatus::pending),
    };
    // Two entries of mine: the first decides.
    MeetingRecord twice = invited("twice", MeetingStatus::upcoming, 9000, RsvpStatus::notAttending);
    // The copy goes behind the original and only the copy is set to pending. Were the last entry
    // to decide, this meeting would be a third one awaiting an answer and notAttendingShare would
    // drop to 0.
    twice.participants << twice.participants.first();
    twice.participants.last().rsvpStatus = RsvpStatus::pending;
    all << twice;
    const member::MemberMeetingFigures f = member::memberMeetingFigures(all, "me", kNow);
    ASSERT_TRUE(f.nextEvent);
    EXPECT_EQ(f.nextEvent->title, "soon"); // the one starting now is not upcoming
    // An answer is still awaited at the exact start, while the next event must start strictly
    // after now; startsNow therefore counts here though it was passed over above.
    ASSERT_EQ(f.awaiting.size(), 2);
    EXPECT_EQ(f.awaiting[0].title, "startsNow");
    EXPECT_EQ(f.awaiting[1].title, "later");
    // Nine records less notMine leave 8 as the divisor, so cancelled, completed and draft meetings
    // still weigh in the shares. liveStarted is the one going and twice the one not attending,
    // counted once despite its two entries.
    EXPECT_DOUBLE_EQ(f.goingShare, 1.0 / 8);
    EXPECT_DOUBLE_EQ(f.notAttendingShare, 1.0 / 8);

    // With no meetings there is nothing to divide by; the shares must still come out as 0, since a
    // NaN would fail the comparison below.
    const member::MemberMeetingFigures none = member::memberMeetingFigures({}, "me", kNow);
    EXPECT_FALSE(none.nextEvent);
    EXPECT_EQ(none.goingShare + none.maybeShare + none.notAttendingShare, 0);
}

TEST(MemberSummaryFigures, CountdownTexts) {
    const struct {
        // Time left until the target. Part seconds are cut, so 999 shows 00:00:00, and 0 still
        // counts as open; one millisecond past it reads Locked.
        qint64 ms;
        const char *shown;
    } cases[] = {{3723000, "01:02:03"},
                 {86399999, "23:59:59"},
                 {86400000, "1d 00:00:00"},
                 {(2 * 86400 + 61) * 1000, "2d 00:01:01"},
                 {(100 * 86400 + 5) * 1000LL, "100d 00:00:05"},
                 {59000, "00:00:59"},
                 {999, "00:00:00"},
                 {0, "00:00:00"},
                 {-1, "Locked"},
                 {-5000, "Locked"}};
    // Days split off from 86400 seconds on: 2 * 86400 + 61 seconds give 2d, and the remaining 61
    // become 00:01:01. The 100 day row needs its LL factor, as 8640005000 does not fit a 32-bit
    // int.
    for (const auto &c : cases)
        EXPECT_EQ(member::rsvpCountdownText(kNow.addMSecs(c.ms), kNow),
                  QString::fromLatin1(c.shown))
            << c.ms;
}

// The dues card counts what is still owed, a levy whose proof was rejected included, and names
// what awaits confirmation beside it.
TEST(MemberSummaryCardsOnBackend, ShowsTheInvitationAndTheDues) {
    const TestTenant t = createTenant();
    const QString m = createMeeting(t.associationId, "upcoming", "2 days", "2 hours", "AGM");
    inviteToMeeting(t.associationId, m, t.member.id);
    const QByteArray a = t.associationId.toUtf8(), who = t.member.id.toUtf8();
    const auto invoice = [&](const char *title, const char *amount, const char *status) {
        return adminSql("insert into public.member_invoices (association_id, member_id, title, "
                        "amount, status, due_date) values ($1::uuid, $2::uuid, $3, $4::numeric, "
                        "$5, now() + interval '9 days') returning id",
                        {a, who, title, amount, status})
            .value()
            .toUtf8();
    };
    // Writes a payment and its proof, which is rejected when the payment is and pending otherwise.
    // The QByteArray in that condition makes == compare the text; two char pointers would compare
    // addresses.
    const auto payment = [&](const QByteArray &invoiceId, const char *amount, const char *status) {
        const QByteArray id =
            adminSql("insert into public.member_payments (association_id, member_id, invoice_id, "
                     "payment_number, status, gross_amount, payment_method) values ($1::uuid, "
                     "$2::uuid, $3::uuid, 'x', $4, $5::numeric, 'bank_transfer') returning id",
                     {a, who, invoiceId, status, amount})
                .value()
                .toUtf8();
        adminSql(
            "insert into public.payment_proofs (association_id, payment_id, invoice_id, "
            "member_id, storage_path, status) values ($1::uuid, $2::uuid, $3::uuid, "
            "$4::uuid, 'p', $5)",
            {a, id, invoiceId, who, status == QByteArray("rejected") ? "rejected" : "pending"});
    };
    // Owed are the 25 unpaid and the 15 whose proof was rejected, hence $40.00; the other 25
    // appears only in the subtitle as awaiting confirmation.
    invoice("Dues", "25", "unpaid");
    payment(invoice("Event levy", "15", "rejected"), "15", "rejected");
    payment(invoice("June dues", "25", "pending_confirmation"), "25", "pending_confirmation");
    ShellSession session;
    session.signIn(t.member);
    // The inner block ends the view's life before resetRoot takes down the scope it was built
    // under.
    core::ProviderScope::startRoot({});
    {
        int reports = 0;
        auto *cards = new member::SummaryCards([&] { ++reports; });
        View view(cards);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cards->valueText(1) == "AGM"; }, 8000));
        EXPECT_EQ(cards->valueText(2), "1");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !cards->valueText(3).isEmpty(); }, 8000));
        EXPECT_EQ(cards->valueText(3), "$40.00");
        QStringList subtitles;
        for (QLabel *l : cards->findChildren<QLabel *>("memberSummarySubtitle"))
            subtitles << l->text();
        EXPECT_TRUE(subtitles.contains("$25.00 awaiting confirmation"))
            << subtitles.join('|').toStdString();
        settle(1100); // a tick redraws with the countdown
        ASSERT_TRUE(view.waitFor("rsvpCountdown"));
        EXPECT_TRUE(view.text("rsvpCountdown").startsWith("1d "))
            << view.text("rsvpCountdown").toStdString();
        EXPECT_EQ(view.text("rsvpCountdownCaption"), "Closes in");
        ASSERT_TRUE(view.visible("rsvpCountdownBox"));
        EXPECT_EQ(reports, 1);
    }
    core::ProviderScope::resetRoot();
}

} // namespace
} // namespace kelmar::test
