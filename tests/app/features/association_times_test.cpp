// Times shown and entered on the association's clock and in its formats: the formatter's table,
// and an association in Pacific/Auckland (far from the machine's zone and from UTC) with its
// date and time formats, whose meeting and live meeting entered at 03:00 are listed at 03:00 on
// every page that shows them and in the notice that names the time.
#include "meetings_fixture.h"
#include "page_view.h"
#include "support/scoped_time_zone.h"

#include "core/backend/backend_client.h"
#include "core/platform/manual_clock.h"
#include "core/providers/provider_scope.h"
#include "core/time/association_time.h"
#include "core/widgets/timezone_bottom_sheet_field.h"
#include "features/automation/widgets/automation_presentation.h"
#include "features/documents/models/document_rules.h"
#include "features/expenses/widgets/governance_widgets.h"
#include "features/finance/pages/finance_pages.h"
#include "features/finance/services/finance_receipt_service.h"
#include "features/finance/utils/finance_formatters.h"
#include "features/live_meetings/pages/schedule_live_meeting_page.h"
#include "features/live_meetings/providers/live_meetings_provider.h"
#include "features/live_meetings/services/live_meeting_access_service.h"
#include "features/live_meetings/services/live_meeting_service.h"
#include "features/live_meetings/widgets/live_meetings_widgets.h"
#include "features/meetings/pages/meetings_page_parts.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/meetings/providers/meetings_providers.h"
#include "features/support/models/support_models.h"
#include "features/voting/models/vote_draft.h"
#include "features/voting/models/voting_models.h"
#include "features/voting/widgets/vote_builder_controls.h"
#include "features/voting/widgets/vote_card.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace kelmar;
using namespace kelmar::meetingstest;
using core::AssociationTime;
using core::AssociationTimeSettings;
using kelmar::test::View;

namespace {

// The machine's zone for one test (neither UTC nor the association's); the association's
// settings are forgotten after it.
struct MachineZone {
    // Destroyed only after the destructor's body has run, so the settings are cleared while the
    // chosen zone is still in place.
    test::ScopedTimeZone zone;
    explicit MachineZone(const char *id)
        : zone(id) {}
    // The settings are static and would reach the next test. Clearing them here also covers a test
    // that a failed `ASSERT` leaves early.
    ~MachineZone() { AssociationTime::clear(); }
};

// A tenant whose association keeps Pacific/Auckland, day-first dates and 24 hours, and its
// secretary signed in (kept for the process: pages' loads may outlive the test).
struct AucklandTenant {
    TestTenant tenant = createTenant();
    SignedIn *secretary = nullptr;
    AucklandTenant() {
        sql("update public.associations set timezone = 'Pacific/Auckland', date_format = "
            "'DD/MM/YYYY', time_format = '24h' where id = $1",
            {u8(tenant.associationId)});
        // Holding each session by `unique_ptr` keeps `secretary` valid when the vector grows,
        // since only the pointers move.
        static std::vector<std::unique_ptr<SignedIn>> sessions;
        sessions.push_back(std::make_unique<SignedIn>(tenant.secretary));
        secretary = sessions.back().get();
        // Leaves nothing in memory, so a test sees Auckland's settings only after a load of its
        // own.
        AssociationTime::clear();
    }
};

QString labelsText(const QWidget *root) {
    QStringList texts;
    // Takes labels that would show if their window did, so those inside hidden parts are left out
    // whether or not the window is on screen.
    for (const QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisibleTo(root->window()))
            texts << l->text();
    return texts.join(QLatin1Char('\n'));
}

// The rule runner's notice of a meeting reminder for the association, as the job would send it.
QString reminderNotice(const QString &associationId) {
    // Builds the rule as a record from JSON without storing it; columns not named stay null.
    // 100000 hours are more than eleven years, so a meeting in January 2027 falls within the
    // reminder's reach.
    return sql("with r as (select jsonb_populate_record(null::public.automation_rules, "
               "jsonb_build_object('association_id', $1::uuid, 'rule_code', 'meeting_reminder', "
               "'config', jsonb_build_object('hours_before_start', 100000))) as rule) "
               "select a.message from r, kelmar.automation_alerts(r.rule, now()) a limit 1",
               {u8(associationId)});
}

} // namespace

