// The dashboards' live card: which live meeting it features, the idle pulse's figures, its
// screen sizes, its periodic reload of the shared hub and a painter that repaints only on change.
#include "page_view.h"

#include "core/platform/clock.h"
#include "core/platform/manual_clock.h"
#include "core/providers/provider_scope.h"
#include "features/live_meetings/pages/live_meetings_hub_page.h"
#include "features/live_meetings/providers/live_meetings_provider.h"
#include "features/live_meetings/widgets/live_meeting_tv_card.h"
#include "features/live_meetings/widgets/live_meetings_widgets.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScopeGuard>

#include <utility>

using namespace kelmar;
using namespace kelmar::live_meetings;
using kelmar::test::View;

namespace {

const QDateTime kBase(QDate(2026, 3, 5), QTime(9, 0));

// A negative minute count leaves that timestamp unset, so a case decides which of the two the
// choice can go by: live("s2", "secretary", -1, 10) was created at 09:10 and has no actual start.
LiveMeetingRecord live(const QString &id, const QString &role, int startedMinutes = -1,
                       int createdMinutes = -1) {
    LiveMeetingRecord m;
    m.id = id;
    m.status = LiveMeetingStatus::live;
    m.hostRoleSlug = role;
    m.hostName = QStringLiteral("host ") + id;
    m.scheduledStart = kBase;
    if (startedMinutes >= 0)
        m.actualStartedAt = kBase.addSecs(startedMinutes * 60);
    if (createdMinutes >= 0)
        m.createdAt = kBase.addSecs(createdMinutes * 60);
    return m;
}

// With negative actualMinutes both actual timestamps stay unset and the expected duration is the
// one length left to go by. ended(30, 60) ran from 09:00 to 09:30 although an hour was planned.
LiveMeetingRecord ended(int actualMinutes, int expected) {
    LiveMeetingRecord m;
    m.status = LiveMeetingStatus::ended;
    m.expectedDurationMinutes = expected;
    if (actualMinutes >= 0) {
        m.actualStartedAt = kBase;
        m.actualEndedAt = kBase.addSecs(actualMinutes * 60);
    }
    return m;
}

int g_loads = 0;
LiveMeetingHubData g_hub;
// Runs in place of the hub provider's own body. It reads g_hub at the moment of the load, so a
// test changes the data by assigning g_hub and then lets the card load again.
QCoro::Task<LiveMeetingHubData> countedHub(core::Ref) {
    ++g_loads;
    LiveMeetingHubData copy = g_hub; // a copy: the shared one stays for the next load
    co_return copy;
}

// Puts the manual clock and the overridden provider in place for one test. Declare it before the
// View, whose destructor then runs first, while the clock and the scope are still there.
struct CardScope {
    platform::ManualClock *clock;
    std::unique_ptr<platform::Clock> previous;
    explicit CardScope(LiveMeetingHubData hub) {
        g_hub = std::move(hub);
        g_loads = 0;
        auto manual = std::make_unique<platform::ManualClock>(kBase);
        clock = manual.get();
        previous = platform::replaceClock(std::move(manual));
        core::ProviderScope::startRoot({liveMeetingsHubProvider.overrideWith(countedHub)});
    }
    // Undoes the constructor in reverse: the override goes while the manual clock is still
    // installed, then the earlier clock returns.
    ~CardScope() {
        core::ProviderScope::startRoot({});
        platform::replaceClock(std::move(previous));
    }
};

// Delivers both events straight to w, with no search for the child under the point, so a label
// lying over (5, 5) does not take the tap from the card.
void tap(QWidget *w) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

} // namespace

// A closed navigator hands its routes' results over on the event loop: let them arrive before
// the next test, so that no waiting route outlives its screen.
struct ScreenTest : ::testing::Test {
    void TearDown() override { QTest::qWait(0); }
};
struct LiveTvCard : ScreenTest {};

