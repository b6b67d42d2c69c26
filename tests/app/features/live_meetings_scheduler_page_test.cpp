// The scheduler page against the shared backend, on a tenant of the test's own: who may open the
// form, whom it offers as co-hosts, and the meeting an untouched form creates.
#include "app/backend/client_fixture.h"
#include "page_view.h"
#include "support/test_meetings.h"
#include "support/test_tenants.h"

#include "core/providers/provider_scope.h"
#include "core/services/activity_log_service.h"
#include "core/services/notification_service.h"
#include "features/billing/widgets/billing_error_state.h"
#include "features/live_meetings/pages/schedule_live_meeting_page.h"
#include "features/live_meetings/providers/live_meetings_provider.h"
#include "features/live_meetings/services/live_meeting_access_service.h"
#include "features/live_meetings/services/live_meeting_service.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/meetings/providers/meetings_providers.h"
#include "features/meetings/services/meetings_service.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

using namespace kelmar;
using namespace kelmar::clienttest;
using namespace kelmar::live_meetings;
using kelmar::test::View;

namespace {

// The root scope's meeting service over a client signed in as `who`.
struct SchedulerSeat {
    // Declared first because the members below keep raw pointers into it. Members are built in
    // declaration order and destroyed in reverse, so the backend client outlives the services that
    // use it.
    TestClient client;
    NotificationService notifications{client.client.get()};
    ActivityLogService activity{client.client.get()};
    std::shared_ptr<LiveMeetingService> service;

    explicit SchedulerSeat(const TestMember &who) {
        // The sign-in is awaited before the services are built and the root scope is replaced, so
        // a page opened on this seat already acts as `who`.
        await(client->auth().signInWithPassword(who.email, who.password));
        auto access = std::make_shared<LiveMeetingAccessService>(client.client.get());
        service = std::make_shared<LiveMeetingService>(access, client.client.get(), &notifications,
                                                       &activity);
        // The page constructors take no service, so a seat must exist before its page is made.
        // Each test also declares the seat before its View, which means the view is torn down
        // first, while these overrides are still in place.
        core::ProviderScope::startRoot({liveMeetingServiceProvider.overrideWithValue(service),
                                        meetings::meetingsServiceProvider.overrideWithValue(
                                            std::make_shared<meetings::MeetingsService>(
                                                client.client.get(), &notifications, &activity))});
    }
    // A destructor's body runs before the members are destroyed, so the root scope is restarted
    // without the overrides while the client and the notification service they point to still
    // exist.
    ~SchedulerSeat() { core::ProviderScope::startRoot({}); }
};

// Pushes the scheduler above the view's first page and waits for its form.
void openForm(View &view) {
    // The ASSERT macros below return from this function only. A caller has to wrap the call in
    // ASSERT_NO_FATAL_FAILURE, or the test would carry on without a form.
    auto *page = new ScheduleLiveMeetingPage(std::nullopt);
    view.navigator->push(page);
    // Loading ends on success and on refusal alike, so the error text is checked next. A failed
    // load then reports its own message instead of a missing title field.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 15000));
    ASSERT_TRUE(page->errorMessage().isEmpty()) << page->errorMessage().toStdString();
    ASSERT_TRUE(view.waitFor("titleField"));
}

} // namespace

// A closed navigator hands its routes' results over on the event loop: let them arrive before
// the next test, so that no waiting route outlives its screen.
struct ScreenTest : ::testing::Test {
    // TearDown runs after the test body has returned, when its view and seat are already
    // destroyed. A wait of zero milliseconds still processes the events that are pending.
    void TearDown() override { QTest::qWait(0); }
};
struct LiveSchedulerPage : ScreenTest {};