TEST(AssociationTime, WritesTheAssociationsClockInItsFormats) {
    MachineZone machine("America/Sao_Paulo");
    // 14:00 UTC on 14 January 2027: 03:00 on the 15th in Auckland (daylight time, +13 h),
    // 06:00 on the 14th in Los Angeles.
    const QDateTime moment(QDate(2027, 1, 14), QTime(14, 0), Qt::UTC);
    // Each row is the same moment under other settings. A time format that is not known, as in the
    // last row, is written in 24 hours: 14:00 UTC as `14:00`.
    const struct {
        AssociationTimeSettings settings;
        const char *date, *time, *dateTime;
    } cases[] = {
        {{"Pacific/Auckland", "DD/MM/YYYY", "24h"}, "15/01/2027", "03:00", "15/01/2027 03:00"},
        {{"Pacific/Auckland", "MM/DD/YYYY", "12h"},
         "01/15/2027",
         "03:00 AM",
         "01/15/2027 03:00 AM"},
        {{"America/Los_Angeles", "YYYY/MM/DD", "12h"},
         "2027/01/14",
         "06:00 AM",
         "2027/01/14 06:00 AM"},
        {{"UTC", "", "unknown"}, "14/01/2027", "14:00", "14/01/2027 14:00"},
    };
    for (const auto &c : cases) {
        AssociationTime::setSettings(c.settings);
        SCOPED_TRACE(c.dateTime);
        EXPECT_EQ(AssociationTime::date(moment), c.date);
        EXPECT_EQ(AssociationTime::time(moment), c.time);
        EXPECT_EQ(AssociationTime::dateTime(moment), c.dateTime);
        // a reading entered on the association's clock is the moment it was read from
        EXPECT_EQ(AssociationTime::momentOf(AssociationTime::shownDateTime(moment)), moment);
    }
    // the same moment in a record's own zone, in the association's formats
    AssociationTime::setSettings({"Pacific/Auckland", "DD/MM/YYYY", "24h"});
    // New York is 5 hours behind UTC in January, so 14:00 becomes 09:00. The zone argument
    // replaces only the zone; day-first and 24 hours still come from the settings.
    EXPECT_EQ(AssociationTime::dateTime(moment, "America/New_York"), "14/01/2027 09:00");
    EXPECT_EQ(AssociationTime::dateTime(QDateTime()), QString());
    AssociationTime::clear();
    EXPECT_EQ(AssociationTime::settings(), AssociationTimeSettings{});
}

