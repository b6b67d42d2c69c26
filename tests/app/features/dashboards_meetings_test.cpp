// The dashboards' meeting cards: which meetings each list takes, in what order and how many, the
// start texts, the member's answers, and on the shared backend the secretary's tile actions with
// their success and failure texts.
#include "app/features/dashboards_fixture.h"
#include "app/features/page_view.h"
#include "support/test_meetings.h"

#include "core/providers/provider_scope.h"
#include "core/time/association_time.h"
#include "features/assoc_admin/widgets/recent_meetings.h"
#include "features/dashboards/meeting_cards.h"
#include "features/meetings/providers/meetings_providers.h"
#include "features/member/widgets/my_events.h"
#include "features/secretary/widgets/meeting_management.h"

#include <gtest/gtest.h>

namespace kelmar::test {
namespace {

using meetings::MeetingParticipant;
using meetings::MeetingRecord;
using meetings::MeetingStatus;
using meetings::RsvpStatus;

// Checks the meeting cards at two levels. The list tests feed hand-made records to the filtering
// and formatting functions and need no backend; their dates are offsets from one fixed moment, so
// the results do not depend on the day they run. The card tests create a tenant, sign in a
// session, start a fresh provider root and only then build the widget, since it loads its data
// through them. They wait for a named child to appear before reading texts, and read the database
// directly where the screen alone would not prove the outcome.
const QDateTime kNow(QDate(2026, 3, 10), QTime(8, 0));

// The title doubles as the id. The text is copied, so a temporary QByteArray built in the call is
// fine as an argument. Negative days lie before kNow.
MeetingRecord meeting(const char *title, MeetingStatus status, int daysFromNow,
                      QList<MeetingParticipant> participants = {}) {
    MeetingRecord m;
    m.id = QString::fromLatin1(title);
    m.title = QString::fromLatin1(title);
    m.status = status;
    m.startAt = kNow.addDays(daysFromNow);
    m.participants = std::move(participants);
    return m;
}

// Reduces records to titles, so one comparison covers the choice, the order and the count, and a
// failure prints readable names.
QStringList titlesOf(const QList<MeetingRecord> &list) {
    QStringList out;
    for (const MeetingRecord &m : list)
        out << m.title;
    return out;
}

TEST(DashboardMeetingLists, EachListsFilterOrderAndLimit) {
    QList<MeetingRecord> all;
    // done1 is one day old and done6 six days old, so the list runs from newest to oldest.
    for (int i = 1; i <= 6; ++i)
        all << meeting(QByteArray("done") + QByteArray::number(i), MeetingStatus::completed, -i);
    all << meeting("draftA", MeetingStatus::draft, 5) << meeting("draftB", MeetingStatus::draft, 6)
        << meeting("off", MeetingStatus::cancelled, 7);
    // The drafts and the cancelled meeting have later dates than the completed ones, so they would
    // show up if only the date counted. Of the six completed meetings the newest four remain.
    EXPECT_EQ(titlesOf(dashboards::recentMeetings(all)),
              QStringList({"done1", "done2", "done3", "done4"}));

    // Added from the earliest to the latest, the opposite of the expected order, so the result
    // shows that the function sorts.
    QList<MeetingRecord> coming;
    for (int i = 1; i <= 4; ++i)
        coming << meeting(QByteArray("up") + QByteArray::number(i), MeetingStatus::upcoming, i);
    coming << meeting("over", MeetingStatus::completed, 9)
           << meeting("off", MeetingStatus::cancelled, 10);
    // The completed and cancelled meetings at days 9 and 10 are the latest of all and are still
    // left out. Of up1 to up4 the three latest remain, so the nearest one, up1, is dropped.
    EXPECT_EQ(titlesOf(dashboards::managedMeetings(coming)), QStringList({"up4", "up3", "up2"}));
    EXPECT_TRUE(dashboards::managedMeetings({}).isEmpty());
}

TEST(DashboardMeetingLists, StartTextsAgainstTodayAndTomorrowOnTheAssociationsClock) {
    // London's clocks go forward on 29 March 2026; the days are the association's, whatever the
    // machine's zone.
    core::AssociationTime::setSettings({"Europe/London", "DD/MM/YYYY", "12h"});
    // Still winter time, so 10:00 UTC is also 10:00 in London. The starts are given in UTC as
    // well, which makes the shift visible: 09:00 UTC on the 28th would read 09:00 AM, but on the
    // 29th it reads 10:00 AM.
    const QDateTime now(QDate(2026, 3, 28), QTime(10, 0), Qt::UTC);
    const struct {
        QDateTime start;
        const char *shown;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 28), QTime(14, 5), Qt::UTC), "Today: 02:05 PM"},
        {QDateTime(QDate(2026, 3, 28), QTime(23, 30), Qt::UTC), "Today: 11:30 PM"},
        {QDateTime(QDate(2026, 3, 29), QTime(9, 0), Qt::UTC), "Tomorrow: 10:00 AM"},
        {QDateTime(QDate(2026, 4, 12), QTime(9, 0), Qt::UTC), "12/04/2026, 10:00 AM"},
        {QDateTime(QDate(2026, 3, 27), QTime(0, 0), Qt::UTC), "27/03/2026, 12:00 AM"},
    };
    // The rows cover late evening still being today, a later date written out in full, and
    // yesterday, which gets a plain date rather than a word. Midnight reads 12:00 AM, not 00:00.
    for (const auto &c : cases)
        EXPECT_EQ(dashboards::formatMeetingTime(c.start, now), QString::fromLatin1(c.shown))
            << c.shown;
    // The settings are shared by the whole process, so they are cleared for the tests that follow.
    // The checks above are EXPECTs, which do not return early, so this line is reached even when
    // one fails.
    core::AssociationTime::clear();
}

