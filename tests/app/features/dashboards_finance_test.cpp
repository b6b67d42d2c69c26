// The finance cards of the administrator's and treasurer's dashboards: months, buckets and the
// trend over small ledgers, the chart painters' geometry, the treasurer's figures and payment
// rows, and on the shared backend what each card shows of its own association, its live reload
// and its failed reads ("--", never zero).
#include "app/features/dashboards_fixture.h"
#include "app/features/page_view.h"
#include "support/scoped_time_zone.h"

#include "core/services/time_stamps.h"
#include "core/theme/app_theme.h"
#include "core/time/association_time.h"
#include "features/assoc_admin/widgets/financial_summary.h"
#include "features/dashboards/flow_chart.h"
#include "features/dashboards/flow_chart_painter.h"
#include "features/dashboards/ledger_flow.h"
#include "features/treasurer/widgets/cash_flow_chart.h"
#include "features/treasurer/widgets/financial_cards.h"
#include "features/treasurer/widgets/recent_transactions.h"

#include <QGridLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace kelmar::test {
namespace {

using dashboards::FlowAmounts;
using dashboards::FlowChartPainter;
using dashboards::FlowChartStyle;
using dashboards::FlowPoint;

// Builds a time in the machine's zone. The default of noon keeps a date clear of midnight, where a
// shift of an hour or two would change the day or month.
QDateTime local(int y, int m, int d, int h = 12) {
    return QDateTime(QDate(y, m, d), QTime(h, 0));
}

// The amount is a QJsonValue so that a test can pass a number, numeric text such as "12.50" or
// text that is no number.
QJsonObject entry(const char *type, const QJsonValue &amount, const QString &occurredAt) {
    return {{"entry_type", type}, {"amount", amount}, {"occurred_at", occurredAt}};
}

QStringList labels(const QList<FlowPoint> &points) {
    QStringList out;
    for (const FlowPoint &p : points)
        out << p.label;
    return out;
}

TEST(LedgerFlow, MonthsEndWithTheCurrentOneAndCarryEnglishLabels) {
    // The cases sit on awkward dates: a window crossing the year's end, the 31st, from which
    // stepping back meets months without such a day, and the very first moment of January.
    const struct {
        QDateTime now;
        int count;
        const char *labels;
    } cases[] = {
        {local(2026, 2, 10), 5, "Oct Nov Dec Jan Feb"},
        {local(2026, 7, 31, 23), 7, "Jan Feb Mar Apr May Jun Jul"},
        {local(2026, 1, 1, 0), 2, "Dec Jan"},
    };
    for (const auto &c : cases) {
        const QList<QDateTime> months = dashboards::lastMonths(c.now, c.count);
        EXPECT_EQ(labels(dashboards::emptyPoints(months)).join(' '), QLatin1String(c.labels));
        // The months are given as their first day at midnight, whatever day and hour `now` has, so
        // 31 July 23:00 yields 1 July 00:00.
        EXPECT_EQ(months.last(),
                  QDateTime(QDate(c.now.date().year(), c.now.date().month(), 1), QTime(0, 0)));
    }
    // Five months ending in August begin in April. The text form carries no offset, so it stands
    // for local time.
    EXPECT_EQ(localTimestampText(dashboards::lastMonths(local(2026, 8, 20), 5).first()),
              "2026-04-01T00:00:00.000");
}

TEST(LedgerFlow, RowsCountInTheirMonthOnTheAssociationsClockAndOnlyInsideTheWindow) {
    // The association two hours ahead of UTC all year, on a machine in UTC.
    ScopedTimeZone zone("UTC");
    // The settings are shared by the whole process, so the test clears them at its end. With the
    // machine on UTC, a row placed by the machine's clock and one placed by the association's can
    // land in different months.
    core::AssociationTime::setSettings({"Africa/Johannesburg", {}, {}});
    const QList<QDateTime> months = dashboards::lastMonths(local(2026, 4, 15), 5);
    // The first row is 23:30 UTC on 31 March, which is 01:30 on 1 April two hours ahead, so it
    // belongs to April. The three 999 rows must stay out of the buckets but not out of the totals
    // below.
    const QJsonArray rows{
        entry("net_income", 100, "2026-03-31T23:30:00Z"),                 // April here
        entry("approved_offline_income", "12.50", "2026-03-15T10:00:00"), // no offset: local
        entry("approved_expense", 40, "2026-04-02 08:00:00+02"),
        entry("net_income", "twelve", "2026-04-03T10:00:00Z"), // no number: 0
        entry("net_income", -30, "2026-04-04T10:00:00Z"),      // a refund lowers income
        entry("net_income", 999, "2026-05-01T10:00:00Z"),      // after the current month
        entry("net_income", 999, "2023-04-10T10:00:00Z"),      // three years ago
        entry("net_income", 999, "not a time"),
    };
    const QList<FlowPoint> signedPoints =
        dashboards::bucketLedger(rows, months, FlowAmounts::signedAmounts);
    EXPECT_EQ(labels(signedPoints).join(' '), "Dec Jan Feb Mar Apr");
    // March holds only the offline income, given as text and still read as 12.5.
    EXPECT_EQ(signedPoints[3], (FlowPoint{"Mar", 12.5, 0}));
    // April's income is 100 + 0 - 30 = 70: the unreadable amount adds nothing and the refund is
    // subtracted. Only approved_expense goes to the expense side.
    EXPECT_EQ(signedPoints[4], (FlowPoint{"Apr", 70, 40}));
    // The treasurer's chart skips what is not above zero.
    const QList<FlowPoint> positive =
        dashboards::bucketLedger(rows, months, FlowAmounts::positiveOnly);
    // Here the -30 row is left out instead of subtracted, so the same April shows 100. The two
    // modes differ only for amounts below zero.
    EXPECT_EQ(positive[4], (FlowPoint{"Apr", 100, 40}));
    // Totals take every row of any date, with its sign.
    const dashboards::FlowTotals totals = dashboards::ledgerTotals(rows);
    // The sum is 3079.5. Even the 999 row whose date cannot be read counts, since totals never
    // need to place a row in a month.
    EXPECT_DOUBLE_EQ(totals.income, 100 + 12.5 - 30 + 999 * 3);
    EXPECT_DOUBLE_EQ(totals.expense, 40);
    core::AssociationTime::clear();
}

TEST(LedgerFlow, TrendOfTheMonthlyNetAndItsBadgeText) {
    const struct {
        double previous, current, trend;
    } cases[] = {
        {0, 0, 0},       {0, 20, 100},    {0, -20, -100}, // a fall after a zero month is a fall
        {200, 150, -25}, {-100, -50, 50}, {100, 400, 300},
    };
    for (const auto &c : cases) {
        // The current net is split into the two sides a point has: -20 becomes income 0 and
        // expense 20, so the function has to work out the net itself.
        const QList<FlowPoint> points{{"Mar", c.previous, 0},
                                      {"Apr", std::max(c.current, 0.0), std::max(-c.current, 0.0)}};
        // The change is measured against the size of the previous net: from -100 to -50 is +50, a
        // rise, although both are negative. After a zero month there is no base to divide by, so
        // the sign of the new net gives 100 or -100.
        EXPECT_DOUBLE_EQ(dashboards::netTrendPercent(points), c.trend)
            << c.previous << " -> " << c.current;
    }
    EXPECT_EQ(dashboards::netTrendPercent({}), 0);
    // The text drops the sign, rounds to one decimal and stops at 999.0, so -12.345 reads "12.3%"
    // and 1500 reads "999.0%". The direction has to be shown by other means.
    EXPECT_EQ(dashboards::trendBadgeText(-12.345), "12.3%");
    EXPECT_EQ(dashboards::trendBadgeText(0), "0.0%");
    EXPECT_EQ(dashboards::trendBadgeText(1500), "999.0%");
}

// The trend badge's figure reads on its badge in both themes, rising (green) or falling (red).
TEST(LedgerFlow, TheTrendBadgesFigureReadsInBothThemes) {
    // The applied theme is global to the application. The guard puts the light one back even when
    // an ASSERT leaves the test early.
    const auto guard = qScopeGuard([] { core::AppTheme::lightTheme().apply(); });
    for (const core::ThemeMode mode : {core::ThemeMode::Light, core::ThemeMode::Dark}) {
        core::AppTheme::forMode(mode).apply();
        // The badge's ground is written out here for each theme and not read from the widget, so a
        // change of that colour in the badge has to be repeated here.
        const QColor ground =
            mode == core::ThemeMode::Dark ? QColor(0x1A, 0x1D, 0x22) : QColor(0xF8, 0xFA, 0xFF);
        for (const double trend : {1.9, -12.0}) {
            std::unique_ptr<QWidget> badge(dashboards::flowTrendBadge(trend));
            auto *text = badge->findChild<QLabel *>("flowTrendText");
            ASSERT_TRUE(text);
            const QString sheet = text->styleSheet();
            // Takes the text between the first "color:" and the next semicolon. The label's sheet
            // must name its text colour first, because "background-color:" would match the same
            // search.
            const QColor ink(sheet.section("color:", 1).section(';', 0, 0));
            ASSERT_TRUE(ink.isValid()) << sheet.toStdString();
            // 4.5 to 1 is the WCAG AA minimum for text of normal size.
            EXPECT_GE(core::contrastRatio(ink, ground), 4.5)
                << trend << (mode == core::ThemeMode::Dark ? " dark" : " light");
        }
    }
}

TEST(FlowChartPainters, FramesScaleAndPositionsOfBothStyles) {
    const QList<FlowPoint> points{{"Jan", 50, 10}, {"Feb", 100, 0}, {"Mar", 0, 25}};
    // The right edge and baseline are the canvas less fixed margins: 300 - 8 = 292 and 92 - 16 =
    // 76 for the summary, 600 - 12 = 588 and 250 - 38 = 212 for the cash flow.
    const struct {
        const FlowChartStyle &style;
        QSizeF size;
        double left, top, right, baseline, plotWidth, plotHeight;
    } cases[] = {
        {FlowChartStyle::financeSummary(), {300, 92}, 26, 6, 292, 76, 266, 70},
        {FlowChartStyle::cashFlow(), {600, 250}, 44, 12, 588, 212, 544, 200},
        // Too small a canvas still plots, one pixel wide and high.
        {FlowChartStyle::cashFlow(), {40, 30}, 44, 12, 28, -8, 1, 1},
    };
    for (const auto &c : cases) {
        const FlowChartPainter painter(c.style, false, points, 0);
        const FlowChartPainter::Frame f = painter.frame(c.size);
        EXPECT_EQ(f.left, c.left);
        EXPECT_EQ(f.top, c.top);
        EXPECT_EQ(f.right, c.right);
        EXPECT_EQ(f.baseline, c.baseline);
        // For the 40 by 30 canvas the edges stay as calculated, with the right at 28 and left of
        // the axis at 44. Only the plot's width and height are raised, from -16 and -20 to 1, so
        // positions never run backwards.
        EXPECT_EQ(f.plotWidth, c.plotWidth);
        EXPECT_EQ(f.plotHeight, c.plotHeight);
        // One scale serves both lines, taken from the largest value on either side (February's
        // income of 100), so income and expense can be compared by height.
        EXPECT_EQ(painter.scale(), 100);
        const QList<QPointF> income = painter.incomePositions(c.size);
        const QList<QPointF> expense = painter.expensePositions(c.size);
        ASSERT_EQ(income.size(), 3);
        // The largest value reaches the top; the others lie in proportion; zero on the baseline.
        EXPECT_EQ(income[1], QPointF(c.left + c.plotWidth / 2, c.baseline - c.plotHeight));
        EXPECT_EQ(income[0].y(), c.baseline - 0.5 * c.plotHeight);
        EXPECT_EQ(income[2], QPointF(c.left + c.plotWidth, c.baseline));
        // March's expense of 25 is a quarter of the shared scale of 100, not the full height it
        // would have on a scale of its own.
        EXPECT_EQ(expense[2].y(), c.baseline - 0.25 * c.plotHeight);
    }
    // All zero: the scale stays 1 and everything lies on the baseline.
    const FlowChartPainter flat(FlowChartStyle::financeSummary(), true,
                                {{"Jan", 0, 0}, {"Feb", 0, 0}}, 0.5);
    // A scale of 0 would mean dividing by zero when a value is turned into a height, hence the
    // floor of 1.
    EXPECT_EQ(flat.scale(), 1);
    EXPECT_EQ(flat.incomePositions({300, 92})[1], QPointF(292, 76));
    // A single point stands on the left axis; none draws no position.
    const FlowChartPainter single(FlowChartStyle::cashFlow(), false, {{"Jul", 10, 5}}, 0);
    // One point leaves no gap to spread over the width, so it stands at the left edge, 44. Its
    // income of 10 is also the scale, which puts it at the top, 12.
    EXPECT_EQ(single.incomePositions({600, 250}), QList<QPointF>{QPointF(44, 12)});
    // The path is a lone move with no curve after it, so a single month gives a node but no line.
    EXPECT_EQ(FlowChartPainter::flowPath(single.incomePositions({600, 250})).elementCount(), 1);
    EXPECT_TRUE(FlowChartPainter(FlowChartStyle::cashFlow(), false, {}, 0)
                    .incomePositions({600, 250})
                    .isEmpty());
}

TEST(FlowChartPainters, NodesAndGlowsPulseInOppositePhase) {
    const struct {
        const FlowChartStyle &style;
        qreal pulse;
        double incomeRadius, expenseRadius, flatRadius, incomeGlow, expenseGlow;
        double incomeCentre, flatCentre;
    } cases[] = {
        {FlowChartStyle::financeSummary(), 0, 4.2, 5.2, 3.1, 0.12, 0.24, 2.3, 1.5},
        {FlowChartStyle::financeSummary(), 1, 5.2, 4.2, 3.1, 0.24, 0.12, 3.3, 1.5},
        {FlowChartStyle::cashFlow(), 1, 7.3, 5.5, 4.5, 0.28, 0.16, 4.9, 2.1},
        {FlowChartStyle::cashFlow(), 0, 5.5, 7.3, 4.5, 0.16, 0.28, 3.1, 2.1},
    };
    for (const auto &c : cases) {
        const FlowChartPainter p(c.style, false, {{"Jan", 5, 5}}, c.pulse);
        EXPECT_DOUBLE_EQ(p.nodeRadius(5, p.incomeEmphasis()), c.incomeRadius);
        EXPECT_DOUBLE_EQ(p.nodeRadius(5, p.expenseEmphasis()), c.expenseRadius);
        EXPECT_DOUBLE_EQ(p.nodeRadius(0, p.incomeEmphasis()), c.flatRadius); // no pulse at 0
        EXPECT_DOUBLE_EQ(p.glowOpacity(p.incomeEmphasis()), c.incomeGlow);
        EXPECT_DOUBLE_EQ(p.glowOpacity(p.expenseEmphasis()), c.expenseGlow);
        // The centre is the node less a fixed ring: 4.2 - 1.9 = 2.3 in the summary, 7.3 - 2.4 =
        // 4.9 in the cash flow. The subtraction can miss the written decimal by a rounding error,
        // so a tolerance is used.
        EXPECT_NEAR(p.centreRadius(c.incomeRadius), c.incomeCentre, 1e-9);
        // The summary's flat node would give 3.1 - 1.9 = 1.2 and is held at 1.5 instead. The cash
        // flow's 4.5 - 2.4 = 2.1 needs no such floor.
        EXPECT_NEAR(p.centreRadius(c.flatRadius), c.flatCentre, 1e-9);
    }
    const FlowChartPainter cash(FlowChartStyle::cashFlow(), false, {}, 0);
    EXPECT_DOUBLE_EQ(cash.haloOpacity(3), 0.14);
    // A month at zero still has a halo, only a fainter one than a month with an amount.
    EXPECT_DOUBLE_EQ(cash.haloOpacity(0), 0.08);
    EXPECT_DOUBLE_EQ(cash.haloRadius(5.5), 10.5);

    // The path leaves and reaches each point level, its handles halfway between.
    const QPainterPath path = FlowChartPainter::flowPath({QPointF(0, 10), QPointF(20, 30)});
    // QPainterPath stores a cubic curve as three elements, two handles and the end point, so one
    // move and one curve make four. Elements 1 and 2 are the handles.
    ASSERT_EQ(path.elementCount(), 4);
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(10, 10));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(10, 30));

    // A new frame repaints when the pulse, the theme or the list object changes.
    const QList<FlowPoint> points{{"Jan", 1, 1}};
    const FlowChartPainter a(FlowChartStyle::cashFlow(), false, points, 0.3);
    // Copies of a QList share their data until one is changed, so painters made from the same
    // `points` are recognised as showing the same list.
    EXPECT_FALSE(FlowChartPainter(FlowChartStyle::cashFlow(), false, points, 0.3).differsFrom(a));
    EXPECT_TRUE(FlowChartPainter(FlowChartStyle::cashFlow(), false, points, 0.4).differsFrom(a));
    EXPECT_TRUE(FlowChartPainter(FlowChartStyle::cashFlow(), true, points, 0.3).differsFrom(a));
    const QList<FlowPoint> equal{{"Jan", 1, 1}};
    // `equal` holds the same values in storage of its own and still counts as a change. Passing a
    // freshly built list for each frame would therefore repaint each time.
    EXPECT_TRUE(FlowChartPainter(FlowChartStyle::cashFlow(), false, equal, 0.3).differsFrom(a));
}