TEST(AssociationTime, EveryShownTimeIsThePacificClockInItsFormatsOnEveryMachine) {
    // Harbourview keeps Pacific time, month-first dates and 12 hours. The AGM's vote starts at
    // 19:26:03.971 UTC on 10 January 2027: 11:26 there; a payment at 03:00 UTC on the 10th is
    // still the 9th there (the 10th in Tokyo).
    const QDateTime vote(QDate(2027, 1, 10), QTime(19, 26, 3, 971), Qt::UTC);
    const QDateTime late(QDate(2027, 1, 10), QTime(3, 0), Qt::UTC);
    using Shown = std::function<QString()>;
    // The texts are made by functions, not stored, because each must be written anew under the
    // machine zone and settings that the loop below sets.
    const struct {
        const char *what;
        Shown shown;
        const char *text;
    } cases[] = {
        {"vote detail", [&] { return voting::plainDateTimeText(vote); }, "01/10/2027 11:26 AM"},
        {"automation run", [&] { return automation::formatDateTime(vote); }, "Jan 10, 11:26 AM"},
        {"receipt", [&] { return finance::FinanceReceiptService::_timeText(late); },
         "01/09/2027 07:00 PM"},
        {"support message",
         [] {
             return support::formatSupportTime(
                 support::parseSupportTime("2026-12-27 22:26:00.000Z"));
         },
         "12/27/2026 02:26 PM"},
        {"expense date", [&] { return expenses::_date(late); }, "01/09/2027"},
        {"expense time", [&] { return expenses::_dateTime(late); }, "01/09/2027 07:00 PM"},
        {"document",
         [] {
             // PostgreSQL's form of the moment, with a space, microseconds and a `+00` offset.
             // 03:00 UTC is 19:00 the day before in Pacific time, hence 9 January.
             return documents::document_rules::formatDate(
                 "2027-01-10 03:00:00.123456+00", QDateTime(QDate(2027, 3, 1), QTime(), Qt::UTC));
         },
         "Jan 9, 2027"},
        {"document typed",
         [] {
             return documents::document_rules::formatTypedDate(
                 "2027-01-10T03:00:00Z", QDateTime(QDate(2027, 3, 1), QTime(), Qt::UTC));
         },
         "01/09/2027"},
        {"invoice timer day", [&] { return finance::financeDayText(late); }, "01/09/2027"},
        {"meeting in its own zone", [&] { return meetings::parts::zonedDateTime(vote, "UTC"); },
         "01/10/2027 07:26 PM (UTC (Coordinated Universal Time))"},
        {"meeting in the association's zone",
         [&] { return meetings::parts::zonedDateTime(vote, "America/Los_Angeles"); },
         "01/10/2027 11:26 AM (Pacific Time (PT))"},
    };
    // At 03:00 UTC on the 10th both machine zones are already on the 10th, so a text that used the
    // machine's clock would show the wrong day.
    for (const char *machineZone : {"UTC", "Asia/Tokyo"}) {
        MachineZone machine(machineZone);
        // Set inside the loop, because `machine` clears the settings at the end of each turn.
        AssociationTime::setSettings({"America/Los_Angeles", "MM/DD/YYYY", "12h"});
        for (const auto &c : cases)
            EXPECT_EQ(c.shown(), c.text) << machineZone << ": " << c.what;
        // the vote card's schedule
        voting::VoteRecord record;
        record.startAt = vote;
        // Two days of 24 hours; no clock change lies between, so the end reads 11:26 too.
        record.endAt = vote.addDays(2);
        voting::VoteCard card(record);
        EXPECT_EQ(card.findChild<QLabel *>("voteCardSchedule")->text(),
                  "Sun, Jan 10 \u2022 11:26 AM - Tue, Jan 12 \u2022 11:26 AM")
            << machineZone;
        // the vote builder opens on the association's zone and clock, to the minute
        auto clock = std::make_unique<platform::ManualClock>(vote);
        // The clock is swapped for the whole process, so the draft is built between the two swaps
        // and the old clock goes back before anything else runs.
        auto previous = platform::replaceClock(std::move(clock));
        const voting::VoteDraft draft;
        platform::replaceClock(std::move(previous));
        EXPECT_EQ(draft.timezone, "America/Los_Angeles");
        // Two hours after the clock's 11:26 in Pacific time, with its 3.971 seconds dropped.
        EXPECT_EQ(draft.startAt, (zones::WallClockReading{2027, 1, 10, 13, 26}));
        EXPECT_EQ(voting::_DateTimeSelector::valueText(draft.startAt), "01/10/2027 01:26 PM");
    }
}