TEST_F(LiveSchedulerPage, OnlyHostsGetTheForm) {
    const TestTenant t = createTenant();
    SchedulerSeat member(t.member);
    auto *page = new ScheduleLiveMeetingPage(std::nullopt);
    View view(page);
    // The page stops loading for a refused user too. The refusal shows as an error state in place
    // of the form, which is why the submit button must be absent and not merely disabled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 15000));
    EXPECT_EQ(page->errorMessage(), "Only leadership users can schedule live meetings in Kelmar.");
    EXPECT_NE(view.navigator->findChild<BillingErrorState *>(), nullptr);
    EXPECT_EQ(view.visible("submitButton"), nullptr);
}

TEST_F(LiveSchedulerPage, UntouchedFormCreatesTheDefaultMeetingAndPops) {
    const TestTenant t = createTenant();
    SchedulerSeat secretary(t.secretary);
    // An empty widget serves as the first page, with the scheduler pushed above it. canPop() is
    // therefore true while the form is open and false once it has closed itself, and the tests use
    // that as their signal.
    View view(new QWidget);
    ASSERT_NO_FATAL_FAILURE(openForm(view));
    ASSERT_TRUE(view.waitFor("cohostsBlock"));
    QStringList cohosts;
    // Each co-host row carries its user's id in a dynamic property, so the candidates are compared
    // by id and not by the label shown.
    for (auto *row : view.allVisible<QCheckBox>("choiceRow"))
        cohosts << row->property("id").toString();
    // leadership roles are candidates; a plain member never is
    EXPECT_TRUE(cohosts.contains(t.admin.id));
    EXPECT_TRUE(cohosts.contains(t.treasurer.id));
    EXPECT_FALSE(cohosts.contains(t.member.id));

    // The first click sends an empty title. The form must name the error and stay open, which
    // canPop() still being true shows.
    view.click("submitButton");
    ASSERT_TRUE(view.waitFor("titleError"));
    EXPECT_EQ(view.text("titleError"), "Title is required.");
    EXPECT_TRUE(view.navigator->canPop());

    // The backend is shared, so the title carries the first eight characters of the tenant's id,
    // and the query below filters on both the association and the title.
    const QString title = QStringLiteral("Briefing %1").arg(t.associationId.left(8));
    view.visible<QLineEdit>("titleField")->setText(title);
    view.click("submitButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.navigator->canPop(); }, 15000));
    // The columns are joined into one string so that one comparison covers all the defaults. In
    // SQL, joining with a null gives null, so a missing value in any column spoils the whole
    // result. That is also why the link is tested with "is null" and not joined directly.
    const SqlResult row =
        adminSql("select expected_duration_minutes || ' ' || waiting_room_enabled || ' ' || "
                 "chat_enabled || ' ' || watch_only_mode || ' ' || participant_policy || ' ' || "
                 "max_participants || ' ' || timezone || ' ' || (linked_meeting_id is null) "
                 "from public.live_meetings where association_id = $1 and title = $2",
                 {t.associationId.toUtf8(), title.toUtf8()});
    ASSERT_TRUE(row.ok) << row.error.toStdString();
    EXPECT_EQ(row.value(), "60 true true false all_members 100 UTC true");
}

TEST_F(LiveSchedulerPage, ValuesPastTheStoredLimitsAreToldInTheFormAndNothingIsSent) {
    const TestTenant t = createTenant();
    SchedulerSeat secretary(t.secretary);
    View view(new QWidget);
    ASSERT_NO_FATAL_FAILURE(openForm(view));
    const QString title = QStringLiteral("L%1").arg(t.associationId.left(8));
    // The title is "L" plus eight characters plus 200, which makes 209 against a limit of 200.
    // Duration and participant limit each exceed theirs by exactly one.
    view.visible<QLineEdit>("titleField")->setText(title + QString(200, QLatin1Char('x')));
    view.visible<QLineEdit>("durationField")->setText("1441");
    view.visible<QLineEdit>("limitField")->setText("100001");
    view.click("submitButton");
    // Only the limit's error is waited for. The other two are read straight after it, so one
    // submission has to report all three fields together and not stop at the first.
    ASSERT_TRUE(view.waitFor("limitError"));
    EXPECT_EQ(view.text("titleError"), "Title must be at most 200 characters.");
    EXPECT_EQ(view.text("durationError"), "The duration can be at most 1,440 minutes (24 hours).");
    EXPECT_EQ(view.text("limitError"), "The participant limit can be at most 100,000.");
    EXPECT_TRUE(view.navigator->canPop());

    // At the limits the meeting is stored as entered.
    view.visible<QLineEdit>("titleField")->setText(title + QString(200 - title.size(), 'x'));
    // The title has just been padded to the limit: 9 characters plus 191 make 200. With 1440 and
    // 100000 this shows that the limits themselves are accepted.
    view.visible<QLineEdit>("durationField")->setText("1440");
    view.visible<QLineEdit>("limitField")->setText("100000");
    view.click("submitButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.navigator->canPop(); }, 15000));
    // The association alone identifies the row, because the tenant belongs to this test and the
    // refused submission above must not have stored a meeting.
    const SqlResult row = adminSql("select length(title) || ' ' || expected_duration_minutes || "
                                   "' ' || max_participants from public.live_meetings where "
                                   "association_id = $1",
                                   {t.associationId.toUtf8()});
    ASSERT_TRUE(row.ok) << row.error.toStdString();
    EXPECT_EQ(row.value(), "200 1440 100000");
}

TEST_F(LiveSchedulerPage, MeetingDetailsOpensItWithTheMeetingLinked) {
    const TestTenant t = createTenant();
    const QString linked = createMeeting(t.associationId, "upcoming", "2 days", "1 hour",
                                         QStringLiteral("Annual general meeting"));
    SchedulerSeat secretary(t.secretary);
    auto *details = new meetings::MeetingDetailsPage(meetings::MeetingsRole::secretary, linked);
    View view(details);
    // The reload is awaited explicitly so that the meeting's data is there before the test looks
    // for the button that depends on it.
    await(details->reload());
    ASSERT_TRUE(view.waitFor("scheduleLiveMeetingButton"));
    view.click("scheduleLiveMeetingButton");
    // The cast gives null until the scheduler has become the navigator's current page, so the wait
    // ends only when a page of the right type is on top.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qobject_cast<ScheduleLiveMeetingPage *>(view.navigator->currentPage()); }));
    auto *page = qobject_cast<ScheduleLiveMeetingPage *>(view.navigator->currentPage());
    // Checked before loading has finished: the link comes from the details page, not from the list
    // of choices fetched later. The combo box can show the meeting's title only after that load.
    EXPECT_EQ(page->form().linkedMeetingId, std::optional<QString>(linked));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 15000));
    auto *choice = view.visible<QComboBox>("linkedMeetingField");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->currentText(), "Annual general meeting");
}