TEST(AdminFinancialSummaryFigures, RatioUnknownsAndReloads) {
    const QList<QDateTime> months = dashboards::lastMonths(local(2026, 4, 15), 5);
    const QJsonArray all{entry("net_income", 400, "2023-01-01T00:00:00Z"),
                         entry("approved_expense", 300.4, "2026-04-01T10:00:00")};
    // The totals come from the first set of rows and the points from the second. Here the second
    // is empty but was read, so the points exist with five months of zeros, while income from 2023
    // still counts in the totals.
    const assoc_admin::FinancialSummaryData d =
        assoc_admin::summarizeLedger("EUR", all, QJsonArray{}, months);
    // 300.4 of 400 is 75.1 percent, and what remains is 99.6.
    EXPECT_NEAR(d.expenseRatio(), 75.1, 1e-9);
    EXPECT_DOUBLE_EQ(d.net(), 99.6);
    ASSERT_TRUE(d.points);
    EXPECT_EQ(labels(*d.points).join(' '), "Dec Jan Feb Mar Apr");
    // Without income there is no ratio, whatever the expenses.
    EXPECT_EQ(assoc_admin::summarizeLedger("EUR", QJsonArray{all[1]}, {}, months).expenseRatio(),
              0);
    // A reload that could read nothing keeps the last figures.
    const assoc_admin::FinancialSummaryData failed =
        assoc_admin::summarizeLedger("EUR", std::nullopt, std::nullopt, months);
    EXPECT_FALSE(failed.totals || failed.points);
    // The older summary comes first and the newer second. Where the newer one is unknown the older
    // figure stays, so a passing failure does not wipe the card.
    const assoc_admin::FinancialSummaryData kept = assoc_admin::mergeLedgerSummary(d, failed);
    EXPECT_DOUBLE_EQ(kept.net(), 99.6);
    EXPECT_TRUE(kept.points);
}

