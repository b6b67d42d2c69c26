// The reports controller on a stand-in loader paced by the test clock: overlapping range
// changes, the per-user cache, the refusal text and a controller disposed during its load.
#include "core/platform/manual_clock.h"
#include "features/financial_reports/controllers/financial_reports_controller.h"
#include "features/financial_reports/services/financial_reports_service.h"

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::financial_reports;
using namespace std::chrono_literals;

namespace {

// Answers after the range's delay with a bundle naming the range; "All time" is refused when
// `refuse` is set.
struct StandInLoader {
    // A preset without an entry here is answered after 10 ms, so the tests that advance the clock
    // by 20 ms get past any such load.
    std::map<FinancialReportDatePreset, std::chrono::milliseconds> delays;
    bool refuse = false;
    int calls = 0;

    FinancialReportsController::Loader loader() {
        return [this](FinancialReportFilters filters) {
            return answer(this, filters);
        };
    }
    static QCoro::Task<FinancialReportsBundle> answer(StandInLoader *self,
                                                      FinancialReportFilters filters) {
        // Counted before the first suspension, so `calls` is the number of loads started, finished
        // or not.
        ++self->calls;
        const FinancialReportDateRange range = filters.effectiveRange();
        const auto delay = self->delays.count(range.preset) ? self->delays[range.preset] : 10ms;
        // Read before the sleep: changing the flag while a load is under way affects the next
        // load, not this one.
        const bool refuse = self->refuse;
        co_await platform::clock().sleep(delay);
        if (refuse)
            throw FinancialReportsAccessError(
                QStringLiteral("You do not have access to association financial reports."));
        FinancialReportsBundle bundle;
        // The range is written into the filters explicitly, which lets `shown` dereference
        // `filters.range`.
        bundle.filters = filters.copyWith(range);
        MemberFinancialInsight insight;
        // All time gives "m-All time", so the selected member's id tells which range's bundle was
        // stored.
        insight.memberId = QStringLiteral("m-") + range.label();
        bundle.memberInsights = {insight};
        co_return bundle;
    }
};

class FinancialReportsControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The cache is static and outlives controllers and tests, so it is emptied both before and
        // after each one.
        FinancialReportsController::clearCacheForTests();
        // The platform owns the manual clock from here on; the raw `clock` pointer is good for
        // advancing it until TearDown puts the previous clock back.
        previous = platform::replaceClock(std::unique_ptr<platform::Clock>(clock));
    }
    void TearDown() override {
        platform::replaceClock(std::move(previous));
        FinancialReportsController::clearCacheForTests();
    }
    std::unique_ptr<FinancialReportsController> make() {
        // The user is read through the lambda when the controller asks, so a test switches users
        // by assigning `user`.
        return std::make_unique<FinancialReportsController>(stand.loader(),
                                                            [this] { return user; });
    }
    // Needs a bundle; callers assert that one is there first.
    static FinancialReportDatePreset shown(const FinancialReportsController &c) {
        return c.bundle()->filters.range->preset;
    }

    platform::ManualClock *clock = new platform::ManualClock;
    std::unique_ptr<platform::Clock> previous;
    StandInLoader stand;
    QString user = QStringLiteral("u1");
};

} // namespace

TEST_F(FinancialReportsControllerTest, OnlyTheNewestRangeChangeIsStored) {
    using P = FinancialReportDatePreset;
    // With 200 and 50 ms the newest load is done after 50 ms, so loading has ended although the
    // older one still runs. With 50 and 200 ms the older one ends first, and that must not end the
    // loading state.
    struct {
        const char *name;
        std::chrono::milliseconds first, second;
    } const cases[] = {{"the older ends later", 200ms, 50ms},
                       {"the older ends first", 50ms, 200ms}};
    for (const auto &c : cases) {
        FinancialReportsController::clearCacheForTests();
        stand.delays = {{P::thisYear, c.first}, {P::allTime, c.second}};
        auto controller = make();
        auto a =
            controller->updateRange(FinancialReportDateRange::forPreset(P::thisYear, clock->now()));
        auto b = controller->updateRange(FinancialReportDateRange::allTime());
        clock->advance(std::min(c.first, c.second));
        EXPECT_EQ(controller->isLoading(), c.first < c.second) << c.name;
        // At least 350 ms have now passed, beyond the longer delay of 200 ms, so both loads have
        // answered.
        clock->advance(300ms);
        ASSERT_TRUE(controller->bundle()) << c.name;
        EXPECT_EQ(shown(*controller), P::allTime) << c.name;
        EXPECT_FALSE(controller->isLoading()) << c.name;
        EXPECT_EQ(controller->selectedMemberId(), QStringLiteral("m-All time")) << c.name;
    }
}

