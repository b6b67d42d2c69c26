// The meetings pages on the shared backend: the hub's tabs and search (drafts only for
// managers), the wizard's checks with edit against duplicate, an answer moving to answered,
// details for an unreadable meeting and a cancellation, the calendar and the minutes card.
#include "meetings_fixture.h"

#include "app/support/visible_widgets.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/time/association_time.h"
#include "core/time/zone_table.h"
#include "core/widgets/elided_label.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/meetings/providers/meetings_providers.h"
#include "features/meetings/widgets/meeting_minutes.h"
#include "features/member/widgets/summary_cards.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

using namespace kelmar;
using namespace kelmar::meetings;
using namespace kelmar::meetingstest;

namespace {

// A signed-in user whose client the pages' shared service uses, and a navigator to show them.
// Pages leave loads in flight when they close; their clients stay for the process, as the
// process-wide one does, so that those loads end on a live client.
SignedIn &lastingSession(const TestMember &who) {
    // Grows by one session per Screen and is torn down when the process ends. Each session sits
    // behind a unique_ptr, so its address, and the reference returned here, stays good when the
    // vector reallocates.
    static std::vector<std::unique_ptr<SignedIn>> sessions;
    sessions.push_back(std::make_unique<SignedIn>(who));
    return *sessions.back();
}

// Sets the root provider scope for as long as it lives. Since there is one root, two screens must
// not overlap: a test that needs a second user ends the first screen in a block of its own.
struct Screen {
    SignedIn &user;
    std::unique_ptr<core::AppNavigator> navigator{new core::AppNavigator(nullptr)};

    explicit Screen(const TestMember &who)
        : user(lastingSession(who)) {
        // Pages find the service through this override. It holds plain pointers into the lasting
        // session, which outlives the navigator and the scope. A new root per screen also keeps
        // one user's loaded meetings from the next.
        core::ProviderScope::startRoot(
            {meetingsServiceProvider.overrideWithValue(std::make_shared<MeetingsService>(
                user.client.client.get(), &user.notifications, &user.activity))});
        navigator->resize(1440, 900);
        navigator->show();
    }
    ~Screen() {
        // The pages go first, while the providers they read still exist; then the scope is
        // dropped.
        navigator.reset();
        core::ProviderScope::resetRoot();
    }
    template<class P> P *open(P *page) {
        navigator->setInitialRoute(page);
        return page;
    }
    // Null for a widget that is hidden or missing; the tests use that to check that an action is
    // not offered.
    template<class W = QWidget> W *visible(const QString &name) const {
        return visibleChild<W>(navigator.get(), name);
    }
    bool waitFor(const QString &name) const { return waitForVisible(navigator.get(), name); }
    void click(const QString &name) const { clickVisible(navigator.get(), name); }
};

// Both conditions are asked, so a refresh still running over earlier data does not count as
// loaded. After ten seconds the answer is false, which the callers turn into a failed test.
bool loaded(MeetingsRole role) {
    return QTest::qWaitFor(
        [role] {
            const auto &s = core::ProviderScope::root().read(meetingsDashboardProvider(role));
            return s.isData() && !s.isLoading();
        },
        10000);
}

QStringList titles(const QStringList &ids) {
    QStringList list;
    for (const QString &id : ids)
        list << sql("select title from public.meetings where id = $1", {u8(id)});
    return list;
}

// The meeting ids of the cards the list shows, top to bottom.
QStringList cardsOnScreen(const QWidget *page) {
    QStringList ids;
    const auto *list = page->findChild<QWidget *>(QStringLiteral("meetingsList"));
    // Walks the layout, as its order is the order on screen, whereas findChildren would go by the
    // order of parenting. A spacer has no widget and is skipped; isHidden leaves out cards the
    // page has put away without asking whether the window itself is shown.
    for (int i = 0; list && list->layout() && i < list->layout()->count(); ++i) {
        const QWidget *card = list->layout()->itemAt(i)->widget();
        if (card && card->objectName() == QLatin1String("meetingCard") && !card->isHidden())
            ids << card->property("meetingId").toString();
    }
    return ids;
}

} // namespace