TEST_F(LiveTvCard, FeaturedMeeting) {
    // The expected meeting stands last in every row, so taking the first of the list would fail
    // each of them. The padded, capitalised " President " must rank like the plain slug.
    const struct {
        const char *name;
        QList<LiveMeetingRecord> live;
        const char *featured;
    } cases[] = {
        {"a president beats an earlier treasurer",
         {live("t", "treasurer", 0), live("p", " President ", 30)},
         "p"},
        {"equal ranks: the earlier actual start",
         {live("s1", "secretary", 20), live("s2", "secretary", 5)},
         "s2"},
        {"no actual starts: the earlier creation",
         {live("s1", "secretary", -1, 50), live("s2", "secretary", -1, 10)},
         "s2"},
        {"a member host only without ranked ones",
         {live("m", "member", 0), live("x", "", 0), live("c", "chairperson", 60)},
         "c"},
        {"members only: the earliest", {live("m2", "member", 9), live("m1", "member", 3)}, "m1"},
    };
    for (const auto &c : cases) {
        LiveMeetingHubData hub;
        hub.liveMeetings = c.live;
        const auto featured = featuredLiveMeetingForTv(hub);
        ASSERT_TRUE(featured) << c.name;
        EXPECT_EQ(featured->id, c.featured) << c.name;
    }
    EXPECT_FALSE(featuredLiveMeetingForTv(LiveMeetingHubData{}));
}

TEST_F(LiveTvCard, IdleFigures) {
    LiveMeetingHubData some;
    // These ended meetings are put in allMeetings alone. The completed count comes from
    // endedMeetings, so it stays 0 while four meetings in all keep the hub from reading as empty.
    some.allMeetings = {ended(-1, 60), ended(-1, 60)};
    some.allMeetings << LiveMeetingRecord{} << LiveMeetingRecord{};
    LiveMeetingHubData many;
    // 120 lies past the label's limit: the pill shows "99+" while the status line still prints the
    // full number. The 30m average comes from the actual times, not the 60 planned.
    for (int i = 0; i < 120; ++i)
        many.endedMeetings << ended(30, 60);
    many.allMeetings = many.endedMeetings;
    LiveMeetingHubData averaged;
    // The first counts its actual 30 minutes, not the planned 10; the second falls back on its
    // planned 45; the third has no length and is left out. (30 + 45) / 2 = 37.5, shown as 38m;
    // with the third as zero it would be 25m.
    averaged.endedMeetings = {ended(30, 10), ended(-1, 45), ended(-1, 0)};
    averaged.allMeetings = averaged.endedMeetings;
    LiveMeetingHubData next;
    LiveMeetingRecord later, sooner;
    later.title = "Later";
    later.scheduledStart = kBase.addDays(2);
    sooner.title = "Sooner";
    sooner.scheduledStart = kBase.addDays(1);
    // The later meeting comes first in the list, so the footer has to find the earliest start by
    // itself.
    next.upcomingMeetings = {later, sooner};
    next.allMeetings = next.upcomingMeetings;

    const struct {
        const char *name;
        const LiveMeetingHubData *hub;
        QString status, upcoming, done, avg, footer;
        // Completed meetings over all meetings, but not below 0.08: 0 of 4 gives 0.08, 120 of 120
        // gives 1.0. Without a hub it is 0.18.
        double rate;
    } cases[] = {
        {"no data", nullptr, "No live sessions scheduled yet", "0", "0", "--",
         "Schedule a live session to activate the screen", 0.18},
        {"none ended", &some, "0 completed sessions recorded", "0", "0", "--",
         "Schedule a live session to activate the screen", 0.08},
        {"120 ended", &many, "120 completed sessions recorded", "0", "99+", "30m",
         "Last sessions completed successfully", 1.0},
        {"30 and 45 minutes", &averaged, "3 completed sessions recorded", "0", "3", "38m",
         "Last sessions completed successfully", 1.0},
        {"upcoming", &next, "2 upcoming sessions ready", "2", "0", "--", "Next: Sooner", 0.08},
    };
    for (const auto &c : cases) {
        const auto a = LiveMeetingTvAnalytics::fromHub(c.hub);
        EXPECT_EQ(a.statusLine(), c.status) << c.name;
        EXPECT_EQ(a.upcomingLabel(), c.upcoming) << c.name;
        EXPECT_EQ(a.completedLabel(), c.done) << c.name;
        EXPECT_EQ(a.averageDurationLabel(), c.avg) << c.name;
        EXPECT_EQ(a.footerLine(), c.footer) << c.name;
        EXPECT_DOUBLE_EQ(a.completionRate(), c.rate) << c.name;
    }
    // the hub's own list keeps its order
    EXPECT_EQ(next.upcomingMeetings.first().title, "Later");
    LiveMeetingHubData one;
    one.upcomingMeetings = {sooner};
    one.allMeetings = {sooner};
    EXPECT_EQ(LiveMeetingTvAnalytics::fromHub(&one).statusLine(), "1 upcoming session ready");
}