treasurer::TreasurerSummaryReads treasurerReads() {
    treasurer::TreasurerSummaryReads r;
    // The first payment has no stored net, so it counts as 100 - 3.5 = 96.5. The second stores a
    // net of 0, which must be taken as it is and not replaced by 80 - 1 = 79.
    r.approvedPayments = QJsonArray{
        QJsonObject{{"gross_amount", 100}, {"platform_fee", 3.5}},
        QJsonObject{{"gross_amount", 80}, {"platform_fee", 1}, {"net_amount_to_association", 0}}};
    // This month's ledger: the income rows above zero count, expenses and last month do not.
    r.ledgerThisMonth = QJsonArray{
        QJsonObject{
            {"entry_type", "net_income"}, {"amount", 96.5}, {"occurred_at", "2026-03-01T10:00:00"}},
        QJsonObject{{"entry_type", "approved_offline_income"},
                    {"amount", 20},
                    {"occurred_at", "2026-03-01T11:00:00"}},
        QJsonObject{{"entry_type", "approved_expense"},
                    {"amount", 40},
                    {"occurred_at", "2026-03-01T11:00:00"}},
        QJsonObject{
            {"entry_type", "net_income"}, {"amount", 5}, {"occurred_at", "2026-02-27T11:00:00"}}};
    // Amounts may arrive as text: "12.50" counts as 12.5, and "n/a" counts as nothing without
    // spoiling the sum.
    r.pendingPayments =
        QJsonArray{QJsonObject{{"gross_amount", "12.50"}}, QJsonObject{{"gross_amount", "n/a"}}};
    r.approvedOffline = QJsonArray{QJsonObject{{"amount", 50}}, QJsonObject{{"amount", 20}}};
    r.approvedExpenses = QJsonArray{QJsonObject{{"amount", 1000}}};
    r.overdueInvoices = QJsonArray{QJsonObject{
        {"id", "i"}, {"amount", 25}, {"status", "overdue"}, {"due_date", "2026-01-01T00:00:00Z"}}};
    // Only the first event counts. The second is a cancellation, recognised inside a longer name
    // and in capitals. The third has no amount, and the last has a provider of blanks, which is
    // treated as none.
    r.subscriptionEvents = QJsonArray{
        QJsonObject{{"amount", 20}, {"payment_provider", "stripe"}, {"event_type", "renewed"}},
        QJsonObject{{"amount", 20},
                    {"payment_provider", "stripe"},
                    {"event_type", "Subscription_CANCELLED"}},
        QJsonObject{{"amount", 0}, {"payment_provider", "stripe"}, {"event_type", "renewed"}},
        QJsonObject{{"amount", 20}, {"payment_provider", " "}, {"event_type", "renewed"}}};
    return r;
}