TEST(AssociationTime, AMeetingEnteredAtThreeIsListedAndNotifiedAtThree) {
    MachineZone machine("America/Sao_Paulo");
    const AucklandTenant auckland;
    const TestTenant &t = auckland.tenant;
    SignedIn &secretary = *auckland.secretary;
    // Loaded before the wizard is built, because the form takes its zone and formats from these
    // settings.
    await(AssociationTime::ensureLoaded(secretary.client.client.get()));
    EXPECT_EQ(AssociationTime::settings(),
              (AssociationTimeSettings{"Pacific/Auckland", "DD/MM/YYYY", "24h"}));

    // The pages get a service that works through the secretary's client. The notifications and
    // activity objects are passed by address; the static session list keeps them alive.
    core::ProviderScope::startRoot({meetings::meetingsServiceProvider.overrideWithValue(
        std::make_shared<meetings::MeetingsService>(
            secretary.client.client.get(), &secretary.notifications, &secretary.activity))});
    const QString title = QStringLiteral("Dawn patrol");
    {
        auto *wizard =
            new meetings::CreateMeetingPage(meetings::MeetingsRole::secretary, false, std::nullopt);
        View view(wizard);
        // the form defaults to the association's zone and writes its formats
        EXPECT_EQ(wizard->findChild<TimezoneBottomSheetField *>("meetingZoneField")->value(),
                  "Pacific/Auckland");
        auto *start = wizard->findChild<QDateTimeEdit *>("meetingStartField");
        EXPECT_EQ(start->displayFormat(), "dd/MM/yyyy HH:mm");
        wizard->findChild<QLineEdit *>("meetingTitleField")->setText(title);
        ASSERT_TRUE(wizard->next());
        // The field takes a reading of the chosen zone's clock, not a moment: the UTC tag only
        // carries 03:00 unchanged, free of the machine's own clock. The row read back below shows
        // 14:00 UTC for it.
        start->setDateTime(QDateTime(QDate(2027, 1, 15), QTime(3, 0), Qt::UTC));
        wizard->findChild<QDateTimeEdit *>("meetingEndField")
            ->setDateTime(QDateTime(QDate(2027, 1, 15), QTime(5, 0), Qt::UTC));
        // A step that refuses to go on ends the test here instead of looping for ever.
        while (wizard->step() < meetings::CreateMeetingPage::review)
            ASSERT_TRUE(wizard->next());
        // The closing `\n` makes sure that nothing follows the zone on that line.
        EXPECT_TRUE(
            labelsText(wizard).contains("Starts: 15/01/2027 03:00 (New Zealand Time (NZT))\n"))
            << labelsText(wizard).toStdString();
        ASSERT_TRUE(view.waitFor("wizardPublish"));
        view.click("wizardPublish");
        // Publishing goes on after the click, so the test waits for the participants to be stored
        // before it looks for the meeting.
        ASSERT_TRUE(waitForParticipants(t.associationId, 4));
    }
    // The association was made for this test, so this is its one meeting.
    const QString id =
        sql("select id from public.meetings where association_id = $1", {u8(t.associationId)});
    // 03:00 in Auckland less 13 hours is 14:00 UTC on the day before. The zone is named in the
    // query, so the result does not depend on the database session's own zone.
    EXPECT_EQ(sql("select to_char(start_at at time zone 'UTC', 'YYYY-MM-DD HH24:MI') from "
                  "public.meetings where id = $1",
                  {u8(id)}),
              "2027-01-14 14:00");

    // the hub's card and the details page
    {
        auto *hub = new meetings::MeetingsHubPage(meetings::MeetingsRole::secretary,
                                                  meetings::MeetingsTab::upcoming);
        View view(hub);
        ASSERT_TRUE(view.waitFor("meetingCardDetails"));
        EXPECT_TRUE(view.text("meetingCardDetails").startsWith("15/01/2027 03:00"))
            << view.text("meetingCardDetails").toStdString();
    }
    {
        auto *details = new meetings::MeetingDetailsPage(meetings::MeetingsRole::secretary, id);
        View view(details);
        await(details->reload());
        // Waits for the title first, so that a failure of the next check is about the time and not
        // about a page still filling in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return labelsText(details).contains(title); }, 10000));
        EXPECT_TRUE(
            labelsText(details).contains("Starts: 15/01/2027 03:00 (New Zealand Time (NZT))"))
            << labelsText(details).toStdString();
    }
    core::ProviderScope::resetRoot();

    // the reminder's notice, in the association's formats as they are set
    EXPECT_EQ(reminderNotice(t.associationId), title + " starts at 15/01/2027 03:00.");
    // The notice is written by the database, so changing the row is enough; the settings held in
    // this process play no part.
    sql("update public.associations set date_format = 'MM/DD/YYYY', time_format = '12h' "
        "where id = $1",
        {u8(t.associationId)});
    EXPECT_EQ(reminderNotice(t.associationId), title + " starts at 01/15/2027 03:00 AM.");
}