TEST(MeetingsHubPage, TabsAndSearchListTheirMeetingsAndDraftsOnlyForManagers) {
    const TestTenant t = createTenant();
    makeMeeting(t.associationId, "upcoming", "Budget review", "1 day", "Town Hall");
    // Started an hour ago and, at two hours long, is still under way: it belongs under Upcoming,
    // and ahead of tomorrow's meeting as the earlier start.
    const QString garden = makeMeeting(t.associationId, "live", "Garden talk", "-1 hour");
    makeMeeting(t.associationId, "completed", "Spring planning", "-10 days");
    makeMeeting(t.associationId, "completed", "Winter planning", "-5 days");
    makeMeeting(t.associationId, "draft", "Secret draft", "3 days");
    makeMeeting(t.associationId, "cancelled", "Summer fair", "4 days");
    // Puts a word in the agenda that stands in no title or venue, so a hit for "compost" has to
    // come from the agenda items.
    sql("insert into public.meeting_agenda_items (association_id, meeting_id, title) "
        "values ($1, $2, 'Compost bins')",
        {u8(t.associationId), u8(garden)});

    {
        Screen screen(t.secretary);
        auto *hub =
            screen.open(new MeetingsHubPage(MeetingsRole::secretary, MeetingsTab::upcoming));
        ASSERT_TRUE(loaded(MeetingsRole::secretary));
        ASSERT_TRUE(screen.waitFor("meetingsTabs"));
        EXPECT_EQ(titles(hub->shownMeetingIds()), (QStringList{"Garden talk", "Budget review"}));
        // Past lists the newest first: five days ago stands before ten days ago.
        struct Case {
            MeetingsTab tab;
            QStringList shown;
        } cases[] = {
            {MeetingsTab::past, {"Winter planning", "Spring planning"}},
            {MeetingsTab::draft, {"Secret draft"}},
            {MeetingsTab::cancelled, {"Summer fair"}},
        };
        auto *tabs = screen.visible<QTabBar>("meetingsTabs");
        ASSERT_NE(tabs, nullptr);
        ASSERT_EQ(tabs->count(), 5);
        for (const Case &c : cases) {
            // The tab's enum value serves as its index, which relies on the manager's full set of
            // five tabs. A member's bar lacks the draft tab, so the second half goes by setTab
            // instead.
            tabs->setCurrentIndex(int(c.tab));
            EXPECT_EQ(titles(hub->shownMeetingIds()), c.shown) << tabLabel(c.tab).toStdString();
            // Compares the page's own list with the cards really laid out, so a filter that
            // changed one and not the other would show.
            EXPECT_EQ(cardsOnScreen(hub), hub->shownMeetingIds());
        }
        hub->setTab(MeetingsTab::all);
        EXPECT_EQ(hub->shownMeetingIds().size(), 6);
        // search over venue, then agenda, words in any case; the clear button empties it
        auto *field = screen.visible<QLineEdit>("meetingsSearchField");
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, "TOWN");
        EXPECT_EQ(titles(hub->shownMeetingIds()), QStringList{"Budget review"});
        EXPECT_EQ(cardsOnScreen(hub), hub->shownMeetingIds());
        field->clear();
        EXPECT_EQ(cardsOnScreen(hub), hub->shownMeetingIds());
        QTest::keyClicks(field, "compost");
        EXPECT_EQ(titles(hub->shownMeetingIds()), QStringList{"Garden talk"});
        EXPECT_EQ(cardsOnScreen(hub), hub->shownMeetingIds());
        // The field now reads "compost nothing". The first word still fits Garden talk, the second
        // fits no meeting, so one matching word is not enough.
        QTest::keyClicks(field, " nothing");
        EXPECT_TRUE(hub->shownMeetingIds().isEmpty());
        EXPECT_TRUE(cardsOnScreen(hub).isEmpty());
        EXPECT_NE(screen.visible("meetingsEmptyState"), nullptr);
        screen.click("searchClearButton");
        EXPECT_EQ(field->text(), "");
        EXPECT_EQ(hub->shownMeetingIds().size(), 6);
        EXPECT_EQ(cardsOnScreen(hub), hub->shownMeetingIds());
        EXPECT_NE(screen.visible("scheduleMeetingButton"), nullptr);
    }
    {
        Screen screen(t.member);
        // Asks for the tab a member does not have; the page falls back on Upcoming.
        auto *hub = screen.open(new MeetingsHubPage(MeetingsRole::member, MeetingsTab::draft));
        ASSERT_TRUE(loaded(MeetingsRole::member));
        ASSERT_TRUE(screen.waitFor("meetingsTabs"));
        auto *tabs = screen.visible<QTabBar>("meetingsTabs");
        QStringList labels;
        for (int i = 0; i < tabs->count(); ++i)
            labels << tabs->tabText(i);
        EXPECT_EQ(labels, (QStringList{"Upcoming", "Past", "Cancelled", "All"}));
        EXPECT_EQ(hub->currentTab(), MeetingsTab::upcoming);
        hub->setTab(MeetingsTab::all);
        EXPECT_FALSE(titles(hub->shownMeetingIds()).contains("Secret draft"));
        EXPECT_EQ(hub->shownMeetingIds().size(), 5);
        EXPECT_EQ(screen.visible("scheduleMeetingButton"), nullptr);
    }
}