TEST(DashboardMeetingLists, TheMembersEventsWithTheirAnswers) {
    // Builds a list with the single participant "me", so assigning it to a meeting replaces the
    // earlier answer instead of adding a second one.
    auto invited = [](RsvpStatus s) {
        MeetingParticipant p;
        p.userId = QStringLiteral("me");
        p.rsvpStatus = s;
        return QList<MeetingParticipant>{p};
    };
    QList<MeetingRecord> all;
    // m0 to m8 fall on days -4 to 4, all with the answer going until the next lines change three
    // of them.
    for (int i = 0; i < 9; ++i)
        all << meeting(QByteArray("m") + QByteArray::number(i), MeetingStatus::completed, i - 4,
                       invited(RsvpStatus::going));
    all[1].participants = invited(RsvpStatus::maybe);
    all[2].participants = invited(RsvpStatus::notAttending);
    all[3].participants = invited(RsvpStatus::pending);
    // At day -10 this would come first if meetings without an invitation were let in.
    all << meeting("notMine", MeetingStatus::upcoming, -10);
    const QList<dashboards::MemberEventItem> items = dashboards::memberEvents(all, "me");
    // Nine meetings qualify and seven are kept, m0 to m6; the two latest fall away.
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items[0].title, "m0"); // past ones too, earliest first
    // The expected text comes from the same formatter, so the check holds under whatever date
    // format is in force.
    EXPECT_EQ(items[0].dateLabel, core::AssociationTime::date(kNow.addDays(-4)));
    // Each answer named as My RSVPs names it.
    EXPECT_EQ(items[0].statusLabel, "Going");
    EXPECT_EQ(items[1].statusLabel, "Maybe");
    EXPECT_EQ(items[1].color, QColor("#F59E0B"));
    EXPECT_EQ(items[2].statusLabel, "Not attending");
    EXPECT_EQ(items[2].color, QColor("#EF4444"));
    EXPECT_EQ(items[3].statusLabel, "Not Responded");
    EXPECT_EQ(items[6].title, "m6");
    EXPECT_TRUE(dashboards::memberEvents(all, "").isEmpty());
    // A user no meeting invites gets an empty list, not the meetings of others.
    EXPECT_TRUE(dashboards::memberEvents(all, "nobody").isEmpty());
}

