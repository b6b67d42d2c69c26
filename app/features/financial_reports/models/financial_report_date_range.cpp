/*
 * Turns a preset and a moment into a range of calendar days, tests whether an instant falls inside
 * such a range, and derives the earlier period to compare it with. Both end days belong to the
 * range, and a range lacking either end is treated as unbounded. Instants are converted to the
 * given zone, or else to the association's calendar zone, before their date is taken, so the same
 * zone should be used for building and for testing a range.
 */
#include "features/financial_reports/models/financial_report_date_range.h"

#include "core/platform/clock.h"
#include "core/time/association_time.h"

namespace kelmar::financial_reports {

namespace {

constexpr qint64 kDaySeconds = 24 * 60 * 60;
// Counts back from today, which is itself included: 29 earlier days and today make 30.
constexpr int kLast30DaysBack = 29;

QDateTime inZone(const QDateTime &value, const std::optional<QTimeZone> &zone) {
    return value.toTimeZone(zone.value_or(core::AssociationTime::calendarZone()));
}

// Stepping to the next month and back one day handles month lengths, leap years and December: for
// February 2024 it goes from 1 March to 29 February.
QDate lastDayOfMonth(int year, int month) {
    const QDate first(year, month, 1);
    return first.addMonths(1).addDays(-1);
}

} // namespace

QString financialReportDatePresetLabel(FinancialReportDatePreset preset) {
    switch (preset) {
    case FinancialReportDatePreset::thisMonth:
        return QStringLiteral("This month");
    case FinancialReportDatePreset::last30Days:
        return QStringLiteral("Last 30 days");
    case FinancialReportDatePreset::thisQuarter:
        return QStringLiteral("This quarter");
    case FinancialReportDatePreset::thisYear:
        return QStringLiteral("This year");
    case FinancialReportDatePreset::allTime:
        return QStringLiteral("All time");
    case FinancialReportDatePreset::custom:
        return QStringLiteral("Custom");
    }
    return {};
}

FinancialReportDateRange FinancialReportDateRange::forPreset(FinancialReportDatePreset preset,
                                                             const QDateTime &now,
                                                             const std::optional<QTimeZone> &zone) {
    // The zone decides which day, and so which month, is current: 23:30 UTC on 31 January is
    // already 1 February at +02:00, and thisMonth then means February.
    const QDate today = inZone(now, zone).date();
    const int y = today.year();
    const int m = today.month();
    FinancialReportDateRange range;
    range.preset = preset;
    switch (preset) {
    case FinancialReportDatePreset::thisMonth:
        range.start = QDate(y, m, 1);
        range.end = lastDayOfMonth(y, m);
        break;
    case FinancialReportDatePreset::last30Days: {
        // A fixed span of 29 days of 24 hours back from local midnight: across a spring change
        // it lands late on the evening before, so the range holds one more calendar day.
        const QDateTime midnight(today, QTime(0, 0),
                                 zone.value_or(core::AssociationTime::calendarZone()));
        range.start = inZone(midnight.addSecs(-kLast30DaysBack * kDaySeconds), zone).date();
        range.end = today;
        break;
    }
    case FinancialReportDatePreset::thisQuarter: {
        // Quarters are numbered from 0. For August, (8 - 1) / 3 is 2, so the range starts in month
        // 7 and ends in month 9.
        const int q = (m - 1) / 3;
        range.start = QDate(y, 3 * q + 1, 1);
        range.end = lastDayOfMonth(y, 3 * q + 3);
        break;
    }
    case FinancialReportDatePreset::thisYear:
        range.start = QDate(y, 1, 1);
        range.end = QDate(y, 12, 31);
        break;
    // Both ends stay unset, which contains reads as no limit. A custom range gets its dates from
    // the caller.
    case FinancialReportDatePreset::allTime:
    case FinancialReportDatePreset::custom:
        break;
    }
    return range;
}

FinancialReportDateRange FinancialReportDateRange::thisMonth() {
    return forPreset(FinancialReportDatePreset::thisMonth, platform::clock().now());
}

FinancialReportDateRange FinancialReportDateRange::last30Days() {
    return forPreset(FinancialReportDatePreset::last30Days, platform::clock().now());
}

FinancialReportDateRange FinancialReportDateRange::thisQuarter() {
    return forPreset(FinancialReportDatePreset::thisQuarter, platform::clock().now());
}

FinancialReportDateRange FinancialReportDateRange::thisYear() {
    return forPreset(FinancialReportDatePreset::thisYear, platform::clock().now());
}

const FinancialReportDateRange &FinancialReportDateRange::allTime() {
    // One shared instance is enough because this range does not depend on the clock; the other
    // presets are worked out afresh on each call.
    static const FinancialReportDateRange range{FinancialReportDatePreset::allTime, std::nullopt,
                                                std::nullopt};
    return range;
}

bool FinancialReportDateRange::contains(const QDateTime &value,
                                        const std::optional<QTimeZone> &zone) const {
    if (!start || !end)
        return true;
    // Whole days are compared, not instants, so a payment at 23:59 on the end day still counts.
    const QDate day = inZone(value, zone).date();
    return day >= *start && day <= *end;
}

std::optional<FinancialReportDateRange> FinancialReportDateRange::previous() const {
    if (!start || !end)
        return std::nullopt;
    FinancialReportDateRange prior;
    prior.preset = FinancialReportDatePreset::custom;
    // Whole months are compared with whole months, whatever their length. last30Days is kept out
    // because it can look like a month by chance: on 30 April it runs from 1 to 30 April, and its
    // predecessor must be the 30 days from 2 to 31 March, not all of March.
    const bool wholeMonths = preset != FinancialReportDatePreset::last30Days && start->day() == 1 &&
                             end->addDays(1).day() == 1;
    if (wholeMonths) {
        // The count includes both end months: April to June gives 6 - 4 + 1 = 3, so the prior
        // range is January to March. The year term carries ranges that cross New Year.
        const int months = (end->year() - start->year()) * 12 + end->month() - start->month() + 1;
        prior.start = start->addMonths(-months);
        prior.end = start->addDays(-1);
    } else {
        // The prior range has the same number of days and ends the day before this one starts: 10
        // to 16 May is 7 days, which gives 3 to 9 May.
        const qint64 days = start->daysTo(*end) + 1;
        prior.end = start->addDays(-1);
        prior.start = start->addDays(-days);
    }
    return prior;
}

FinancialReportDateRange FinancialReportFilters::effectiveRange() const {
    // An unset range is resolved at each call, so it follows the clock into a new month.
    return range ? *range : FinancialReportDateRange::thisMonth();
}

} // namespace kelmar::financial_reports
