// Report periods in a zone with daylight saving: every preset, the inclusive day bounds, the
// all-time range and the previous period of the same length.
#include "core/platform/manual_clock.h"
#include "features/financial_reports/models/financial_report_date_range.h"

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::financial_reports;

namespace {

// Passed explicitly to the range calls that take a zone, so those cases do not depend on the time
// zone of the machine running the tests.
const QTimeZone kBerlin("Europe/Berlin");

// The default of noon keeps a case away from day borders: 12:00 in Berlin is 10:00 UTC in summer
// and 11:00 UTC in winter, the same date in both zones. Cases about midnight pass the hour and
// minute themselves.
QDateTime berlin(int y, int m, int d, int h = 12, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min), kBerlin);
}

struct PresetCase {
    const char *name;
    FinancialReportDatePreset preset;
    // An instant that may be given in another zone; the expected dates are always Berlin dates.
    QDateTime now;
    QDate start;
    // Inclusive, so a whole month ends on its last day and not on the first of the next.
    QDate end;
};

} // namespace

TEST(FinancialReportDateRanges, PresetsFromTheLocalDay) {
    using P = FinancialReportDatePreset;
    // Rows sit where a wrong zone or month length would show. 00:05 on 1 January in Berlin is
    // still 23:05 UTC on 31 December 2023, so reading the UTC date would give the fourth quarter
    // of 2023. The 30-day period counts today: 30 June minus 29 days is 1 June.
    const PresetCase cases[] = {
        {"December", P::thisMonth, berlin(2024, 12, 15), {2024, 12, 1}, {2024, 12, 31}},
        {"leap February", P::thisMonth, berlin(2024, 2, 10), {2024, 2, 1}, {2024, 2, 29}},
        {"plain February", P::thisMonth, berlin(2023, 2, 10), {2023, 2, 1}, {2023, 2, 28}},
        // 23:30 UTC on 30 June is already 1 July in Berlin.
        {"local day of a late UTC stamp",
         P::thisMonth,
         QDateTime(QDate(2024, 6, 30), QTime(23, 30), QTimeZone::utc()),
         {2024, 7, 1},
         {2024, 7, 31}},
        {"first quarter from January",
         P::thisQuarter,
         berlin(2024, 1, 1, 0, 5),
         {2024, 1, 1},
         {2024, 3, 31}},
        {"first quarter from March",
         P::thisQuarter,
         berlin(2024, 3, 31, 23, 50),
         {2024, 1, 1},
         {2024, 3, 31}},
        {"fourth quarter", P::thisQuarter, berlin(2024, 11, 5), {2024, 10, 1}, {2024, 12, 31}},
        {"year", P::thisYear, berlin(2024, 7, 4), {2024, 1, 1}, {2024, 12, 31}},
        {"last 30 days without a change",
         P::last30Days,
         berlin(2024, 6, 30),
         {2024, 6, 1},
         {2024, 6, 30}},
        // The clocks went forward on 31 March 2024: 29 fixed days back from midnight of 15 April
        // end at 23:00 on 16 March.
        {"last 30 days across the spring change",
         P::last30Days,
         berlin(2024, 4, 15),
         {2024, 3, 16},
         {2024, 4, 15}},
    };
    for (const PresetCase &c : cases) {
        const auto range = FinancialReportDateRange::forPreset(c.preset, c.now, kBerlin);
        EXPECT_EQ(range.preset, c.preset) << c.name;
        EXPECT_EQ(range.start, c.start) << c.name;
        EXPECT_EQ(range.end, c.end) << c.name;
    }
}

