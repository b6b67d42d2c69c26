// The live-meeting screens without media: the view kit's cards, badges and tiles, the hub's
// filters, breakpoints and tick on a hub snapshot of the test's own, and the scheduler's form
// from its first state to what a submission sends.
#include "page_view.h"

#include "core/platform/clock.h"
#include "core/platform/manual_clock.h"
#include "core/providers/provider_scope.h"
#include "features/billing/widgets/billing_error_state.h"
#include "features/live_meetings/pages/live_meetings_hub_page.h"
#include "features/live_meetings/pages/schedule_live_meeting_page.h"
#include "features/live_meetings/providers/live_meetings_provider.h"
#include "features/live_meetings/widgets/live_meetings_widgets.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

#include <utility>

using namespace kelmar;
using namespace kelmar::live_meetings;
using kelmar::test::View;

namespace {

// Builds a record from the fields the cards, filters and search read; anything not set here keeps
// the record's own default. An empty title falls back to the id, so meeting("m", ...) without a
// title is titled "m", while an empty description or host name is stored as it is.
LiveMeetingRecord meeting(const QString &id, LiveMeetingStatus status, const QString &hostId,
                          const QString &title = {}, const QString &description = {},
                          const QString &hostName = {}) {
    LiveMeetingRecord m;
    m.id = id;
    m.status = status;
    m.hostId = hostId;
    m.title = title.isEmpty() ? id : title;
    m.description = description;
    m.hostName = hostName;
    // Fixed and given in UTC, so the start doesn't shift with the time zone of the machine running
    // the tests.
    m.scheduledStart = QDateTime(QDate(2026, 3, 5), QTime(14, 30), Qt::UTC);
    return m;
}

// Five meetings whose hosts are fixed while the viewer is a parameter: "me" hosts live1 and off1,
// and "other" hosts the rest. Passing another user id therefore changes which meetings count as
// hosted without changing the lists themselves.
LiveMeetingHubData hubOf(const QString &userId, const QString &role) {
    LiveMeetingHubData hub;
    hub.context.userId = userId;
    hub.context.roleSlug = role;
    const auto live = meeting("live1", LiveMeetingStatus::live, "me", "Board sync", "", "Ada Obi");
    // The capitals in the description are deliberate input for the search test, which looks for
    // "numbers" in lower case and must still find this meeting.
    const auto soon =
        meeting("soon1", LiveMeetingStatus::scheduled, "other", "Budget", "Quarterly NUMBERS");
    const auto done = meeting("done1", LiveMeetingStatus::ended, "other", "Retro", "", "Ben");
    // The two cancelled meetings go into allMeetings and none of the three status lists, so a
    // filter finds them only if it works from the full list. One is hosted by "me" and one is not,
    // which gives both the hosted and the invited filter a cancelled case.
    const auto off = meeting("off1", LiveMeetingStatus::cancelled, "me", "Dropped");
    const auto off2 = meeting("off2", LiveMeetingStatus::cancelled, "other", "Dropped too");
    hub.allMeetings = {live, soon, done, off, off2};
    hub.liveMeetings = {live};
    hub.upcomingMeetings = {soon};
    hub.endedMeetings = {done};
    return hub;
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the
// membership.
QStringList ids(const QList<LiveMeetingRecord> &meetings) {
    QStringList out;
    for (const auto &m : meetings)
        out << m.id;
    return out;
}

// These three are globals because the override is a plain function with nowhere to keep state.
// HubScope sets all three again on construction, so no test sees the counts or the failure switch
// of the one before.
int g_hubLoads = 0;
bool g_hubFails = false;
LiveMeetingHubData g_hub;
// Stands in for the hub provider's loader. The count goes up before the failure check, so a failed
// load counts too. Since this is a coroutine, the exception ends up in the task and reaches
// whoever awaits it, instead of being thrown at the call.
QCoro::Task<LiveMeetingHubData> countedHub(core::Ref) {
    ++g_hubLoads;
    if (g_hubFails)
        throw LiveMeetingException(QStringLiteral("Live meetings need the Premium plan."));
    LiveMeetingHubData copy = g_hub; // a copy: the shared one stays for the next load
    co_return copy;
}

// The root scope serves `hub` and counts its loads; the clock stands still until moved.
struct HubScope {
    // Doesn't own the clock: ownership passes to the platform in the constructor. The pointer is
    // good only while this clock is installed, that is, for the lifetime of the scope.
    platform::ManualClock *clock;
    // Holds the clock that was in place before, so that the destructor can put it back.
    std::unique_ptr<platform::Clock> previous;
    // The data and the clock are set before the root scope starts, so whatever the new scope loads
    // or times already meets them. Declare a HubScope before the View in a test: locals are
    // destroyed in reverse order, so the screen goes first and the scope and clock outlast it.
    explicit HubScope(LiveMeetingHubData hub) {
        g_hub = std::move(hub);
        g_hubLoads = 0;
        g_hubFails = false;
        auto manual =
            std::make_unique<platform::ManualClock>(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        // Taken before the move below, after which the unique pointer is empty.
        clock = manual.get();
        previous = platform::replaceClock(std::move(manual));
        core::ProviderScope::startRoot({liveMeetingsHubProvider.overrideWith(countedHub)});
    }
    // Starts a root scope without the override, so later tests don't load through countedHub. The
    // clock goes back last, which keeps the manual clock in place while the overridden scope is
    // being replaced.
    ~HubScope() {
        core::ProviderScope::startRoot({});
        platform::replaceClock(std::move(previous));
    }
};

// Collects the labels of the visible buttons with one object name; hidden ones are left out, and
// no match gives an empty list. Callers compare the whole list, so the order on screen counts.
QStringList visibleTexts(const View &view, const QString &name) {
    QStringList out;
    for (auto *b : view.allVisible<QAbstractButton>(name))
        out << b->text();
    return out;
}

} // namespace

// A closed navigator hands its routes' results over on the event loop: let them arrive before
// the next test, so that no waiting route outlives its screen.
struct ScreenTest : ::testing::Test {
    // Runs after the test body has returned and its View is gone. A wait of zero still processes
    // the pending events, which is all that is needed here.
    void TearDown() override { QTest::qWait(0); }
};
// Empty fixtures that only give the tests their suite names while sharing the TearDown above.
struct LiveMeetingKit : ScreenTest {};
struct LiveMeetingsHub : ScreenTest {};

TEST_F(LiveMeetingKit, BadgesByStatusAndProvider) {
    const struct {
        LiveMeetingStatus status;
        const char *text;
        QColor color;
    } statuses[] = {
        {LiveMeetingStatus::scheduled, "Scheduled", colors::violet},
        {LiveMeetingStatus::waiting, "Waiting room open", colors::amber},
        {LiveMeetingStatus::live, "Live", colors::green},
        {LiveMeetingStatus::ended, "Ended", colors::muted()},
        {LiveMeetingStatus::cancelled, "Cancelled", colors::red},
    };
    // The text and the colour are checked on one badge, and the colour check prints the status
    // text so that a failure names its row.
    for (const auto &c : statuses) {
        LiveMeetingStatusBadge badge(c.status);
        EXPECT_EQ(badge.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(badge.color(), c.color) << c.text;
    }
    // both of the product's own providers read "Kelmar"; only the mock one is amber
    EXPECT_EQ(LiveMeetingProviderBadge(LiveMeetingProviderType::mock).text(), "Kelmar");
    EXPECT_EQ(LiveMeetingProviderBadge(LiveMeetingProviderType::liveKit).text(), "Kelmar");
    EXPECT_EQ(LiveMeetingProviderBadge(LiveMeetingProviderType::mock).color(), colors::amber);
    EXPECT_EQ(LiveMeetingProviderBadge(LiveMeetingProviderType::liveKit).color(), colors::violet);
    EXPECT_EQ(LiveMeetingProviderBadge(LiveMeetingProviderType::twilio).text(), "Twilio Video");
    // the association's clock and formats (UTC, day first and 24 hours when none are read)
    EXPECT_EQ(summaryStartText(QDateTime(QDate(2026, 3, 5), QTime(14, 30), Qt::UTC)),
              QStringLiteral("05/03/2026 14:30"));
}

// The first part builds one card per status and checks which buttons it offers and which callback
// each one fires. The second part checks the optional line, the chips and the layout on both sides
// of the breakpoint.
TEST_F(LiveMeetingKit, SummaryCardActionsLinesAndBreakpoint) {
    const struct {
        LiveMeetingStatus status;
        QStringList buttons;
    } cases[] = {
        {LiveMeetingStatus::live, {"Open details", "Join now"}},
        {LiveMeetingStatus::scheduled, {"Open details", "Open room"}},
        {LiveMeetingStatus::waiting, {"Open details", "Open room"}},
        {LiveMeetingStatus::ended, {"Open details"}},
        {LiveMeetingStatus::cancelled, {"Open details"}},
    };
    for (const auto &c : cases) {
        // Declared inside the loop, so each card starts from zero. They also come before the View,
        // so they outlive the card whose callbacks refer to them.
        int details = 0, joins = 0;
        // The title holds markup to show that it isn't rendered as rich text, and the description
        // is three spaces rather than empty to show that a blank one is treated as missing.
        auto m = meeting("m", c.status, "h", "<b>Title</b>", "   ");
        View view(new LiveMeetingSummaryCard(
            m, [&] { ++details; }, [&] { ++joins; }));
        // "Join now" and "Open room" are two labels of the same button, joinMeetingButton, so the
        // second list holds one entry or none. A label on the wrong button, or one too many,
        // breaks the comparison.
        QStringList shown =
            visibleTexts(view, "openDetailsButton") + visibleTexts(view, "joinMeetingButton");
        EXPECT_EQ(shown, c.buttons) << storedText(c.status).toStdString();
        view.click("openDetailsButton");
        // Ended and cancelled cards have no second button to click; for them the join count must
        // stay at zero.
        if (c.buttons.size() > 1)
            view.click("joinMeetingButton");
        EXPECT_EQ(details, 1);
        EXPECT_EQ(joins, c.buttons.size() > 1 ? 1 : 0);
        // blank description, no link: neither line; the title stays plain text
        EXPECT_EQ(view.visible("liveMeetingDescription"), nullptr);
        EXPECT_EQ(view.visible("linkedMeetingLine"), nullptr);
        EXPECT_EQ(view.visible<QLabel>("liveMeetingTitle")->textFormat(), Qt::PlainText);
    }
    // The id only has to be present for the linked line to appear; nothing here looks it up.
    auto linked = meeting("m", LiveMeetingStatus::live, "h");
    linked.linkedMeetingId = QStringLiteral("x");
    // The two widths next to the breakpoint: at 699 the buttons are stacked, at 700 they stand
    // side by side. Moving the breakpoint by a single pixel fails one of the two.
    for (int width : {699, 700}) {
        // The callbacks are empty because nothing is clicked in this part; only the content and
        // the geometry matter.
        View view(new LiveMeetingSummaryCard(linked, {}, {}), width);
        EXPECT_TRUE(view.waitFor("linkedMeetingLine"));
        QStringList chips;
        // The chip's text is read from a property, since the chip is looked up as a plain widget.
        for (auto *chip : view.allVisible("liveMeetingChip"))
            chips << chip->property("chipText").toString();
        EXPECT_TRUE(chips.contains("0 active now"));
        EXPECT_TRUE(chips.contains("Interactive"));
        auto *details = view.visible("openDetailsButton");
        auto *join = view.visible("joinMeetingButton");
        if (width < 700) {
            // The added 1 lets the buttons touch but not overlap. With details at y 10 and height
            // 30, join at 40 passes (40 < 41) and join at 39 fails (40 < 40).
            EXPECT_LT(details->y() + details->height(), join->y() + 1);
            EXPECT_EQ(details->x(), join->x());
        } else {
            // The same rule across: details must end at or before the left edge of join.
            EXPECT_LT(details->x() + details->width(), join->x() + 1);
        }
    }
}

// Each tile is built from a participant row with no media behind it, so the row's fields must be
// enough to settle the initial, the microphone icon and the hand.
TEST_F(LiveMeetingKit, ParticipantTileFromTheRowAlone) {
    // The initial comes from the trimmed name in upper case, so "  bo" gives "B", and a blank or
    // empty name gives "?". The icon is "mic" only when the microphone is on and the host hasn't
    // muted it: the second row has it on but muted and gets "mic_off".
    const struct {
        const char *name;
        bool mic, mutedByHost, hand;
        QString avatar;
        QString micIcon;
        bool handPill;
    } cases[] = {
        {"ada", true, false, false, "A", "mic", false},
        {"  bo", true, true, false, "B", "mic_off", false}, // muted by the host wins
        {"   ", false, false, true, "?", "mic_off", true},  // the hand needs only the row
        {"", true, false, true, "?", "mic", true},
    };
    for (const auto &c : cases) {
        LiveMeetingParticipant p;
        p.displayName = QString::fromUtf8(c.name);
        p.micEnabled = c.mic;
        p.mutedByHost = c.mutedByHost;
        p.raisedHand = c.hand;
        // Role and connection state are the same for every row, so the status line must not change
        // with the name, the microphone or the hand.
        p.role = LiveMeetingParticipantRole::cohost;
        p.connectionState = LiveMeetingConnectionState::connected;
        View view(new LiveMeetingParticipantTile(p, false));
        EXPECT_EQ(view.text("tileAvatar"), c.avatar) << c.name;
        EXPECT_EQ(view.visible("tileMic")->property("iconName").toString(), c.micIcon) << c.name;
        EXPECT_EQ(view.visible("tileHandPill") != nullptr, c.handPill) << c.name;
        EXPECT_EQ(view.text("tileStatus"), "Co-host • Connected");
    }
}

// A button without an action must stay enabled and take a click without effect. The second one
// also passes true as its last argument, and it is the one expected in red.
TEST_F(LiveMeetingKit, ControlButtonWithoutActionLooksEnabledAndDoesNothing) {
    int taps = 0;
    LiveMeetingControlButton withAction(QStringLiteral("mic"), QStringLiteral("Mic"),
                                        [&] { ++taps; });
    LiveMeetingControlButton without(QStringLiteral("mic"), QStringLiteral("Mic"), {}, true);
    withAction.circle()->click();
    without.circle()->click();
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(without.circle()->isEnabled());
    EXPECT_EQ(without.color(), colors::red);
    EXPECT_EQ(withAction.color(), colors::violet);
}

// Calls the filter function directly, without a page, so a failure here points at the rules and
// not at the screen. The search narrows what the chosen filter lets through; it never widens it.
TEST_F(LiveMeetingsHub, FilterAndSearch) {
    const LiveMeetingHubData hub = hubOf("me", "assoc_admin");
    const struct {
        LiveMeetingHubFilter filter;
        const char *search;
        QStringList expected;
    } cases[] = {
        {LiveMeetingHubFilter::liveNow, "", {"live1"}},
        {LiveMeetingHubFilter::upcoming, "", {"soon1"}},
        {LiveMeetingHubFilter::completed, "", {"done1"}},
        // cancelled meetings only under these two
        {LiveMeetingHubFilter::hostedByMe, "", {"live1", "off1"}},
        {LiveMeetingHubFilter::invited, "", {"soon1", "done1", "off2"}},
        {LiveMeetingHubFilter::upcoming, "   ", {"soon1"}},     // spaces: no search
        {LiveMeetingHubFilter::upcoming, "numbers", {"soon1"}}, // description, any case
        {LiveMeetingHubFilter::liveNow, "ADA", {"live1"}},      // host name
        {LiveMeetingHubFilter::liveNow, "live", {}},            // status words are not searched
        {LiveMeetingHubFilter::invited, "kelmar", {}},          // nor the provider
        {LiveMeetingHubFilter::invited, "dropped", {"off2"}},
    };
    // Both the filter's label and the search text are printed on failure, as several rows share a
    // filter.
    for (const auto &c : cases)
        EXPECT_EQ(ids(filteredLiveMeetings(hub, c.filter, QString::fromUtf8(c.search))), c.expected)
            << hubFilterLabel(c.filter).toStdString() << " / " << c.search;
    // Hosting goes by the viewer's id: none of the five meetings is hosted by "nobody", so the
    // result is empty.
    EXPECT_TRUE(
        filteredLiveMeetings(hubOf("nobody", "member"), LiveMeetingHubFilter::hostedByMe, {})
            .isEmpty());
}

// Follows one page from its first list through a filter change to a search without results. The
// role is "member", which is also what hides the schedule buttons checked at the end.
TEST_F(LiveMeetingsHub, ListsChipsAndSearchOnScreen) {
    HubScope scope(hubOf("me", "member"));
    // The pointer is kept after the View takes the widget, so that the test can ask the page for
    // its state directly.
    auto *page = new LiveMeetingsHubPage;
    View view(page);
    // The hub arrives asynchronously, so a card must be on screen before anything is read. Without
    // the wait the ids could still be empty.
    ASSERT_TRUE(view.waitFor("LiveMeetingSummaryCard"));
    // No chip has been clicked yet, so this shows that the page opens on "Live now".
    EXPECT_EQ(page->shownMeetingIds(), QStringList{"live1"});
    QStringList chips = visibleTexts(view, "hubFilterChip");
    EXPECT_EQ(chips, (QStringList{"Live now", "Upcoming", "Completed", "Hosted by me", "Invited"}));
    auto chipsNow = view.allVisible<QAbstractButton>("hubFilterChip");
    // Index 4 is "Invited", by the order just checked. It shows the meetings hosted by others,
    // including the cancelled off2.
    chipsNow[4]->click();
    EXPECT_EQ(page->shownMeetingIds(), (QStringList{"soon1", "done1", "off2"}));
    // Fetched again because the filter change may have replaced the buttons; the second click
    // should go to one that is on screen now.
    chipsNow = view.allVisible<QAbstractButton>("hubFilterChip");
    chipsNow[4]->click(); // the chosen chip stays chosen
    EXPECT_TRUE(view.allVisible<QAbstractButton>("hubFilterChip")[4]->isChecked());
    // The spaces at both ends must not count as part of the search. No invited meeting contains
    // the remaining text, so the empty state appears.
    view.visible<QLineEdit>("hubSearchField")->setText("  nothing like it ");
    EXPECT_EQ(page->searchText(), "nothing like it");
    EXPECT_TRUE(view.waitFor("hubEmptyState"));
    // a member may not host: no schedule action anywhere
    EXPECT_EQ(view.visible("scheduleLiveButton"), nullptr);
    EXPECT_EQ(view.visible("scheduleLiveIconButton"), nullptr);
    EXPECT_EQ(view.visible("heroScheduleButton"), nullptr);
}

// An admin sees the full button from 920 upwards and the icon button below it, never both. The
// hero button is there at either width, so waiting for it proves that the hub has loaded before a
// button's absence is checked.
TEST_F(LiveMeetingsHub, ScheduleActionAtItsBreakpoint) {
    HubScope scope(hubOf("me", "assoc_admin"));
    for (int width : {919, 920}) {
        View view(new LiveMeetingsHubPage, width);
        ASSERT_TRUE(view.waitFor("heroScheduleButton"));
        EXPECT_EQ(view.visible("scheduleLiveButton") != nullptr, width >= 920) << width;
        EXPECT_EQ(view.visible("scheduleLiveIconButton") != nullptr, width < 920) << width;
    }
}

// The tick refreshes what depends on the time and must not fetch the hub again.
TEST_F(LiveMeetingsHub, TickRebuildsTheListWithoutReloading) {
    HubScope scope(hubOf("me", "member"));
    auto *page = new LiveMeetingsHubPage;
    View view(page);
    ASSERT_TRUE(view.waitFor("LiveMeetingSummaryCard"));
    // Taken once the first load is on screen, so the later comparison covers only loads caused by
    // ticks.
    const int loads = g_hubLoads;
    // Moving the manual clock by one interval fires the tick without any real waiting; two moves
    // must give exactly two ticks.
    scope.clock->advance(LiveMeetingsHubPage::tickInterval());
    scope.clock->advance(LiveMeetingsHubPage::tickInterval());
    EXPECT_EQ(page->tickCount(), 2);
    EXPECT_EQ(g_hubLoads, loads);
    EXPECT_EQ(page->shownMeetingIds(), QStringList{"live1"});
}

TEST_F(LiveMeetingsHub, RoomActionWithoutARoomPageSaysSo) {
    HubScope scope(hubOf("me", "member"));
    // Without the room page for this test only: the tests after it in the same process open rooms.
    const auto factory = std::exchange(liveMeetingRoomPageFactory(), {});
    // Puts the factory back on every way out, including the early return of a failed ASSERT. It is
    // declared before the View, so the factory returns only after the screen is gone.
    const auto restore = qScopeGuard([&] { liveMeetingRoomPageFactory() = factory; });
    auto *page = new LiveMeetingsHubPage;
    View view(page);
    ASSERT_TRUE(view.waitFor("joinMeetingButton"));
    view.click("joinMeetingButton");
    ASSERT_TRUE(view.waitFor("liveMeetingMessage"));
    // Nothing may have been pushed: the message appears on the hub itself, which is still the only
    // route.
    EXPECT_FALSE(view.navigator->canPop());
}

// Fills in nothing but the title, so every other value in the draft is a default of openedAt.
TEST(ScheduleLiveMeetingForm, FirstStateAndWhatItSends) {
    // opened mid-day: today at the current minute; in the last hour before midnight: tomorrow
    const struct {
        QDateTime opened;
        QDate date;
        QTime time;
    } openings[] = {
        {QDateTime(QDate(2026, 3, 5), QTime(9, 41, 37), Qt::UTC), QDate(2026, 3, 5), QTime(9, 41)},
        {QDateTime(QDate(2026, 3, 5), QTime(23, 30, 5), Qt::UTC), QDate(2026, 3, 6), QTime(23, 30)},
    };
    for (const auto &o : openings) {
        // Seconds are dropped, so 09:41:37 becomes 09:41 on the same day. At 23:30:05 the time
        // stays 23:30 but the date moves from 5 to 6 March.
        auto form = ScheduleLiveMeetingForm::openedAt(o.opened);
        // The title is the one field a newly opened form still needs; its outer spaces are
        // accepted and removed in the draft.
        form.title = QStringLiteral("  Briefing ");
        EXPECT_TRUE(form.fieldErrors().isEmpty());
        EXPECT_TRUE(form.audienceError().isEmpty());
        const LiveMeetingDraft d = form.draft();
        EXPECT_EQ(d.title, "Briefing");
        // read on the association's clock (UTC while none is known)
        EXPECT_EQ(d.scheduledStart, QDateTime(o.date, o.time, Qt::UTC));
        EXPECT_EQ(d.durationMinutes, 60);
        EXPECT_EQ(d.timeZoneId, "UTC");
        EXPECT_EQ(d.maxParticipants, 100);
        EXPECT_EQ(d.participantPolicy, LiveMeetingAudiencePolicy::allMembers);
        EXPECT_TRUE(d.allowAllMembers && d.waitingRoomEnabled && d.chatEnabled &&
                    d.attendanceTrackingEnabled && d.allowParticipantsToUseMedia);
        EXPECT_FALSE(d.watchOnlyMode || d.approvalRequiredToJoin);
        EXPECT_TRUE(d.cohostIds.isEmpty());
        EXPECT_FALSE(d.linkedMeetingId);
    }
}

// Shows what counts as an error and what the draft sends for blank and edge values. A blank limit
// sends 100, whereas "0" is no error and is sent as 0. A blank zone becomes "UTC", and spaces
// around a zone or a number are ignored.
TEST(ScheduleLiveMeetingForm, FieldEdges) {
    const struct {
        const char *title, *duration, *limit, *zone;
        QStringList errors;
        int sentLimit;
        const char *sentZone;
    } cases[] = {
        {"T", "0", "", "", {"duration"}, 100, "UTC"},
        {"T", "", "0", "  ", {"duration"}, 0, "UTC"},
        {"   ", "1", "7", " Africa/Lagos ", {"title"}, 7, "Africa/Lagos"},
        {"T", " 45 ", "100", "UTC", {}, 100, "UTC"},
    };
    for (const auto &c : cases) {
        // The opening time has no influence on the fields checked here, so the real time will do.
        ScheduleLiveMeetingForm form =
            ScheduleLiveMeetingForm::openedAt(QDateTime::currentDateTime());
        form.title = c.title;
        form.durationText = c.duration;
        form.limitText = c.limit;
        form.timeZoneText = c.zone;
        QStringList errors = form.fieldErrors().keys();
        // The errors come from a hash, whose keys have no fixed order, so they are sorted before
        // the comparison.
        errors.sort();
        EXPECT_EQ(errors, c.errors) << c.title << "/" << c.duration;
        // The draft is read even for rows with errors: building it doesn't depend on the form
        // being valid.
        EXPECT_EQ(form.draft().maxParticipants, c.sentLimit);
        EXPECT_EQ(form.draft().timeZoneId, c.sentZone);
    }
    ScheduleLiveMeetingForm form;
    form.title = "T";
    // A missing key yields an empty string, so this says that the title has no error.
    EXPECT_EQ(form.fieldErrors().value("title"), QString());
    form.title = " ";
    EXPECT_EQ(form.fieldErrors().value("title"), "Title is required.");
    form.durationText = "0";
    EXPECT_EQ(form.fieldErrors().value("duration"), "Enter a valid duration.");
}

// Each limit is tried at its last accepted value and at the first one beyond it: 200 and 201
// characters, 1440 and 1441 minutes, 100000 and 100001 participants.
TEST(ScheduleLiveMeetingForm, TheStoredLimitsAreCheckedWithTheirReason) {
    const QString longTitle(201, QLatin1Char('t'));
    // The second row is 204 characters long with its spaces and still passes, so the length is
    // counted after trimming. The two very long numbers exceed 32 and 64 bits, and must still be
    // reported as too large, not as unreadable.
    const struct {
        QString title;
        const char *duration, *limit;
        const char *field, *message;
    } cases[] = {
        {longTitle, "60", "", "title", "Title must be at most 200 characters."},
        {"  " + longTitle.left(200) + "  ", "60", "", nullptr, nullptr},
        {"T", "1441", "", "duration", "The duration can be at most 1,440 minutes (24 hours)."},
        {"T", "99999999999", "", "duration",
         "The duration can be at most 1,440 minutes (24 hours)."},
        {"T", "1440", "100000", nullptr, nullptr},
        {"T", "60", "100001", "limit", "The participant limit can be at most 100,000."},
        {"T", "60", "99999999999999999999", "limit",
         "The participant limit can be at most 100,000."},
    };
    for (const auto &c : cases) {
        ScheduleLiveMeetingForm form;
        form.title = c.title;
        form.durationText = c.duration;
        form.limitText = c.limit;
        const QHash<QString, QString> errors = form.fieldErrors();
        // A null field marks a row that must pass. It has to be left here, because the checks
        // below use the field and the message as strings.
        if (!c.field) {
            EXPECT_TRUE(errors.isEmpty()) << c.duration << "/" << c.limit;
            continue;
        }
        // Comparing all keys also proves that the one bad field doesn't bring errors on others.
        EXPECT_EQ(errors.keys(), QStringList{c.field}) << c.duration << "/" << c.limit;
        EXPECT_EQ(errors.value(c.field), c.message);
    }
}

// Ticks made under one policy survive a change to another, and an empty selection is an error only
// while its own policy is chosen.
TEST(ScheduleLiveMeetingForm, PolicyWatchOnlyAndTicksOfAnotherPolicy) {
    ScheduleLiveMeetingForm form;
    form.title = "T";
    form.setPolicy(LiveMeetingAudiencePolicy::selectedMembers);
    EXPECT_EQ(form.audienceError(), "Pick at least one member when using selected members access.");
    form.setPolicy(LiveMeetingAudiencePolicy::selectedRoles);
    EXPECT_EQ(form.audienceError(), "Pick at least one role when using selected roles access.");
    form.selectedRoles.insert("treasurer");
    form.setPolicy(LiveMeetingAudiencePolicy::selectedMembers);
    form.selectedMemberIds.insert("u7");
    form.setPolicy(LiveMeetingAudiencePolicy::allMembers);
    // The draft carries both selections although everyone is admitted; the policy decides who gets
    // in, and the lists are sent along.
    const LiveMeetingDraft d = form.draft();
    EXPECT_TRUE(d.allowAllMembers);
    EXPECT_EQ(d.selectedMemberIds, QStringList{"u7"});
    EXPECT_EQ(d.audienceRoles, QStringList{"treasurer"});
    // Switching watch-only on turns media use off, and switching it back off doesn't restore it.
    // Only the watch-only flag itself returns to its earlier value.
    form.setWatchOnly(true);
    form.setWatchOnly(false);
    EXPECT_FALSE(form.draft().allowParticipantsToUseMedia);
    EXPECT_FALSE(form.draft().watchOnlyMode);
}

// Underscores become spaces and the first letter of each word is raised, while the other letters
// stay as they are: "vice_PRESIDENT" becomes "Vice PRESIDENT", not "Vice President". A blank slug
// comes back unchanged.
TEST(ScheduleLiveMeetingForm, Humanize) {
    const struct {
        const char *slug, *label;
    } cases[] = {{"assoc_admin", "Assoc Admin"},
                 {"treasurer", "Treasurer"},
                 {"  ", "  "},
                 {"vice_PRESIDENT", "Vice PRESIDENT"}};
    for (const auto &c : cases)
        EXPECT_EQ(humanizeSlug(c.slug), QString::fromUtf8(c.label)) << c.slug;
}

TEST_F(LiveMeetingsHub, AFailedLoadShowsItsMessageUntilALaterLoadSucceeds) {
    HubScope scope(hubOf("me", "assoc_admin"));
    auto *page = new LiveMeetingsHubPage;
    View view(page);
    ASSERT_TRUE(view.waitFor("LiveMeetingSummaryCard"));
    // Typed before the failure, so that the end of the test can show that the search outlives the
    // error screen.
    view.visible<QLineEdit>("hubSearchField")->setText("board");
    g_hubFails = true;
    // Discards the loaded hub and makes the page load again, this time with the failure switched
    // on.
    core::ProviderScope::root().invalidate(liveMeetingsHubProvider);
    // The error widget is looked up by type and doesn't exist until the failure has reached the
    // page, hence the null check on every poll.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto *error = view.navigator->findChild<BillingErrorState *>();
        return error && error->isVisible();
    }));
    EXPECT_EQ(view.visible("scheduleLiveButton"), nullptr); // no action after an error
    bool shown = false;
    // Any label under the navigator may carry the message, so the check doesn't depend on how the
    // error widget is laid out.
    for (auto *l : view.navigator->findChildren<QLabel *>())
        shown = shown || l->text() == "Live meetings need the Premium plan.";
    EXPECT_TRUE(shown);
    // Must come before the invalidation, or the reload would fail once more.
    g_hubFails = false;
    core::ProviderScope::root().invalidate(liveMeetingsHubProvider);
    ASSERT_TRUE(view.waitFor("LiveMeetingSummaryCard"));
    EXPECT_EQ(view.visible<QLineEdit>("hubSearchField")->text(), "board");
    // The restored search is also applied: "board" matches the title "Board sync", so live1 is
    // still listed.
    EXPECT_EQ(page->shownMeetingIds(), QStringList{"live1"});
    EXPECT_NE(view.visible("scheduleLiveButton"), nullptr);
}
