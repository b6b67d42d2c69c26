// The period a financial report covers, as whole local calendar days, and the report filter.
// Bounds are inclusive: a stored time counts on its local calendar day, whatever its time of day,
// the same way finance takes an invoice's due day.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace kelmar::financial_reports {

// The order is kept: the overview export writes the position.
enum class FinancialReportDatePreset {
    thisMonth,
    last30Days,
    thisQuarter,
    thisYear,
    allTime,
    custom
};

QString financialReportDatePresetLabel(FinancialReportDatePreset preset);

struct FinancialReportDateRange {
    FinancialReportDatePreset preset = FinancialReportDatePreset::thisMonth;
    std::optional<QDate> start;
    std::optional<QDate> end;

    // Each preset from the clock seam's "now"; `now` and `zone` let a caller or a test fix both.
    // Without a zone the association's calendar zone is used.
    static FinancialReportDateRange thisMonth();
    static FinancialReportDateRange last30Days();
    static FinancialReportDateRange thisQuarter();
    static FinancialReportDateRange thisYear();
    static FinancialReportDateRange forPreset(FinancialReportDatePreset preset,
                                              const QDateTime &now,
                                              const std::optional<QTimeZone> &zone = std::nullopt);
    static const FinancialReportDateRange &allTime();

    bool isBounded() const { return start.has_value() && end.has_value(); }
    bool contains(const QDateTime &value,
                  const std::optional<QTimeZone> &zone = std::nullopt) const;
    QString label() const { return financialReportDatePresetLabel(preset); }

    // The range of the same length just before this one (a calendar month for a month range,
    // a quarter for a quarter, a year for a year); none for an unbounded range.
    std::optional<FinancialReportDateRange> previous() const;

    friend bool operator==(const FinancialReportDateRange &,
                           const FinancialReportDateRange &) = default;
};

struct FinancialReportFilters {
    std::optional<FinancialReportDateRange> range;

    FinancialReportDateRange effectiveRange() const;
    FinancialReportFilters copyWith(const FinancialReportDateRange &next) const {
        return FinancialReportFilters{next};
    }

    bool operator==(const FinancialReportFilters &) const = default;
};

} // namespace kelmar::financial_reports