TEST(TreasurerSummaryFigures, FiguresOfTheEightReadsAndTheirUnknowns) {
    const QDateTime now = QDateTime::fromString("2026-03-01T12:00:00Z", Qt::ISODate);
    const treasurer::TreasurerSummaryData d =
        treasurer::computeTreasurerSummary("ngn", treasurerReads(), now);
    // The balance is approved payments by their net plus offline income less expenses, here
    // -833.5. It may go below zero and takes nothing from the month's ledger rows.
    EXPECT_DOUBLE_EQ(*d.totalBalance, 96.5 + 0 + 70 - 1000); // a stored net of 0 counts 0
    // The day is the first of the month, so the row of 27 February is only two days old and still
    // left out: the calendar month counts, not the last thirty days.
    EXPECT_DOUBLE_EQ(*d.monthlyIncome, 96.5 + 20);
    EXPECT_DOUBLE_EQ(*d.totalExpenses, 1000);
    EXPECT_DOUBLE_EQ(*d.pendingPayments, 12.5);
    EXPECT_DOUBLE_EQ(*d.overdueDues, 25);
    EXPECT_DOUBLE_EQ(*d.subscriptionSpend, 20); // cancelled, zero and provider-less skipped

    treasurer::TreasurerSummaryReads r = treasurerReads();
    // One missing part makes the whole balance unknown, because a sum without it would look like a
    // real figure. Figures that rest on other reads are still given.
    r.approvedOffline.reset();
    r.pendingPayments.reset();
    const treasurer::TreasurerSummaryData partial =
        treasurer::computeTreasurerSummary("ngn", r, now);
    EXPECT_FALSE(partial.totalBalance);
    EXPECT_FALSE(partial.pendingPayments);
    EXPECT_TRUE(partial.monthlyIncome && partial.totalExpenses && partial.overdueDues);
}