TEST_F(LiveSchedulerPage, DateBoundsAndALinkedMeetingNotOffered) {
    const TestTenant t = createTenant();
    const QString cancelled =
        createMeeting(t.associationId, "cancelled", "2 days", "1 hour", QStringLiteral("Gone"));
    SchedulerSeat admin(t.admin);
    View view(new QWidget);
    // The page is pushed by hand because openForm() passes no meeting and does not return the
    // page, and both are needed here.
    auto *page = new ScheduleLiveMeetingPage(cancelled);
    view.navigator->push(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 15000));
    ASSERT_TRUE(view.waitFor("linkedMeetingField"));
    // not offered: nothing chosen, and the given id still goes with the submission
    EXPECT_EQ(view.visible<QComboBox>("linkedMeetingField")->currentIndex(), -1);
    EXPECT_EQ(page->form().draft().linkedMeetingId, std::optional<QString>(cancelled));

    view.click("dateButton");
    ASSERT_TRUE(view.waitFor("datePickerCalendar"));
    auto *calendar = view.visible<QCalendarWidget>("datePickerCalendar");
    const QDate today = QDate::currentDate();
    // Both ends are inclusive: today can be chosen, and so can the day 730 days later, but nothing
    // outside them.
    EXPECT_EQ(calendar->minimumDate(), today);
    EXPECT_EQ(calendar->maximumDate(), today.addDays(730));
}
