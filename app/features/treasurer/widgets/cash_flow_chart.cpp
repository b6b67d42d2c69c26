/*
 * Loads the ledger rows of the last months, sums them by month and draws them as a chart, three
 * amount pills and a trend badge. _loadCashFlow() starts in the constructor and runs again on each
 * call from the ledger channel, which is opened once the association is known. It writes _data and
 * _isLoading, and render() redraws the whole card from those two. A resize rebuilds the pills
 * alone, and just when the window crosses the compact width.
 */
#include "features/treasurer/widgets/cash_flow_chart.h"

#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/backend/table_channels.h"
#include "core/platform/clock.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"
#include "core/theme/app_theme.h"
#include "features/auth/widgets/progress_ring.h"
#include "features/dashboards/card_frame.h"
#include "features/dashboards/flow_chart.h"
#include "features/finance/utils/finance_formatters.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace kelmar::treasurer {

using dashboards::FlowPoint;

namespace {

const QString kFailure = QStringLiteral("Error loading cash flow: ");

} // namespace

double CashFlowData::totalIncome() const {
    double sum = 0;
    for (const FlowPoint &p : points)
        sum += p.income;
    return sum;
}

double CashFlowData::totalExpense() const {
    double sum = 0;
    for (const FlowPoint &p : points)
        sum += p.expense;
    return sum;
}

// The month list should be the one whose first entry bounded the query, so that rows and buckets
// cover the same span.
CashFlowData summarizeCashFlow(const QString &currency, const QJsonArray &windowRows,
                               const QList<QDateTime> &months) {
    return {currency,
            dashboards::bucketLedger(windowRows, months, dashboards::FlowAmounts::positiveOnly)};
}

CashFlowChart::CashFlowChart(core::BackendClient *client, QWidget *parent)
    : QWidget(parent)
    , m_client(client) {
    setObjectName(QStringLiteral("CashFlowChart"));
    const dashboards::CardFrame card = dashboards::buildCardFrame(
        this, QStringLiteral("cashFlowCard"), QStringLiteral("Cash Flow"));
    m_badgeSlot = new QHBoxLayout;
    m_badgeSlot->setContentsMargins(0, 0, 0, 0);
    // The badge slot joins the card's title row, expected as the first item of the column; the
    // cast skips this when that item is not a horizontal layout.
    if (auto *header = qobject_cast<QHBoxLayout *>(card.column->itemAt(0)->layout()))
        header->addLayout(m_badgeSlot);
    m_subtitle = new QLabel(card.frame);
    m_subtitle->setObjectName(QStringLiteral("cashFlowSubtitle"));
    // With an ignored width the long subtitle does not force a minimum width on the card.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_subtitle->setStyleSheet(QStringLiteral("font-size:12px;color:%1;")
                                  .arg(core::AppTheme::current().palette().mutedText().name()));
    card.column->addWidget(m_subtitle);

    // The pills scroll sideways when they do not fit.
    auto *strip = new QScrollArea(card.frame);
    strip->setObjectName(QStringLiteral("cashFlowStrip"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto *pills = new QWidget;
    pills->setStyleSheet(QStringLiteral("background:transparent;"));
    m_pills = new QHBoxLayout(pills);
    m_pills->setContentsMargins(0, 0, 0, 0);
    m_pills->setSpacing(10);
    strip->setWidget(pills);
    strip->setFixedHeight(66);
    card.column->addWidget(strip);

    auto *area = new QWidget(card.frame);
    area->setFixedHeight(250);
    m_area = new QStackedLayout(area);
    auto *loading = new QWidget(area);
    loading->setObjectName(QStringLiteral("cashFlowLoading"));
    auto *centre = new QVBoxLayout(loading);
    centre->addWidget(new auth::ProgressRing(QColor("#7C3AED"), 28, loading), 0, Qt::AlignCenter);
    // The order of insertion matters: the ring becomes page 0 and the chart page 1, the indexes
    // render() switches between.
    m_area->addWidget(loading);
    m_chart = new dashboards::FlowChart(dashboards::FlowChartStyle::cashFlow(), kPulse, 250, area);
    m_area->addWidget(m_chart);
    card.column->addWidget(area);
    // render() touches the subtitle, badge slot, pills, chart and stack, so it can run only after
    // all of them exist. It comes before the load so that the ring and the "--" pills stand while
    // the replies are awaited.
    render();
    _loadCashFlow();
}

CashFlowChart::~CashFlowChart() {
    // The pointer is null here when no load ever got as far as the association id.
    core::closeChannel(_ledgerChannel);
}

core::BackendClient &CashFlowChart::backend() const {
    return service_support::resolveClient(m_client);
}

QCoro::Task<> CashFlowChart::_loadCashFlow() {
    // The widget can be deleted while a co_await is suspended. From the first co_await to the
    // check of self, the body therefore uses locals and statics only; a member read in that
    // stretch could touch a destroyed object.
    QPointer<CashFlowChart> self(this);
    // Taken once before the waits, so the query's start and the buckets agree even if a new month
    // begins during the load.
    const QList<QDateTime> months = dashboards::lastMonths(platform::clock().now(), kMonths);
    std::optional<QString> associationId;
    std::optional<CashFlowData> loaded;
    try {
        core::BackendClient &client = backend();
        auto readLedgerContextTask =
            dashboards::readLedgerContext(client, QStringLiteral("Association context not found"));
        const dashboards::LedgerContext context = co_await readLedgerContextTask;
        // Stored before the row query, so that a failure there still leaves an id to subscribe
        // with, and a later ledger change can bring the figures after all.
        associationId = context.associationId;
        const core::PostgrestQuery windowQuery =
            dashboards::ledgerFlowQuery(client, context.associationId, months.first())
                .order("occurred_at", false);
        const QJsonArray rows = co_await windowQuery.rows();
        loaded = summarizeCashFlow(context.currency, rows, months);
    } catch (...) {
        service_support::printFailure(kFailure, std::current_exception());
    }
    if (!self)
        co_return;
    const bool firstLoad = _isLoading;
    _isLoading = false;
    if (loaded)
        _data = loaded;
    if (associationId)
        _subscribeToLedger(*associationId);
    // A failed first load still has to render, to replace the ring with the chart. A failed reload
    // has nothing new to draw: firstLoad is false and loaded is empty, so the card stays as it is.
    if (firstLoad || loaded)
        render();
}

void CashFlowChart::_subscribeToLedger(const QString &associationId) {
    // Each load that finds the association comes through here; without this check every reload
    // would open one more channel, and each of them would start loads of its own.
    if (_ledgerChannel)
        return;
    _ledgerChannel = core::openLedgerChannel(QStringLiteral("treasurer_cash_flow_ledger_"),
                                             associationId, this, [this] { _loadCashFlow(); });
}

QString CashFlowChart::pillText(const QString &label) const {
    if (!_data)
        return QStringLiteral("--");
    const double amount = label == QLatin1String("Income")     ? _data->totalIncome()
                          : label == QLatin1String("Expenses") ? _data->totalExpense()
                                                               : _data->net();
    // The amount goes to the formatter in hundredths, and rounding absorbs binary fractions: 19.99
    // * 100 is slightly below 1999 as a double, so llround gives 1999 where a plain cast would
    // give 1998.
    return finance::formatFinanceMoney(_data->currency, qint64(std::llround(amount * 100)));
}

void CashFlowChart::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Rebuilds only when the threshold of 520 is crossed: going from 600 to 530 does nothing,
    // going on to 510 makes the narrow pills.
    if ((window()->width() < kCompactBelow) != m_compact)
        _buildMetricStrip();
}