TEST(TreasurerRecentTransactions, RowsAsTheListShowsThem) {
    // On the association's clock (two hours ahead of UTC), month first, on a machine in UTC.
    ScopedTimeZone zone("UTC");
    core::AssociationTime::setSettings({"Africa/Johannesburg", "MM/DD/YYYY", "12h"});
    // Each case tests a fallback. No name gives "Member" and no invoice kind gives "Dues". An
    // approved row without approved_at shows its submission date, and a refunded one is "Pending"
    // with its submission date although rejected_at is set.
    const struct {
        QJsonObject row;
        const char *currency;
        treasurer::TransactionRow shown;
    } cases[] = {
        {{{"gross_amount", 1234.5},
          {"status", "approved"},
          {"submitted_at", "2026-03-01T10:00:00Z"},
          {"approved_at", "2026-03-31T23:30:00Z"}, // April there
          {"users", QJsonObject{{"first_name", " Ada "}, {"last_name", "Okafor"}}},
          {"member_invoices", QJsonObject{{"invoice_kind", " Contribution"}}}},
         "xof",
         {"Ada Okafor", "XOF 1,234.50", "Paid", "Apr 1, 2026", "Contribution"}},
        {{{"gross_amount", "25"},
          {"status", "approved"},
          {"submitted_at", "2026-02-03T10:00:00Z"},
          {"users", QJsonObject{{"first_name", ""}, {"last_name", "Reyes"}}}},
         "CHF",
         {"Reyes", "CHF 25.00", "Paid", "Feb 3, 2026", "Dues"}},
        {{{"gross_amount", -5},
          {"status", "refunded"},
          {"submitted_at", "2026-02-04T10:00:00Z"},
          {"rejected_at", "2026-02-09T10:00:00Z"}},
         "",
         {"Member", "$-5.00", "Pending", "Feb 4, 2026", "Dues"}},
        {{{"gross_amount", 7},
          {"status", " REJECTED"},
          {"submitted_at", "2026-02-04T10:00:00Z"},
          {"rejected_at", "2026-02-09T10:00:00Z"}},
         "ngn",
         {"Member", "₦7.00", "Rejected", "Feb 9, 2026", "Dues"}},
    };
    for (const auto &c : cases) {
        // Status and currency are read regardless of case and outer blanks, so " REJECTED" is
        // "Rejected" and "xof" prints as XOF. The naira gets its sign, the other two codes stand
        // before the amount, and an empty currency falls back to the dollar sign.
        const treasurer::TransactionRow t =
            treasurer::normalizeTransaction(c.row, QString::fromUtf8(c.currency));
        EXPECT_EQ(t, c.shown) << t.name.toStdString() << " | " << t.amount.toStdString() << " | "
                              << t.status.toStdString() << " | " << t.date.toStdString();
    }
    core::AssociationTime::clear();
}