TEST(CreateMeetingPage, ChecksEachStepAndPublishesForAllMembers) {
    const TestTenant t = createTenant();
    Screen screen(t.secretary);
    auto *wizard = screen.open(new CreateMeetingPage(MeetingsRole::secretary, false, std::nullopt));
    auto *error = wizard->findChild<QLabel *>("wizardError");
    // An untitled meeting is refused on the first step: next() returns false, gives the reason and
    // leaves the step as it was.
    EXPECT_FALSE(wizard->next());
    EXPECT_EQ(error->text(), "Please enter a meeting title.");
    EXPECT_EQ(wizard->step(), CreateMeetingPage::basics);
    wizard->findChild<QLineEdit *>("meetingTitleField")->setText("Harbour clean-up");
    ASSERT_TRUE(wizard->next());
    auto *start = wizard->findChild<QDateTimeEdit *>("meetingStartField");
    auto *end = wizard->findChild<QDateTimeEdit *>("meetingEndField");
    end->setDateTime(start->dateTime().addSecs(-60));
    EXPECT_FALSE(wizard->next());
    EXPECT_EQ(error->text(), "The meeting must end after it starts.");
    end->setDateTime(start->dateTime().addSecs(7200));
    // The assertion ends the test when a step refuses; a plain call would leave the step unchanged
    // and the loop running for ever.
    while (wizard->step() < CreateMeetingPage::review)
        ASSERT_TRUE(wizard->next());
    ASSERT_TRUE(screen.waitFor("wizardPublish"));
    screen.click("wizardPublish");
    // Publishing goes on after the click returns, so the database is polled. Nobody changed the
    // audience, so the whole association is invited, four users in this tenant.
    ASSERT_TRUE(waitForParticipants(t.associationId, 4));
    const QString id =
        sql("select id from public.meetings where association_id = $1", {u8(t.associationId)});
    EXPECT_EQ(sql("select title || '|' || status || '|' || (select count(*) from "
                  "public.meeting_participants where meeting_id = $1) from public.meetings "
                  "where id = $1",
                  {u8(id)}),
              "Harbour clean-up|upcoming|4");
}