TEST_F(LiveTvCard, ScreenSizesAndCompactForm) {
    const struct {
        // The screen is 30 lower than the card, held between 78 and 180: 136 gives 106, while 100
        // gives 78 rather than 70 and 250 gives 180 rather than 220.
        int card, screen;
    } heights[] = {{100, 78}, {108, 78}, {136, 106}, {210, 180}, {250, 180}};
    for (const auto &h : heights)
        EXPECT_EQ(LiveMeetingTvCard::screenHeightFor(h.card), h.screen) << h.card;

    CardScope scope({});
    // At this height the two widths fall on either side of 200. Width is not the whole rule: the
    // 205-wide card further down, 108 high, is compact too.
    for (int width : {180, 420}) {
        auto *host = new QWidget;
        auto *card = new LiveMeetingTvCard(Qt::white, Qt::gray, 136, host);
        card->setFixedWidth(width);
        View view(host);
        ASSERT_TRUE(view.waitFor("tvIdleContent"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return card->isCompact() == (width < 200); }));
        EXPECT_EQ(view.visible("tvStatusLine") != nullptr, width >= 200) << width;
        EXPECT_EQ(view.visible("tvFooterLine") != nullptr, width >= 200) << width;
        EXPECT_EQ(card->screen()->height(), 106);
        // The figure for no meetings at all, not the 0.08 of a hub that has some and none
        // completed.
        EXPECT_DOUBLE_EQ(card->shownCompletionRate(), 0.18);
    }

    // The home tiles' size (a low screen, 205 wide; the narrowest column, 180): every figure and
    // label of the pills reads whole, the longest ("Upcoming") too.
    for (const auto &[width, height] : {std::pair{205, 108}, std::pair{180, 108}}) {
        auto *host = new QWidget;
        auto *card = new LiveMeetingTvCard(Qt::white, Qt::gray, height, host);
        card->setFixedWidth(width);
        View view(host);
        ASSERT_TRUE(view.waitFor("tvIdleContent"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return card->isCompact(); }));
        QApplication::processEvents();
        const QList<QLabel *> texts =
            view.allVisible<QLabel>("pillLabel") + view.allVisible<QLabel>("pillValue");
        // Three pills with a label and a value each. The fixed count also keeps the loop from
        // passing over an empty list.
        ASSERT_EQ(texts.size(), 6);
        for (QLabel *label : texts)
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                << width << " " << label->text().toStdString();
    }
}

TEST_F(LiveTvCard, TheLiveScreensLinesNeverOverlapAtTheDashboardsHeights) {
    LiveMeetingHubData hub;
    hub.liveMeetings = {live("l1", "secretary", 0)};
    hub.allMeetings = hub.liveMeetings;
    CardScope scope(hub);
    // The member's, secretary's, treasurer's and administrator's cards.
    for (const int height : {108, 118, 124, 136}) {
        SCOPED_TRACE(height);
        auto *host = new QWidget;
        auto *card = new LiveMeetingTvCard(Qt::white, Qt::gray, height, host);
        card->setFixedWidth(340);
        View view(host);
        ASSERT_TRUE(view.waitFor("tvLiveContent"));
        // Delivers the posted layout requests, so that the rectangles below are the final ones.
        QCoreApplication::sendPostedEvents();
        // Every rectangle is mapped into the screen's coordinates, as labels with different
        // parents cannot be compared in their own. A label that is not visible gives a null
        // rectangle.
        const auto box = [&](const char *name) {
            auto *w = view.visible(QString::fromLatin1(name));
            return w ? QRect(w->mapTo(card->screen(), QPoint()), w->size()) : QRect();
        };
        const QRect initial = box("tvHostInitial"), join = box("tvJoinLine"),
                    pill = box("tvLivePill"), name = box("tvHostName");
        // A null rectangle intersects nothing, so without this check a missing initial would pass
        // the next two.
        ASSERT_FALSE(initial.isNull());
        EXPECT_FALSE(initial.intersects(join));
        EXPECT_FALSE(initial.intersects(pill));
        EXPECT_FALSE(join.intersects(name));
        EXPECT_FALSE(pill.intersects(join));
        EXPECT_TRUE(card->screen()->rect().contains(name))
            << "the host's name is inside the screen";
        EXPECT_GE(join.height(), view.visible("tvJoinLine")->fontMetrics().height());
    }
}