// Ledger rows of `associationId`: (type, amount, SQL interval before now).
void addLedger(const QString &associationId,
               const QList<std::tuple<const char *, double, const char *>> &rows) {
    for (const auto &[type, amount, ago] : rows) {
        // Rows go in as credits in US dollars, expenses too. The cards must therefore tell income
        // from expense by entry_type, and print the association's currency instead of the row's.
        const SqlResult r = adminSql(
            "insert into public.finance_ledger_entries (association_id, entry_type, direction, "
            "amount, currency, status, occurred_at) values ($1::uuid, $2, 'credit', $3::numeric, "
            "'USD', 'posted', now() - $4::interval)",
            {associationId.toUtf8(), type, QByteArray::number(amount), ago});
        // A fatal assertion is possible here because the function returns nothing. It ends this
        // helper only; the calling test goes on.
        ASSERT_TRUE(r.ok) << r.error.toStdString();
    }
}

QString sqlValue(const QByteArray &sql, const QString &associationId) {
    const SqlResult r = adminSql(sql, {associationId.toUtf8()});
    // The query must take the association's id as its only parameter, $1.
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

TEST(AdminFinancialSummary, ShowsTheAssociationsLedgerAndReloadsOnItsChanges) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    adminSql("update public.associations set currency = 'EUR' where id = $1::uuid",
             {t.associationId.toUtf8()});
    // Income is 1200 + 300 = 1500 and expenses 450.5 + 50 = 500.5, so the net is 999.50 and the
    // ratio 33.4 percent. The expense of three years ago counts in these totals although it lies
    // outside the chart, and the platform fee counts nowhere.
    addLedger(t.associationId, {{"net_income", 1200, "1 hour"},
                                {"approved_offline_income", 300, "40 days"},
                                {"approved_expense", 450.5, "2 hours"},
                                {"approved_expense", 50, "3 years"},
                                {"platform_fee", 99, "1 hour"}});
    // If this amount leaked into the card, the income would read 6500 instead of 1500.
    addLedger(other.associationId, {{"net_income", 5000, "1 hour"}});
    ShellSession session;
    session.signIn(t.admin);
    auto *card = new assoc_admin::FinancialSummary;
    View view(card);
    EXPECT_NE(view.visible("financeSummaryLoading"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->isLoading(); }, 8000));
    settle();
    // The expected text is worked out by the database in the card's own number format, so the sums
    // are checked by a second route and not against the card's arithmetic.
    auto sqlMoney = [&](const char *where) {
        return "€" + sqlValue(QByteArray("select to_char(coalesce(sum(amount), 0), "
                                         "'FM999,999,990.00') from public.finance_ledger_entries "
                                         "where association_id = $1::uuid and status = 'posted' "
                                         "and ") +
                                  where,
                              t.associationId);
    };
    EXPECT_EQ(view.text("financeIncomeValue"),
              sqlMoney("entry_type in ('net_income', 'approved_offline_income')"));
    EXPECT_EQ(view.text("financeExpenseValue"), sqlMoney("entry_type = 'approved_expense'"));
    EXPECT_EQ(view.text("financeNetValue"), "€999.50");
    EXPECT_EQ(view.text("financeRatioCaption"), "Expenses absorb 33.4% of approved income");
    EXPECT_EQ(view.visible("financeSummaryLoading"), nullptr);
    auto *chart = card->findChild<dashboards::FlowChart *>();
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->isPulsing());
    EXPECT_EQ(chart->points().size(), 5);
    EXPECT_EQ(chart->points().last().label, dashboards::monthLabel(QDate::currentDate().month()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->isSubscribed(); }, 2000));
    // The flag alone does not mean that changes are already delivered. An entry written before the
    // channel has joined could pass unnoticed, and the wait for the new figures would then run
    // out.
    settle(600); // the channel joins

    // Another association's entry changes nothing; one of ours reloads the figures.
    addLedger(other.associationId, {{"approved_expense", 10, "1 hour"}});
    settle(400);
    EXPECT_EQ(view.text("financeNetValue"), "€999.50");
    // The new expense brings the net from 999.50 to 900.00, a figure that can only appear if the
    // card has read its ledger again.
    addLedger(t.associationId, {{"approved_expense", 99.5, "1 minute"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.text("financeNetValue") == "€900.00"; }, 5000));
    // The reload leaves nothing of the tiles before it on the card.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.allVisible("financeIncomeValue").size(), 1);
    EXPECT_EQ(view.allVisible("financeExpenseValue").size(), 1);
    // findChildren() counts hidden labels as well, so this also catches old tiles that were merely
    // hidden and not removed.
    EXPECT_EQ(card->findChildren<QLabel *>("financeIncomeValue").size(), 1);
}

