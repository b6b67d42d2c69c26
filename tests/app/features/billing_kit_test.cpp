// The page kit's narrow rules (the card surface's padding and radius, the error panel in little
// height, the search bar's clear button) and the plan model's free and limit rules.
#include "app/core/widgets_fixture.h"

#include "features/billing/models/plan_pricing.h"
#include "features/billing/models/subscription_plan_model.h"
#include "features/billing/widgets/billing_error_state.h"
#include "features/shared/widgets/meetings_search_bar.h"
#include "features/shared/widgets/meetings_shell.h"
#include "features/shared/widgets/premium_surface.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace kelmar;

namespace {

class BillingKit : public test::WidgetsFixture {};

// The surface's contents margins and radius in a window of `width`.
std::pair<QMargins, int> surfaceIn(int width, QMargins padding, int radius) {
    // The window owns the layout and the surface through Qt's parent chain and takes both along on
    // return. The margins and the radius are handed back as copies for that reason.
    QWidget window;
    window.resize(width, 700);
    auto *layout = new QVBoxLayout(&window);
    auto *surface = new PremiumSurface(new QLabel("x"), padding, radius);
    layout->addWidget(surface);
    window.show();
    // Lets the window's size reach the surface before its margins are read.
    QApplication::processEvents();
    return {surface->layout()->contentsMargins(), surface->cornerRadius()};
}

// The pairs 599 and 600 pin the boundary: 600 itself keeps the given values. Below it, a padding
// of 24 becomes 16 and radius 28 becomes 20. The uneven padding 20, 8, 40, 12 becomes 30 on every
// side, which is (20 + 40) / 2, while its radius of 16 is small enough to stay.
TEST_F(BillingKit, SurfaceUsesOnePaddingAllRoundBelow600) {
    struct Case {
        int width;
        QMargins padding;
        int radius;
        QMargins expected;
        int expectedRadius;
    } cases[] = {
        {599, {24, 24, 24, 24}, 28, {16, 16, 16, 16}, 20},
        {600, {24, 24, 24, 24}, 28, {24, 24, 24, 24}, 28},
        {599, {20, 8, 40, 12}, 16, {30, 30, 30, 30}, 16},
        {600, {20, 8, 40, 12}, 16, {20, 8, 40, 12}, 16},
    };
    for (const Case &c : cases) {
        const auto [margins, radius] = surfaceIn(c.width, c.padding, c.radius);
        EXPECT_EQ(margins, c.expected) << c.width;
        EXPECT_EQ(radius, c.expectedRadius) << c.width;
    }
}

// One panel is resized in place, so the compact form has to follow a change of height and not just
// the height at creation.
TEST_F(BillingKit, ErrorPanelTurnsCompactInLittleHeight) {
    auto *panel = place(new BillingErrorState("Title", "Message"));
    panel->setFixedHeight(400);
    QApplication::processEvents();
    EXPECT_FALSE(panel->isCompact());
    panel->setFixedHeight(259);
    QApplication::processEvents();
    EXPECT_TRUE(panel->isCompact());
    EXPECT_TRUE(panel->findChild<QWidget *>("errorScroll"));
}

// 719 is compact and 720 is not. The same shell crosses the boundary, so it must also leave the
// compact form again.
TEST_F(BillingKit, ShellIsCompactOnNarrowWindows) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *shell = new MeetingsShell("Title", " ", {});
    layout->addWidget(shell);
    window.resize(719, 600);
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(shell->isCompact());
    window.resize(720, 600);
    QApplication::processEvents();
    EXPECT_FALSE(shell->isCompact());
}

TEST_F(BillingKit, SearchBarClearsAndReportsEveryEdit) {
    QStringList seen;
    auto *bar = place(new MeetingsSearchBar(nullptr, [&](const QString &t) { seen << t; }));
    auto *clear = bar->findChild<QToolButton *>("searchClearButton");
    EXPECT_FALSE(clear->isVisible());
    // Text set from code is reported like typed text, and it brings up the clear button.
    bar->field()->setText("agm");
    EXPECT_TRUE(clear->isVisible());
    clear->click();
    // Clearing is reported as an edit to an empty string, so a listener needs no separate signal
    // for the button.
    EXPECT_EQ(seen, (QStringList{"agm", ""}));
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(bar->field()->placeholderText(), "Search meetings, venues, hosts, or agenda...");
}

// Either rule makes a plan free: the name, trimmed and in any case, even at price 9, or a price of
// zero or less under any name. For the label, 999998 is still printed as a number and 999999 is
// the value that reads as unlimited.
TEST(BillingModels, FreeAndMemberLimitRules) {
    struct Case {
        const char *name;
        double price;
        int limit;
        bool free;
        const char *label;
    } cases[] = {
        {" Free ", 9, 50, true, "Up to 50 members"},
        {"basic", 0, 150, true, "Up to 150 members"},
        {"basic", -1, 150, true, "Up to 150 members"},
        {"standard", 29, 999998, false, "Up to 999998 members"},
        {"premium", 59, 999999, false, "Unlimited members"},
    };
    for (const Case &c : cases) {
        SubscriptionPlanModel p;
        p.name = c.name;
        p.price = c.price;
        p.memberLimit = c.limit;
        EXPECT_EQ(p.isFree(), c.free) << c.name << " " << c.price;
        EXPECT_EQ(p.memberLimitLabel(), c.label) << c.limit;
    }
}

TEST(BillingModels, StoredPlansAreCompletedAndTheOfferStandsInForNone) {
    // No rows at all yields the four built-in plans, ordered from free to premium.
    const QList<SubscriptionPlanModel> none = SubscriptionPlanModel::listFromRows({});
    ASSERT_EQ(none.size(), 4);
    EXPECT_EQ(none.first().name, "free");
    EXPECT_EQ(none.last().name, "premium");
    const QList<SubscriptionPlanModel> stored = SubscriptionPlanModel::listFromRows(
        QJsonArray{QJsonObject{{"id", "p1"}, {"name", "free"}, {"price", 0}},
                   QJsonObject{{"id", "p2"}, {"name", "club"}, {"display_name", "Club"}}});
    // As soon as there are stored rows they are taken as they are and not filled up to four plans.
    ASSERT_EQ(stored.size(), 2);
    // The first row has no display name, so one is derived from its name.
    EXPECT_EQ(stored[0].displayName, "Free");
    EXPECT_EQ(stored[1].displayName, "Club");
    // The third built-in plan, priced for a year: two decimals and the interval as a suffix.
    EXPECT_EQ(amountDisplay(BillingInterval::yearly, planAmount(none[2], BillingInterval::yearly)),
              "$239.04/year");
}

} // namespace