TEST_F(LiveTvCard, ReloadsOnItsPeriodAndRepaintsOnlyOnChange) {
    LiveMeetingHubData idle;
    CardScope scope(idle);
    auto *card = new LiveMeetingTvCard(Qt::white, Qt::gray, 124);
    View view(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return g_loads >= 1 && view.visible("tvIdleContent"); }));
    const int requests = card->screen()->repaintRequests();
    const int loads = g_loads;
    // Moving the clock by one period makes the reload due without waiting in real time; one period
    // must bring exactly one load.
    scope.clock->advance(LiveMeetingTvCard::reloadInterval());
    ASSERT_TRUE(QTest::qWaitFor([&] { return g_loads == loads + 1; }));
    // The load is counted when it starts, before its result reaches the card. This turn of the
    // event loop lets the result arrive, so the unchanged repaint count is not read too early.
    QTest::qWait(0);
    EXPECT_EQ(card->screen()->repaintRequests(), requests); // same inputs: no repaint
    tap(card);                                              // the idle screen ignores taps
    EXPECT_EQ(view.visible("liveMeetingMessage"), nullptr);

    g_hub.liveMeetings = {live("l1", "secretary", 0)};
    g_hub.allMeetings = g_hub.liveMeetings;
    scope.clock->advance(LiveMeetingTvCard::reloadInterval());
    ASSERT_TRUE(view.waitFor("tvLiveContent"));
    EXPECT_EQ(card->screen()->repaintRequests(), requests + 1);
    EXPECT_EQ(card->featuredMeetingId(), std::optional<QString>("l1"));
    EXPECT_EQ(view.text("tvJoinLine"), "Join Live Meeting");
    EXPECT_EQ(view.text("tvHostInitial"), "H");
    EXPECT_EQ(view.text("tvLivePill"), "LIVE");
    // without a room page in this build the tap says so and stays (the factory comes back for
    // the tests after this one in the same process)
    const auto factory = std::exchange(liveMeetingRoomPageFactory(), {});
    // A guard, so the factory returns on every way out of the test; declared after scope, it runs
    // before the clock and the providers are put back.
    const auto restore = qScopeGuard([&] { liveMeetingRoomPageFactory() = factory; });
    tap(card);
    EXPECT_TRUE(view.waitFor("liveMeetingMessage"));
    EXPECT_FALSE(view.navigator->canPop());
}

TEST_F(LiveTvCard, KeepsTheHubPagePushedAboveItFresh) {
    LiveMeetingHubData hub;
    LiveMeetingRecord soon = live("m1", "secretary");
    soon.status = LiveMeetingStatus::scheduled;
    hub.allMeetings = hub.upcomingMeetings = {soon};
    CardScope scope(hub);
    auto *card = new LiveMeetingTvCard(Qt::white, Qt::gray, 124);
    View view(card);
    ASSERT_TRUE(view.waitFor("tvIdleContent"));
    auto *page = new LiveMeetingsHubPage;
    view.navigator->push(page);
    // Once the page covers it, the card is hidden while its window is still open. The reload below
    // has to come from a card in that state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isVisible() && !card->isVisible(); }));
    page->setFilter(LiveMeetingHubFilter::upcoming);
    ASSERT_EQ(page->shownMeetingIds(), QStringList{"m1"});

    // The meeting goes live: at the card's next period it leaves "Upcoming" on the hub page.
    g_hub.upcomingMeetings.clear();
    g_hub.liveMeetings = g_hub.allMeetings = {live("m1", "secretary", 0)};
    const int loads = g_loads;
    scope.clock->advance(LiveMeetingTvCard::reloadInterval());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->shownMeetingIds().isEmpty(); }));
    EXPECT_GE(g_loads, loads + 1);
    page->setFilter(LiveMeetingHubFilter::liveNow);
    EXPECT_EQ(page->shownMeetingIds(), QStringList{"m1"});

    // With the window closed nothing is read.
    view.navigator->hide();
    const int closed = g_loads;
    scope.clock->advance(LiveMeetingTvCard::reloadInterval());
    // Gives a load that did start its chance to be counted; without it the equality could hold
    // merely because nothing had run yet.
    QTest::qWait(0);
    EXPECT_EQ(g_loads, closed);
}