TEST(TreasurerFinanceCards, TilesCashFlowAndPaymentsOfTheAssociation) {
    const TestTenant t = createTenant();
    const QByteArray a = t.associationId.toUtf8(), m = t.member.id.toUtf8();
    adminSql("update public.associations set currency = 'ngn' where id = $1::uuid", {a});
    // Payments 0 and 3 are approved with a net of 99 each; 1, 2, 4 and 5 wait for confirmation
    // with 101, 102, 104 and 105 gross. Payment i was submitted i days ago, so payment 0 with its
    // 100 is the newest.
    for (int i = 0; i < 6; ++i)
        adminSql("insert into public.member_payments (association_id, member_id, payment_number, "
                 "status, gross_amount, platform_fee, net_amount_to_association, submitted_at, "
                 "approved_at) values ($1::uuid, $2::uuid, 'p' || $3, $4, 100 + $3::int, 1, 99, "
                 "now() - ($3 || ' days')::interval, case when $4 = 'approved' then now() end)",
                 {a, m, QByteArray::number(i), i % 3 == 0 ? "approved" : "pending_confirmation"});
    // This expense of 20 feeds the tiles, while the cash flow takes its expenses from the ledger
    // rows below. The two amounts differ on purpose in this data, so a mix-up of the sources would
    // show.
    adminSql("insert into public.expenses (association_id, title, amount, status) values "
             "($1::uuid, 'Hall', 20, 'approved')",
             {a});
    // The refund of -50 and the expense of eight months ago must both stay out of the chart, which
    // leaves 800 against 200.
    addLedger(t.associationId, {{"net_income", 800, "1 minute"},
                                {"approved_expense", 200, "1 minute"},
                                {"net_income", -50, "2 minutes"},
                                {"approved_expense", 70, "8 months"}});
    ShellSession session;
    session.signIn(t.treasurer);
    int reports = 0;
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    auto *cards = new treasurer::FinancialCards([&] { ++reports; });
    auto *flow = new treasurer::CashFlowChart;
    auto *list = new treasurer::RecentTransactions;
    layout->addWidget(cards);
    layout->addWidget(flow);
    layout->addWidget(list);
    View view(column);
    EXPECT_NE(view.visible("financialValueLoading"), nullptr);
    EXPECT_EQ(view.text("cashFlowSubtitle"), "Preparing approved income and expense movement");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, 8000));
    // The ledger's 800 does not enter the balance, which rests on payments, offline income and
    // expenses.
    EXPECT_EQ(cards->valueText(1), "₦178.00"); // 99 + 99 - 20
    // The month's income of the cash-flow chart, from the same ledger rows.
    EXPECT_EQ(cards->valueText(2), "₦800.00");
    EXPECT_EQ(cards->valueText(3), "₦20.00");
    EXPECT_EQ(cards->valueText(4), "₦412.00"); // 101 + 102 + 104 + 105 gross
    EXPECT_EQ(cards->valueText(5), "₦0.00");
    EXPECT_EQ(view.visible("financialValueLoading"), nullptr);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !flow->isLoading() && !list->isLoading(); }, 8000));
    // Only positive rows of the seven months count.
    EXPECT_EQ(flow->pillText("Income"), "₦800.00");
    EXPECT_EQ(flow->pillText("Expenses"), "₦200.00");
    EXPECT_EQ(flow->pillText("Net"), "₦600.00");
    // The pills are the chart's months, not all time as the tiles above: the subtitle says so.
    EXPECT_EQ(view.text("cashFlowSubtitle"),
              "Approved online income, offline income, and expenses of the last 7 months");
    settle();
    // Six payments exist, approved and pending alike, and the list stops at five.
    EXPECT_EQ(list->rows().size(), 5);
    QList<QLabel *> amounts;
    for (QLabel *l : list->findChildren<QLabel *>("transactionAmount"))
        amounts << l;
    ASSERT_EQ(amounts.size(), 5);
    EXPECT_EQ(amounts.first()->text(), "₦100.00"); // the newest first
    // A ledger entry of the association redraws the cash flow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow->isSubscribed(); }, 2000));
    settle(600); // the channel joins
    addLedger(t.associationId, {{"approved_offline_income", 150, "1 minute"}});
    // 800 + 150 = 950 of income, and with expenses still at 200 the net becomes 750.
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow->pillText("Income") == "₦950.00"; }, 5000));
    EXPECT_EQ(flow->pillText("Net"), "₦750.00");
    view.click("transactionsViewAll");
    settle();
    EXPECT_EQ(describePage(view.navigator->currentPage()), "FinanceRecentTransactionsPage");
    // The live change of the ledger did not make the tiles report a second time.
    EXPECT_EQ(reports, 1);
}