TEST(FinancialReportDateRanges, BoundsAreWholeLocalDays) {
    const auto june = FinancialReportDateRange::forPreset(FinancialReportDatePreset::thisMonth,
                                                          berlin(2024, 6, 10), kBerlin);
    // The rows probe both edges from each side. The end is stored as a date, yet 23:59 on that day
    // must still match, while 00:00 on 1 July must not. The UTC rows fall on the other side of the
    // edge once converted: 22:30 UTC on 31 May is 00:30 on 1 June.
    struct {
        const char *name;
        QDateTime value;
        bool inside;
    } const cases[] = {
        {"start day at midnight", berlin(2024, 6, 1, 0, 0), true},
        {"end day late", berlin(2024, 6, 30, 23, 59), true},
        {"the day before", berlin(2024, 5, 31, 23, 59), false},
        {"the day after", berlin(2024, 7, 1, 0, 0), false},
        {"23:30 UTC on 30 June is 1 July here",
         QDateTime(QDate(2024, 6, 30), QTime(23, 30), QTimeZone::utc()), false},
        {"22:30 UTC on 31 May is 1 June here",
         QDateTime(QDate(2024, 5, 31), QTime(22, 30), QTimeZone::utc()), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(june.contains(c.value, kBerlin), c.inside) << c.name;

    const auto &all = FinancialReportDateRange::allTime();
    EXPECT_EQ(all.preset, FinancialReportDatePreset::allTime);
    EXPECT_EQ(all.label(), "All time");
    EXPECT_TRUE(all.contains(berlin(1900, 1, 1), kBerlin));
    EXPECT_TRUE(all.contains(berlin(2999, 12, 31), kBerlin));
    // One missing bound is enough to lift the limit: the year 2000 matches although the start is 1
    // January 2024.
    const FinancialReportDateRange halfOpen{FinancialReportDatePreset::custom, QDate(2024, 1, 1),
                                            std::nullopt};
    EXPECT_TRUE(halfOpen.contains(berlin(2000, 1, 1), kBerlin));
}

TEST(FinancialReportDateRanges, FiltersDefaultToTheCurrentMonthOfTheClock) {
    // The clock is shared by the whole process, so the old one is kept and put back at the end.
    // The checks in between use EXPECT, which carries on after a failure; a failing ASSERT would
    // return early and leave the manual clock in place for later tests.
    auto previous = platform::replaceClock(
        std::make_unique<platform::ManualClock>(QDateTime(QDate(2024, 2, 20), QTime(9, 0))));
    // With no range chosen, the filters fall back to the month of the clock: 20 February 2024
    // gives an end of 29 February.
    const FinancialReportFilters none;
    EXPECT_EQ(none.effectiveRange().preset, FinancialReportDatePreset::thisMonth);
    EXPECT_EQ(none.effectiveRange().end, QDate(2024, 2, 29));
    // An explicit all-time choice must stay distinct from no choice, or it would turn back into
    // the current month.
    const auto all = none.copyWith(FinancialReportDateRange::allTime());
    EXPECT_FALSE(all.effectiveRange().isBounded());
    EXPECT_EQ(FinancialReportDateRange::thisYear().start, QDate(2024, 1, 1));
    platform::replaceClock(std::move(previous));
}

TEST(FinancialReportDateRanges, PreviousPeriodOfTheSameLength) {
    using P = FinancialReportDatePreset;
    // Month and quarter presets step back by calendar unit, not by day count. February 2024 has 29
    // days, and 29 days ending on 31 January would start on 3 January, not the expected 1 January.
    // The 30-day preset does keep its day count: 2 to 31 May is 30 days.
    struct {
        const char *name;
        FinancialReportDateRange range;
        QDate start;
        QDate end;
    } const cases[] = {
        {"February 2024",
         {P::thisMonth, QDate(2024, 2, 1), QDate(2024, 2, 29)},
         {2024, 1, 1},
         {2024, 1, 31}},
        {"March after a leap February",
         {P::thisMonth, QDate(2024, 3, 1), QDate(2024, 3, 31)},
         {2024, 2, 1},
         {2024, 2, 29}},
        {"a quarter",
         {P::thisQuarter, QDate(2024, 1, 1), QDate(2024, 3, 31)},
         {2023, 10, 1},
         {2023, 12, 31}},
        {"last 30 days",
         {P::last30Days, QDate(2024, 6, 1), QDate(2024, 6, 30)},
         {2024, 5, 2},
         {2024, 5, 31}},
    };
    for (const auto &c : cases) {
        const auto prior = c.range.previous();
        // ASSERT stops the test here on an empty result, before the lines below dereference it.
        ASSERT_TRUE(prior) << c.name;
        EXPECT_EQ(prior->start, c.start) << c.name;
        EXPECT_EQ(prior->end, c.end) << c.name;
    }
    // A range without bounds has no length to step back by, so the result is empty.
    EXPECT_FALSE(FinancialReportDateRange::allTime().previous());
}