// The pill wording is not the status name throughout: a draft reads "Planning" and a live meeting
// reads "Scheduled".
TEST(DashboardMeetingLists, StatusPills) {
    const struct {
        MeetingStatus status;
        const char *label, *color;
    } cases[] = {{MeetingStatus::draft, "Planning", "#F59E0B"},
                 {MeetingStatus::upcoming, "Upcoming", "#7C3AED"},
                 {MeetingStatus::live, "Scheduled", "#10B981"},
                 {MeetingStatus::completed, "Completed", "#6B7280"},
                 {MeetingStatus::cancelled, "Cancelled", "#EF4444"}};
    for (const auto &c : cases) {
        const auto [label, color] = secretary::meetingStatusPill(c.status);
        EXPECT_EQ(label, QString::fromLatin1(c.label));
        EXPECT_EQ(color, QColor(QLatin1String(c.color)));
    }
}

// Gives a test its own provider root and resets it on leaving the scope, even after a failed
// ASSERT. Declare it after the session and before the View: locals are destroyed in reverse, so
// the view goes first, then the providers, then the session.
struct FreshProviders {
    FreshProviders() { core::ProviderScope::startRoot({}); }
    ~FreshProviders() { core::ProviderScope::resetRoot(); }
};

TEST(DashboardMeetingCards, ListsReportOnceAndShowTheirEmptyTexts) {
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.member);
    FreshProviders providers;
    // Captured by reference in the callback, so it is declared before the view and outlives it.
    int reports = 0;
    auto *events = new member::MyEvents([&] { ++reports; });
    View view(events);
    ASSERT_TRUE(view.waitFor("meetingsEmpty"));
    EXPECT_EQ(view.text("meetingsEmpty"), "No events concern you yet.");
    // One report is expected even though there was nothing to list: an empty result counts as
    // loaded too.
    EXPECT_EQ(reports, 1);
}

TEST(DashboardMeetingCards, SecretaryTilesRemindAndCancelWithTheirTexts) {
    const TestTenant t = createTenant();
    const QString upcoming =
        createMeeting(t.associationId, "upcoming", "3 days", "2 hours", "Budget");
    inviteToMeeting(t.associationId, upcoming, t.member.id);
    // A completed meeting in the same association, there to show that the card leaves it out: just
    // one tile is expected below.
    createMeeting(t.associationId, "completed", "-3 days", "2 hours", "Past");
    ShellSession session;
    session.signIn(t.secretary);
    FreshProviders providers;
    int reports = 0;
    auto *card = new secretary::MeetingManagement([&] { ++reports; });
    View view(card);
    ASSERT_TRUE(view.waitFor("meetingTile"));
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(card->findChildren<secretary::MeetingTile *>().size(), 1);
    // Only the ending is compared, as the start of the text is not fixed here. The single
    // invitation above gives the singular "participant".
    EXPECT_TRUE(view.text("meetingTileDetail").endsWith(" • 1 participant"));
    EXPECT_EQ(view.text("meetingTileStatus"), "Upcoming");
    EXPECT_NE(view.visible("scheduleMeeting"), nullptr);

    auto *tile = card->findChild<secretary::MeetingTile *>();
    // Calls the tile's action directly rather than through a button, so this checks the action and
    // its message, not the button's wiring.
    tile->remind();
    ASSERT_TRUE(view.waitFor("meetingActionSnack"));
    EXPECT_EQ(view.text("meetingActionSnack"), "Reminder sent for Budget");

    // Keeping the meeting changes nothing; confirming cancels it and the list empties. (The
    // reminder's refresh rebuilt the tiles.)
    settle(100);
    // Looked up again because the old pointer may refer to a tile the refresh has deleted.
    tile = card->findChild<secretary::MeetingTile *>();
    tile->cancel();
    ASSERT_TRUE(view.waitFor("keepMeetingButton"));
    view.click("keepMeetingButton");
    // Leaves time for a wrongly sent cancellation to reach the backend before the status is read.
    settle(100);
    // Read from the database, since an unchanged screen would not prove that nothing was sent.
    EXPECT_EQ(
        adminSql("select status from public.meetings where id = $1::uuid", {upcoming.toUtf8()})
            .value(),
        "upcoming");
    tile = card->findChild<secretary::MeetingTile *>();
    tile->cancel();
    ASSERT_TRUE(view.waitFor("confirmCancelButton"));
    view.click("confirmCancelButton");
    // The click returns before the request is done, so the status is polled for up to five
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return adminSql("select status from public.meetings where id = $1::uuid",
                            {upcoming.toUtf8()})
                       .value() == "cancelled";
        },
        5000));
    // With the one upcoming meeting cancelled and the other completed, nothing is left for the
    // card to manage.
    ASSERT_TRUE(view.waitFor("meetingsEmpty"));

    // A tile of a meeting the backend refuses to move shows the failure.
    MeetingRecord gone;
    gone.id = QStringLiteral("00000000-0000-4000-8000-000000000000");
    gone.title = QStringLiteral("Ghost");
    // Built by hand with the card as parent, because the list has no tile for a meeting that is
    // not in the database.
    auto *ghost = new secretary::MeetingTile(gone, card);
    ghost->cancel();
    ASSERT_TRUE(view.waitFor("confirmCancelButton"));
    view.click("confirmCancelButton");
    ASSERT_TRUE(view.waitFor("meetingActionErrorSnack"));
    // Only the fixed opening is compared; the reason after it may vary.
    EXPECT_TRUE(view.text("meetingActionErrorSnack").startsWith("Unable to cancel meeting: "));
}