TEST(TreasurerFinanceCards, NarrowLayoutsOfTilesAndPills) {
    ShellSession session; // nobody signed in: every figure unknown
    int reports = 0;
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    auto *cards = new treasurer::FinancialCards([&] { ++reports; });
    auto *flow = new treasurer::CashFlowChart;
    layout->addWidget(cards);
    layout->addWidget(flow);
    View view(column, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1 && !flow->isLoading(); }, 8000));
    settle();
    EXPECT_EQ(cards->valueText(1), "--");
    auto *grid = cards->findChild<QGridLayout *>();
    ASSERT_NE(grid, nullptr);
    int row = -1, col = -1, span = 0;
    // Both spans go into the same variable, since only the row and column matter here.
    grid->getItemPosition(grid->indexOf(cards->findChild<QWidget *>("financialTile_5")), &row, &col,
                          &span, &span);
    // Five tiles in two columns take three rows, so the fifth stands alone at the start of the
    // third, which is row 2 counted from zero.
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(grid->rowCount(), 3);
    for (QWidget *pill : flow->findChildren<QWidget *>("cashFlowPill")) {
        // However narrow the card gets, a pill keeps at least this width so that its amount stays
        // readable.
        EXPECT_GE(pill->width(), 118);
        EXPECT_EQ(pill->findChild<QLabel *>("cashFlowPillAmount")->text(), "--");
    }
}

TEST(DashboardFinanceFailures, FailedReadsShowDashesAndAnErrorNeverZeros) {
    // Set up before the widgets are created, so that their very first reads already fail.
    FailingBackend backend;
    int reports = 0;
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    auto *summary = new assoc_admin::FinancialSummary;
    auto *cards = new treasurer::FinancialCards([&] { ++reports; });
    auto *flow = new treasurer::CashFlowChart;
    auto *list = new treasurer::RecentTransactions;
    for (QWidget *w : {static_cast<QWidget *>(summary), static_cast<QWidget *>(cards),
                       static_cast<QWidget *>(flow), static_cast<QWidget *>(list)})
        layout->addWidget(w);
    View view(column);
    // A failed read must still end the loading state and still send the one report, or whoever
    // waits for the cards would wait for good. The limit is longer than in the other tests.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return reports == 1 && !summary->isLoading() && !flow->isLoading() &&
                   !list->isLoading();
        },
        15000));
    settle();
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(cards->valueText(n), "--") << n;
    EXPECT_EQ(view.text("financeIncomeValue"), "--");
    EXPECT_EQ(view.text("financeNetValue"), "--");
    // The caption is left out altogether, because a percentage of an unknown income would be made
    // up.
    EXPECT_EQ(view.visible("financeRatioCaption"), nullptr);
    EXPECT_EQ(flow->pillText("Net"), "--");
    EXPECT_EQ(view.text("transactionsError"), "Unable to load recent transactions right now.");
    // The empty state would claim that there are no payments. After a failed read that is not
    // known, so only the error may show.
    EXPECT_EQ(view.visible("transactionsEmpty"), nullptr);
    EXPECT_EQ(view.visible("financialValueLoading"), nullptr);
}

} // namespace
} // namespace kelmar::test