TEST(CreateMeetingPage, AnEditKeepsTheMeetingAndItsZoneReadingWhileADuplicateIsANewDraft) {
    const TestTenant t = createTenant();
    MeetingRecord stored;
    // The record is built here and not stored: the wizard fills its fields from what it is given.
    stored.id = "edited-id";
    stored.title = "Board";
    stored.status = MeetingStatus::upcoming;
    stored.timezone = "America/New_York";
    // 18:00 in New York on 10 March 2025 (daylight time, -4 h)
    stored.startAt = QDateTime(QDate(2025, 3, 10), QTime(22, 0), Qt::UTC);
    stored.endAt = stored.startAt.addSecs(3600);
    models::MeetingMinutes minutes;
    minutes.summary = "Held";
    stored.minutes = minutes;

    Screen screen(t.secretary);
    CreateMeetingPage edit(MeetingsRole::secretary, false, stored);
    // The field shows the wall time of the meeting's own zone: 22:00 UTC less four hours is 18:00,
    // whatever zone the machine is in.
    EXPECT_EQ(edit.findChild<QDateTimeEdit *>("meetingStartField")->dateTime().time(),
              QTime(18, 0));
    const MeetingRecord edited = edit.draft();
    EXPECT_EQ(edited.id, "edited-id");
    EXPECT_EQ(edited.status, MeetingStatus::upcoming);
    // The way back: 18:00 read as New York time is 22:00 UTC again. Read in another zone, an edit
    // that touched nothing would move the meeting.
    EXPECT_EQ(edited.startAt, stored.startAt);
    EXPECT_NE(edit.findChild<QPushButton *>("wizardSaveDraft")->text(), "Save Draft");

    CreateMeetingPage copy(MeetingsRole::secretary, true, stored);
    const MeetingRecord duplicated = copy.draft();
    // No id ties the copy to the stored meeting; status and minutes start afresh too, while title
    // and start carry over.
    EXPECT_TRUE(duplicated.id.isEmpty());
    EXPECT_EQ(duplicated.status, MeetingStatus::draft);
    EXPECT_FALSE(duplicated.minutes.has_value());
    EXPECT_EQ(duplicated.title, "Board");
    EXPECT_EQ(duplicated.startAt, stored.startAt);
}

TEST(MyRsvpsPage, AnAnswerMovesTheInvitationToAnswered) {
    const TestTenant t = createTenant();
    const QString id = makeMeeting(t.associationId, "upcoming", "Book club");
    invite(t.associationId, id, t.member.id);
    const QString other = makeMeeting(t.associationId, "upcoming", "Not for me");
    // An invitation of another user in the same association: the page must go by the signed-in
    // user, not by the association alone.
    invite(t.associationId, other, t.admin.id);
    // Neither a draft nor a meeting under way waits for an answer, here or in the dashboard's
    // "Pending RSVPs" count.
    invite(t.associationId, makeMeeting(t.associationId, "draft", "Draft"), t.member.id);
    invite(t.associationId, makeMeeting(t.associationId, "live", "Under way", "-1 hour"),
           t.member.id);
    Screen screen(t.member);
    auto *page = screen.open(new MyRsvpsPage(MeetingsRole::member, MyRsvpPageMode::pending));
    ASSERT_TRUE(loaded(MeetingsRole::member));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->shownMeetingIds() == QStringList{id}; }, 10000));
    const auto &state =
        core::ProviderScope::root().read(meetingsDashboardProvider(MeetingsRole::member));
    ASSERT_TRUE(state.hasValue());
    QStringList counted;
    // The calculation behind the dashboard's count, run over the same loaded meetings, so page and
    // count have to agree. The loop may run over a member of the returned temporary: binding to it
    // keeps the whole object alive until the loop ends.
    for (const MeetingRecord &m : member::memberMeetingFigures(state.value().meetings, t.member.id,
                                                               QDateTime::currentDateTime())
                                      .awaiting)
        counted << m.id;
    EXPECT_EQ(counted, page->shownMeetingIds());
    screen.click("rsvp_going");
    // The test asks for no reload: the page itself has to drop the invitation once it is answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->shownMeetingIds().isEmpty(); }, 10000));
    page->setMode(MyRsvpPageMode::responded);
    EXPECT_EQ(page->shownMeetingIds(), QStringList{id});
    EXPECT_EQ(sql("select r.status from public.meeting_rsvp r join public.meeting_participants p "
                  "on p.id = r.participant_id where p.meeting_id = $1 and p.user_id = $2",
                  {u8(id), u8(t.member.id)}),
              "going");
}