TEST(DashboardMeetingCards, SecretaryTileSaysWhenAReminderFails) {
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.secretary);
    FreshProviders providers;
    // An empty callback is passed, as this test does not look at load reports.
    auto *card = new secretary::MeetingManagement({});
    View view(card);
    ASSERT_TRUE(view.waitFor("meetingsEmpty"));
    // The backend refuses a reminder for a meeting id it cannot read.
    MeetingRecord broken;
    broken.id = QStringLiteral("not-a-meeting");
    broken.title = QStringLiteral("Broken");
    // The tenant has no meetings, so the card offers no tile of its own; this one is added to it
    // by hand.
    auto *tile = new secretary::MeetingTile(broken, card);
    tile->remind();
    ASSERT_TRUE(view.waitFor("meetingActionErrorSnack"));
    EXPECT_TRUE(view.text("meetingActionErrorSnack").startsWith("Unable to send reminder: "));
    // The success message must not appear beside the error.
    EXPECT_EQ(view.visible("meetingActionSnack"), nullptr);
    // A refused reminder must leave no activity entry either. The count is limited to this
    // tenant's association, so rows from other tests do not matter, and it comes back as text,
    // hence the comparison with "0".
    EXPECT_EQ(adminSql("select count(*) from public.activity_logs where association_id = "
                       "$1::uuid and description like '%Broken%'",
                       {t.associationId.toUtf8()})
                  .value(),
              "0");
}

TEST(DashboardMeetingCards, NarrowSecretaryCardPutsScheduleUnderTheList) {
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.secretary);
    FreshProviders providers;
    auto *card = new secretary::MeetingManagement({});
    View view(card, 700);
    ASSERT_TRUE(view.waitFor("meetingsEmpty"));
    QWidget *schedule = view.visible("scheduleMeeting");
    ASSERT_NE(schedule, nullptr);
    // Both positions are mapped to the card, since the two widgets may have different parents and
    // their own y values would not be comparable. A larger y is lower on the screen.
    EXPECT_GT(schedule->mapTo(card, QPoint()).y(),
              view.visible("meetingsEmpty")->mapTo(card, QPoint()).y());
}

} // namespace
} // namespace kelmar::test