TEST_F(FinancialReportsControllerTest, TheCacheIsPerUserAndSurvivesTheController) {
    {
        auto first = make();
        auto run = first->bootstrap();
        EXPECT_TRUE(first->isLoading());
        clock->advance(20ms);
        ASSERT_TRUE(first->bundle());
        first->selectMember(QStringLiteral("elsewhere"));
    }
    // The same user: the cached bundle at once, and the reload after it never shows loading.
    auto again = make();
    bool everLoading = false;
    // Connected before bootstrap and checked on each signal, so even a brief loading state between
    // two clock steps would be caught.
    QObject::connect(again.get(), &FinancialReportsController::changed,
                     [&] { everLoading = everLoading || again->isLoading(); });
    auto run = again->bootstrap();
    ASSERT_TRUE(again->bundle());
    EXPECT_FALSE(again->isLoading());
    clock->advance(20ms);
    EXPECT_FALSE(everLoading);
    // One load by the first controller and one reload behind the cached copy.
    EXPECT_EQ(stand.calls, 2);

    // Another user finds nothing of the first.
    user = QStringLiteral("u2");
    auto other = make();
    auto otherRun = other->bootstrap();
    EXPECT_FALSE(other->bundle());
    EXPECT_TRUE(other->isLoading());
    clock->advance(20ms);

    // Nobody signed in: nothing is cached.
    user.clear();
    auto anonymous = make();
    auto anonymousRun = anonymous->bootstrap();
    // This load finishes, yet the next controller without a user must still start empty.
    clock->advance(20ms);
    auto later = make();
    auto laterRun = later->bootstrap();
    EXPECT_FALSE(later->bundle());
    clock->advance(20ms);
}

TEST_F(FinancialReportsControllerTest, TheRefusalTextAndAFailedReloadKeepsTheBundle) {
    stand.refuse = true;
    auto controller = make();
    auto run = controller->bootstrap();
    clock->advance(20ms);
    EXPECT_FALSE(controller->bundle());
    // The loader throws the text without "Bad state: "; the prefix is added on the way to
    // `error()`.
    EXPECT_EQ(controller->error(),
              "Bad state: You do not have access to association financial reports.");
    stand.refuse = false;
    auto retry = controller->load();
    clock->advance(20ms);
    ASSERT_TRUE(controller->bundle());
    EXPECT_TRUE(controller->error().isEmpty());
    stand.refuse = true;
    auto reload = controller->refresh();
    clock->advance(20ms);
    // After a failed reload the old bundle and the new error stand side by side.
    EXPECT_TRUE(controller->bundle());
    EXPECT_FALSE(controller->error().isEmpty());
}

TEST_F(FinancialReportsControllerTest, AControllerDisposedDuringItsLoadWritesOnlyTheCache) {
    auto controller = make();
    auto run = controller->bootstrap();
    // The load is asleep on the clock at this point. It still resumes when the clock advances, and
    // the next controller finds its bundle in the cache at once, before its own load has answered.
    controller.reset();
    clock->advance(20ms);
    auto next = make();
    auto nextRun = next->bootstrap();
    ASSERT_TRUE(next->bundle());
    EXPECT_FALSE(next->isLoading());
    clock->advance(20ms);
}