TEST(MeetingDetailsPage, AnotherAssociationsMeetingIsUnavailableAndAManagerCancelsAfterConfirming) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const QString theirs = makeMeeting(other.associationId);
    const QString ours = makeMeeting(t.associationId, "upcoming", "Choir practice");
    // Makes the member one of the people to be told when the meeting is cancelled below.
    invite(t.associationId, ours, t.member.id);
    {
        Screen screen(t.member);
        auto *details = screen.open(new MeetingDetailsPage(MeetingsRole::member, theirs));
        // Waits for the load to end, so the check does not run while the page is still finding out
        // that this user cannot read the meeting.
        await(details->reload());
        EXPECT_NE(screen.visible("meetingUnavailable"), nullptr);
    }
    {
        // a member opened as a manager sees the actions, but the backend refuses the move
        Screen screen(t.member);
        auto *details = screen.open(new MeetingDetailsPage(MeetingsRole::secretary, ours));
        await(details->reload());
        screen.click("cancelMeetingButton");
        ASSERT_TRUE(screen.waitFor("confirmCancelButton"));
        screen.click("confirmCancelButton");
        EXPECT_TRUE(screen.waitFor("meetingsErrorSnack"));
        EXPECT_EQ(sql("select status from public.meetings where id = $1", {u8(ours)}), "upcoming");
    }
    Screen screen(t.secretary);
    auto *details = screen.open(new MeetingDetailsPage(MeetingsRole::secretary, ours));
    await(details->reload());
    screen.click("cancelMeetingButton");
    ASSERT_TRUE(screen.waitFor("keepMeetingButton"));
    screen.click("keepMeetingButton");
    // Gives a write sent by mistake time to arrive; an immediate check would pass too early.
    QTest::qWait(50);
    EXPECT_EQ(sql("select status from public.meetings where id = $1", {u8(ours)}), "upcoming");
    screen.click("cancelMeetingButton");
    ASSERT_TRUE(screen.waitFor("confirmCancelButton"));
    screen.click("confirmCancelButton");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return sql("select status from public.meetings where id = $1", {u8(ours)}) ==
                   "cancelled";
        },
        10000));
    // The notice has a wait of its own, as it need not be there yet when the status has changed.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return sql("select count(*) from public.notifications where user_id = $1 and "
                       "type = 'meeting_cancelled'",
                       {u8(t.member.id)}) == "1";
        },
        10000));
}