TEST(AssociationTime, ALiveMeetingEnteredAtThreeIsListedAtThree) {
    MachineZone machine("America/Sao_Paulo");
    const AucklandTenant auckland;
    SignedIn &secretary = *auckland.secretary;
    // Needed only while the page below is in use; it is set back to null right after the block,
    // and the service used later has its own pointer to the client.
    core::BackendClient::setInstance(secretary.client.client.get());
    auto access =
        std::make_shared<live_meetings::LiveMeetingAccessService>(secretary.client.client.get());
    auto service = std::make_shared<live_meetings::LiveMeetingService>(
        access, secretary.client.client.get(), &secretary.notifications, &secretary.activity);
    core::ProviderScope::startRoot(
        {live_meetings::liveMeetingServiceProvider.overrideWithValue(service),
         meetings::meetingsServiceProvider.overrideWithValue(
             std::make_shared<meetings::MeetingsService>(
                 secretary.client.client.get(), &secretary.notifications, &secretary.activity))});
    {
        // the form reads the association's settings and opens on its zone
        auto *page = new live_meetings::ScheduleLiveMeetingPage(std::nullopt);
        View view(page);
        // `AucklandTenant` cleared the settings, so the zone checked next is there only once the
        // page has read them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 15000));
        EXPECT_EQ(page->form().timeZoneText, "Pacific/Auckland");
        // named as the meeting wizard names it
        ASSERT_TRUE(view.waitFor("timeZoneField"));
        EXPECT_EQ(page->findChild<QWidget *>("timeZoneField")
                      ->findChild<QLabel *>("timezoneFieldLabel")
                      ->text(),
                  "New Zealand Time (NZT)");
        // The day is the association's, one hour from now. At 11:30 UTC on 14 January, for
        // example, 12:30 UTC is already 01:30 on the 15th in Auckland.
        EXPECT_EQ(page->form().date,
                  AssociationTime::day(QDateTime::currentDateTimeUtc().addSecs(3600)));
    }
    core::BackendClient::setInstance(nullptr);

    // `openedAt` is given only the moment; the zone comes from the settings the page has loaded,
    // which are still in memory.
    live_meetings::ScheduleLiveMeetingForm form =
        live_meetings::ScheduleLiveMeetingForm::openedAt(QDateTime::currentDateTimeUtc());
    form.title = QStringLiteral("Night briefing");
    form.date = QDate(2027, 1, 15);
    form.startTime = QTime(3, 0);
    const live_meetings::LiveMeetingDraft draft = form.draft();
    EXPECT_EQ(draft.timeZoneId, "Pacific/Auckland");
    const QString id = await(service->createLiveMeeting(draft));
    EXPECT_EQ(sql("select to_char(scheduled_start at time zone 'UTC', 'YYYY-MM-DD HH24:MI') "
                  "from public.live_meetings where id = $1",
                  {u8(id)}),
              "2027-01-14 14:00");
    const live_meetings::LiveMeetingRecord read = await(service->fetchMeeting(id));
    EXPECT_EQ(live_meetings::summaryStartText(read.scheduledStart), "15/01/2027 03:00");
    core::ProviderScope::resetRoot();

    // what the user loaded ends with their session
    ASSERT_EQ(AssociationTime::zoneId(), "Pacific/Auckland");
    // Nothing here calls `clear()`; signing out alone has to empty the settings, and the check
    // above shows they were filled.
    await(secretary.client->auth().signOut());
    EXPECT_EQ(AssociationTime::settings(), AssociationTimeSettings{});
}

TEST(AssociationTime, AReadUnderWayAtSignOutIsNotTakenForTheNextAccount) {
    MachineZone machine("Asia/Tokyo");
    const AucklandTenant auckland;
    const TestTenant pacific = createTenant();
    sql("update public.associations set timezone = 'America/Los_Angeles', date_format = "
        "'MM/DD/YYYY', time_format = '12h' where id = $1",
        {u8(pacific.associationId)});
    // one window: the Auckland member signs out while the read of their settings is under way,
    // and a member of the Pacific association signs in
    TestClient window;
    await(window->auth().signInWithPassword(auckland.tenant.member.email,
                                            auckland.tenant.member.password));
    // Empties what the sign-in may have loaded, so that the next line starts a real read.
    AssociationTime::clear();
    // A QCoro task starts running when it is created, so the read is already under way, still
    // unawaited, when the sign-out begins.
    QCoro::Task<> stale = AssociationTime::ensureLoaded(window.client.get());
    QCoro::Task<> out = window->auth().signOut();
    await(std::move(out));
    await(window->auth().signInWithPassword(pacific.member.email, pacific.member.password));
    // Awaited after the second sign-in, so the old read has surely ended, whenever it did so,
    // before the settings are checked.
    await(std::move(stale));
    // Any other zone will do here, as the new account's settings may or may not be loaded yet.
    EXPECT_NE(AssociationTime::zoneId(), "Pacific/Auckland");
    // The old read must not stand in the way of a new one: this load has to bring the second
    // account's settings.
    await(AssociationTime::ensureLoaded(window.client.get()));
    EXPECT_EQ(AssociationTime::settings(),
              (AssociationTimeSettings{"America/Los_Angeles", "MM/DD/YYYY", "12h"}));
}