void CashFlowChart::_buildMetricStrip() {
    // While the chart has no parent, window() is the chart itself and its own width decides; once
    // it sits in a real window, the next resize corrects the choice.
    m_compact = (window() != this ? window()->width() : width()) < kCompactBelow;
    // The old pills and the trailing stretch must leave the layout first, or each render would
    // append another set.
    dashboards::clearLayout(m_pills);
    QWidget *host = m_pills->parentWidget();
    const bool dark = core::AppTheme::current().palette().isDark();
    struct Pill {
        const char *label, *color;
    };
    static const Pill pills[] = {
        {"Income", "#10B981"}, {"Expenses", "#EF4444"}, {"Net", "#7C3AED"}};
    for (const Pill &p : pills) {
        const QColor color(QLatin1String(p.color));
        auto *pill = new QFrame(host);
        pill->setObjectName(QStringLiteral("cashFlowPill"));
        pill->setProperty("label", QLatin1String(p.label));
        pill->setMinimumWidth(m_compact ? 118 : 142);
        // The selector names the object because QLabel is a QFrame too: a bare QFrame rule would
        // also draw the border around both labels inside. The alpha of 46 out of 255 makes the
        // border about 18 % opaque.
        pill->setStyleSheet(QStringLiteral("QFrame#cashFlowPill{background:%1;border:1px solid "
                                           "rgba(%2,%3,%4,46);border-radius:14px;}")
                                .arg(dark ? "#1A1D22" : "#F8FAFF")
                                .arg(color.red())
                                .arg(color.green())
                                .arg(color.blue()));
        auto *column = new QVBoxLayout(pill);
        column->setContentsMargins(12, 8, 12, 8);
        column->setSpacing(2);
        auto *name = new QLabel(QStringLiteral("● ") + QLatin1String(p.label), pill);
        name->setObjectName(QStringLiteral("cashFlowPillName"));
        name->setStyleSheet(
            QStringLiteral("color:%1;font-size:11px;font-weight:700;").arg(color.name()));
        column->addWidget(name);
        auto *amount = new QLabel(pillText(QLatin1String(p.label)), pill);
        amount->setObjectName(QStringLiteral("cashFlowPillAmount"));
        amount->setStyleSheet(QStringLiteral("font-size:14px;font-weight:800;"));
        column->addWidget(amount);
        m_pills->addWidget(pill);
    }
    // Takes the spare width, so the pills stay together at the left.
    m_pills->addStretch(1);
}

void CashFlowChart::render() {
    m_subtitle->setText(_isLoading
                            ? QStringLiteral("Preparing approved income and expense movement")
                            : QStringLiteral("Approved online income, offline income, and "
                                             "expenses of the last %1 months")
                                  .arg(kMonths));
    // Before the first successful load the chart gets placeholder points for the same number of
    // months, so it keeps its axis span even after a failure.
    const CashFlowData shown = _data.value_or(CashFlowData{
        QStringLiteral("USD"),
        dashboards::emptyPoints(dashboards::lastMonths(platform::clock().now(), kMonths))});
    dashboards::clearLayout(m_badgeSlot);
    m_badgeSlot->addWidget(dashboards::flowTrendBadge(shown.trendPercent()));
    _buildMetricStrip();
    m_chart->setPoints(shown.points);
    m_area->setCurrentIndex(_isLoading ? 0 : 1);
}

} // namespace kelmar::treasurer