TEST(MeetingsCalendarPage, ListsEachMeetingOnTheAssociationsDay) {
    const TestTenant t = createTenant();
    const QString id = makeMeeting(t.associationId, "upcoming", "Quiz night", "0 days");
    makeMeeting(t.associationId, "draft", "Hidden draft", "0 days");
    Screen screen(t.member);
    screen.open(new MeetingsCalendarPage(MeetingsRole::member));
    ASSERT_TRUE(loaded(MeetingsRole::member));
    ASSERT_TRUE(screen.waitFor("calendarMeeting"));
    QStringList shown;
    // findChildren takes in hidden widgets as well, so a draft's entry that was built and merely
    // hidden would fail here.
    for (QPushButton *b : screen.navigator->findChildren<QPushButton *>("calendarMeeting"))
        shown << b->property("meetingId").toString();
    EXPECT_EQ(shown, QStringList{id});
    // The database computed the start, so the test has to read it back. Written in UTC with a
    // closing Z, it is parsed by Qt as a UTC instant.
    const QDateTime start =
        QDateTime::fromString(sql("select to_char(start_at at time zone 'UTC', "
                                  "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') from public.meetings "
                                  "where id = $1",
                                  {u8(id)}),
                              Qt::ISODate);
    QWidget *cell = screen.visible<QPushButton>("calendarMeeting")->parentWidget();
    // The day in the association's zone, which can differ from the UTC one: 23:30 UTC is already
    // the next day one hour further east.
    EXPECT_EQ(cell->property("date").toDate(), core::AssociationTime::day(start));
    // A title longer than its day is cut with an ellipsis, whole in the tooltip.
    auto *entry = screen.visible<QPushButton>("calendarMeeting");
    auto *text = entry->findChild<ElidedLabel *>("calendarMeetingText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), core::AssociationTime::time(start) + " Quiz night");
    EXPECT_EQ(entry->toolTip(), "Quiz night");
    // Eight tails make the text wider than a day's cell. text() keeps the whole string and
    // displayedText() gives the cut one, so the next check makes sure that a cut was needed at
    // all.
    text->setText(text->text() + QString(" and a very long tail").repeated(8));
    EXPECT_LT(text->width(), text->fontMetrics().horizontalAdvance(text->text()));
    EXPECT_TRUE(text->displayedText().endsWith(QChar(0x2026)))
        << text->displayedText().toStdString();
    EXPECT_GT(entry->height(), text->fontMetrics().height() - 2)
        << "the line is not cut top and bottom";
}

TEST(MeetingMinutesCard, ListsMinutesOnceTheEditorSavesThem) {
    const TestTenant t = createTenant();
    const QString id = makeMeeting(t.associationId, "completed", "Harvest meeting", "-2 days");
    Screen screen(t.secretary);
    // The meetings are read before the card opens, as the secretary's dashboard reads them.
    await(meetingsDashboardProvider(MeetingsRole::secretary).future(core::ProviderScope::root()));
    auto *card = new MeetingMinutes(5);
    screen.open(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->loads() == 1; }, 10000));
    EXPECT_TRUE(card->shownTitles().isEmpty());
    auto *editor = new CreateMeetingMinutesPage;
    screen.navigator->push(editor);
    ASSERT_TRUE(loaded(MeetingsRole::secretary));
    // The completed meeting is the sole entry, so it is the current one and the test need not pick
    // it before saving.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return editor->findChild<QComboBox *>("minutesMeetingPicker")->count() == 1; },
        10000));
    // The editor's read of the meetings brings nothing new for the card: it reads nothing again.
    EXPECT_EQ(card->loads(), 1);
    editor->findChild<QPlainTextEdit *>("minutesSummary")->setPlainText("Apples sold out");
    // Each line is a decision and empty lines are dropped: the two line breaks at the end still
    // give an array of one.
    editor->findChild<QPlainTextEdit *>("minutesDecisions")->setPlainText("Plant more trees\n\n");
    EXPECT_TRUE(await(editor->save()));
    EXPECT_EQ(sql("select summary || '|' || decisions::text from public.meeting_minutes "
                  "where meeting_id = $1",
                  {u8(id)}),
              "Apples sold out|[\"Plant more trees\"]");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return card->shownTitles() == QStringList{"Harvest meeting"}; }, 10000));
    // One load on opening and one for the saved minutes, no more.
    EXPECT_EQ(card->loads(), 2);
}

TEST(MeetingsHubPage, AMeetingPublishedElsewhereAppearsWithoutAReload) {
    const TestTenant t = createTenant();
    makeMeeting(t.associationId, "upcoming", "First");
    Screen screen(t.member);
    auto *hub = screen.open(new MeetingsHubPage(MeetingsRole::member, MeetingsTab::upcoming));
    ASSERT_TRUE(loaded(MeetingsRole::member));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->shownMeetingIds().size() == 1; }, 10000));
    // The second meeting must wait until the page follows changes: made earlier, its change could
    // pass unheard and the test would fail by chance.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->followsChanges(); }, 10000));
    // Written straight to the database, past this client's service, so nothing in the process
    // tells the page: the news has to come from the backend.
    const QString later = makeMeeting(t.associationId, "upcoming", "Second", "3 days");
    EXPECT_TRUE(QTest::qWaitFor([&] { return hub->shownMeetingIds().contains(later); }, 10000));
}
