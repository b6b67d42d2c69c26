/*
 * Reads the association's ledger twice, once for all time and once from the oldest charted month,
 * and turns the rows into totals and monthly points. The constructor builds the fixed frame, draws
 * the loading state and starts the first load. A load awaits the ledger context and both reads,
 * merges what arrived into the stored summary, opens the ledger channel and redraws; a message on
 * that channel starts the next load. Drawing works from the stored summary and the loading flag
 * alone, so both must be updated before it runs.
 */
#include "features/assoc_admin/widgets/financial_summary.h"

#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/backend/table_channels.h"
#include "core/platform/clock.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/auth/widgets/progress_ring.h"
#include "features/dashboards/card_first_load.h"
#include "features/dashboards/card_frame.h"
#include "features/dashboards/flow_chart.h"
#include "features/finance/utils/finance_formatters.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kelmar::assoc_admin {

using dashboards::FlowPoint;
using dashboards::FlowTotals;

namespace {

const QString kDash = QStringLiteral("--");
const QString kFailure = QStringLiteral("Error loading financial summary: ");

QString money(const QString &currency, double amount) {
    return finance::formatFinanceMoney(currency, qint64(std::llround(amount * 100)));
}

// The net position's bar: a faint green track filled from the left to `share`.
class NetBar final : public QWidget {
public:
    // `share` is a fraction from 0 to 1 and is not clamped here; render() does that before it
    // builds the bar.
    NetBar(double share, bool heavy, QWidget *parent)
        : QWidget(parent)
        , m_share(share)
        , m_heavy(heavy) {
        setObjectName(QStringLiteral("financeNetBar"));
        setFixedHeight(6);
        // With an ignored width the bar claims no room of its own and takes what the strip's
        // column gives it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor track("#10B981");
        track.setAlphaF(0.16);
        p.setBrush(track);
        p.drawRoundedRect(rect(), 3, 3);
        // Nothing to fill: the track alone stays visible.
        if (m_share <= 0)
            return;
        const QRectF fill(0, 0, width() * m_share, height());
        // The gradient spans the filled part, not the whole track, so even a short fill runs
        // through both colours. At 200 px and a share of 0.4 it ends at 80 px.
        QLinearGradient g(fill.topLeft(), fill.topRight());
        g.setColorAt(0, m_heavy ? QColor("#F59E0B") : QColor("#7C3AED"));
        g.setColorAt(1, m_heavy ? QColor("#EF4444") : QColor("#10B981"));
        p.setBrush(g);
        p.drawRoundedRect(fill, 3, 3);
    }

private:
    double m_share;
    bool m_heavy;
};

// A label with an icon on an accent square and under it a value that scrolls sideways when it
// is wider than the tile.
QWidget *metricTile(const QString &label, const QString &value, const char *valueName,
                    const QString &icon, const QColor &accent, QWidget *parent) {
    const auto &palette = core::AppTheme::current().palette();
    auto *tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("financeMetricTile"));
    // The selector names this one frame. QLabel is a QFrame too, so a bare QFrame rule would also
    // draw the border around the labels inside.
    tile->setStyleSheet(QStringLiteral("QFrame#financeMetricTile{background:%1;border:1px solid "
                                       "rgba(%2,%3,%4,36);border-radius:14px;}")
                            .arg(palette.isDark() ? "#1A1D22" : "#F8FAFF")
                            .arg(accent.red())
                            .arg(accent.green())
                            .arg(accent.blue()));
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->addWidget(dashboards::tintedIcon(icon, 16, accent, 28, tile, 31));
    auto *name = new QLabel(label, tile);
    name->setStyleSheet(
        QStringLiteral("font-size:12px;font-weight:700;color:%1;").arg(palette.mutedText().name()));
    // The ignored width keeps a long label from widening its tile, so the two tiles can share the
    // row evenly.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(name, 1);
    column->addLayout(top);
    auto *text = new QLabel(value);
    text->setObjectName(QLatin1String(valueName));
    text->setStyleSheet(
        QStringLiteral("font-size:22px;font-weight:800;color:%1;").arg(palette.onSurface.name()));
    // The height is measured after the style sheet is set, so it fits the 22 px text rather than
    // the default font.
    column->addWidget(dashboards::sidewaysValue(text, text->sizeHint().height(), tile));
    return tile;
}

} // namespace

// Not capped: an income of 1000 with expenses of 1500 gives 150, and callers clamp for their own
// use. The negated comparison also turns away a negative or NaN income, so the division below has
// a positive divisor.
double FinancialSummaryData::expenseRatio() const {
    if (!totals || !(totals->income > 0))
        return 0;
    return totals->expense / totals->income * 100;
}

// Each part is filled on its own, so one failed read does not cost the other its result. An absent
// array leaves its field empty, while an array without rows still sets it; that keeps "nothing
// booked" apart from "not read". `months` should be the list whose first entry bounded the window
// query.
FinancialSummaryData summarizeLedger(const QString &currency,
                                     const std::optional<QJsonArray> &allRows,
                                     const std::optional<QJsonArray> &windowRows,
                                     const QList<QDateTime> &months) {
    FinancialSummaryData d;
    d.currency = currency;
    if (allRows)
        d.totals = dashboards::ledgerTotals(*allRows);
    if (windowRows)
        d.points =
            dashboards::bucketLedger(*windowRows, months, dashboards::FlowAmounts::signedAmounts);
    return d;
}

// Starts from the new load, so its currency wins, and fills the two gaps separately. If the new
// load has points but no totals, the result pairs the fresh points with the earlier totals.
FinancialSummaryData mergeLedgerSummary(const FinancialSummaryData &previous,
                                        const FinancialSummaryData &next) {
    FinancialSummaryData d = next;
    if (!d.totals)
        d.totals = previous.totals;
    if (!d.points)
        d.points = previous.points;
    return d;
}

FinancialSummary::FinancialSummary(core::BackendClient *client, QWidget *parent)
    : QWidget(parent)
    , m_client(client) {
    setObjectName(QStringLiteral("FinancialSummary"));
    const dashboards::CardFrame card = dashboards::buildCardFrame(
        this, QStringLiteral("financialSummaryCard"), QStringLiteral("Financial Summary"));
    // An own slot for the badge lets render() clear and refill it without touching the title
    // beside it.
    m_headerSlot = new QVBoxLayout;
    m_headerSlot->setContentsMargins(0, 0, 0, 0);
    // The badge stands at the title's right.
    if (auto *header = qobject_cast<QHBoxLayout *>(card.column->itemAt(0)->layout()))
        header->addLayout(m_headerSlot);
    auto *subtitle = new QLabel(QStringLiteral("Approved income and expense movement"), card.frame);
    subtitle->setObjectName(QStringLiteral("financeSubtitle"));
    subtitle->setStyleSheet(QStringLiteral("font-size:12px;color:%1;")
                                .arg(core::AppTheme::current().palette().mutedText().name()));
    card.column->addWidget(subtitle);
    // render() empties and refills this layout. The chart stands below it in the card's column, so
    // it outlives each redraw and just receives new points.
    m_body = new QVBoxLayout;
    m_body->setSpacing(12);
    card.column->addLayout(m_body);
    m_chart = new dashboards::FlowChart(dashboards::FlowChartStyle::financeSummary(), kPulse, 92,
                                        card.frame);
    card.column->addWidget(m_chart);
    // Needs the chart and both slots to exist already. As `_isLoading` starts true, this first
    // call draws the ring.
    render();
    // The returned task is dropped on purpose of control flow: a QCoro task starts at once and
    // runs on without its handle.
    _loadSummary();
}

FinancialSummary::~FinancialSummary() {
    // The channel's callback captures the bare `this`, so the channel is closed together with the
    // widget.
    core::closeChannel(_ledgerChannel);
}

core::BackendClient &FinancialSummary::backend() const {
    return service_support::resolveClient(m_client);
}

// Runs for the first load and again for each ledger message. If the context cannot be read,
// `associationId` stays empty: nothing is merged and no channel is opened, and the first load
// still ends with a redraw that shows dashes.
QCoro::Task<> FinancialSummary::_loadSummary() {
    // The widget can be destroyed during any await below. Between the awaits the code uses locals,
    // so one check after the try block is enough.
    QPointer<FinancialSummary> self(this);
    // Taken once, so the query's lower bound and the buckets agree even if a month ends while the
    // reads are under way.
    const QList<QDateTime> months = dashboards::lastMonths(platform::clock().now(), kMonths);
    std::optional<QString> associationId;
    QString currency = QStringLiteral("USD");
    std::optional<QJsonArray> allRows, windowRows;
    try {
        core::BackendClient &client = backend();
        auto readLedgerContextTask = dashboards::readLedgerContext(
            client, QStringLiteral("Association context unavailable"));
        const dashboards::LedgerContext context = co_await readLedgerContextTask;
        associationId = context.associationId;
        currency = context.currency;
        // This query has no start date and feeds the totals; the next one starts at the oldest of
        // the five months and feeds the chart.
        const core::PostgrestQuery allQuery =
            dashboards::ledgerFlowQuery(client, context.associationId);
        const core::PostgrestQuery windowQuery =
            dashboards::ledgerFlowQuery(client, context.associationId, months.first());
        // Both reads are created before either is awaited, so the second does not wait for the
        // first. The queries are named locals and stay alive until both reads have ended.
        QCoro::Task<std::optional<QJsonArray>> allRead = dashboards::readRows(allQuery, kFailure);
        QCoro::Task<std::optional<QJsonArray>> windowRead =
            dashboards::readRows(windowQuery, kFailure);
        allRows = co_await allRead;
        windowRows = co_await windowRead;
    } catch (...) {
        service_support::printFailure(kFailure, std::current_exception());
    }
    if (!self)
        co_return;
    // Remembered before the flag is cleared, because the redraw decision below still needs it.
    const bool firstLoad = _isLoading;
    _isLoading = false;
    if (associationId) {
        m_associationId = associationId;
        const FinancialSummaryData next = summarizeLedger(currency, allRows, windowRows, months);
        _summary = _summary ? mergeLedgerSummary(*_summary, next) : next;
        // Even after a failed read: the next ledger change tries again.
        _subscribeToLedger(*associationId);
    }
    // A reload without a context has changed nothing, so it skips the redraw. The first load must
    // redraw in any case, or the ring would stay.
    if (firstLoad || associationId)
        render();
}

// Each successful context read calls this, but an open channel is kept. The pointer is a QPointer,
// so it turns null if the channel object is deleted, and the next load then opens a new one.
void FinancialSummary::_subscribeToLedger(const QString &associationId) {
    if (_ledgerChannel)
        return;
    _ledgerChannel = core::openLedgerChannel(QStringLiteral("admin_dashboard_finance_summary_"),
                                             associationId, this, [this] { _loadSummary(); });
}

// The dash depends on the totals alone: with points read but no totals, all three figures show it.
// Any key other than "income" and "expense" yields the net.
QString FinancialSummary::valueText(const QString &figure) const {
    if (!_summary || !_summary->totals)
        return kDash;
    const FinancialSummaryData &d = *_summary;
    if (figure == QLatin1String("income"))
        return money(d.currency, d.totals->income);
    if (figure == QLatin1String("expense"))
        return money(d.currency, d.totals->expense);
    return money(d.currency, d.net());
}

void FinancialSummary::render() {
    // Before any summary exists an empty one stands in; its trend and expense ratio are both 0, so
    // the code below needs no further checks for it.
    const FinancialSummaryData shown = _summary.value_or(FinancialSummaryData{});
    dashboards::clearLayout(m_headerSlot);
    m_headerSlot->addWidget(dashboards::flowTrendBadge(shown.trendPercent()));
    dashboards::clearLayout(m_body);
    // The chart was created in the card's frame, so its parent serves as parent for the rebuilt
    // widgets.
    QWidget *host = m_chart->parentWidget();
    // Without points the chart gets empty ones for the last five months, so it still has its
    // months to stand on.
    const QList<FlowPoint> points = shown.points.value_or(
        dashboards::emptyPoints(dashboards::lastMonths(platform::clock().now(), kMonths)));
    m_chart->setPoints(points);
    m_chart->setVisible(!_isLoading);
    if (_isLoading) {
        auto *area = new QWidget(host);
        area->setObjectName(QStringLiteral("financeSummaryLoading"));
        area->setFixedHeight(214);
        auto *centre = new QVBoxLayout(area);
        centre->addWidget(new auth::ProgressRing(QColor("#7C3AED"), 28, area), 0, Qt::AlignCenter);
        m_body->addWidget(area);
        // Tiles and net strip are left out until the first load has ended, whether it succeeded or
        // not.
        return;
    }
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    tiles->addWidget(metricTile(QStringLiteral("Total Income"), valueText("income"),
                                "financeIncomeValue", QStringLiteral("south_west"),
                                QColor("#10B981"), host),
                     1);
    tiles->addWidget(metricTile(QStringLiteral("Total Expenses"), valueText("expense"),
                                "financeExpenseValue", QStringLiteral("north_east"),
                                QColor("#EF4444"), host),
                     1);
    m_body->addLayout(tiles);

    const auto &palette = core::AppTheme::current().palette();
    auto *strip = new QFrame(host);
    strip->setObjectName(QStringLiteral("financeNetStrip"));
    strip->setStyleSheet(QStringLiteral("QFrame#financeNetStrip{background:%1;border-radius:12px;}")
                             .arg(palette.isDark() ? "#1A1D22" : "#F8FAFF"));
    auto *column = new QVBoxLayout(strip);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto *line = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Net position"), strip);
    label->setStyleSheet(
        QStringLiteral("font-size:12px;color:%1;").arg(palette.mutedText().name()));
    line->addWidget(label, 1);
    auto *net = new QLabel(valueText("net"), strip);
    net->setObjectName(QStringLiteral("financeNetValue"));
    net->setStyleSheet(
        QStringLiteral("font-size:14px;font-weight:800;color:%1;").arg(palette.onSurface.name()));
    line->addWidget(net);
    column->addLayout(line);
    const double ratio = shown.expenseRatio();
    // Income 1000 and expenses 800 give a ratio of 80 and a share of 0.8, which is heavy. Income
    // 100 and expenses 2500 give 2500: the bar stops at full width and the caption at 999.0%.
    const double share = std::clamp(ratio / 100, 0.0, 1.0);
    // The limit itself is not heavy: exactly 75% keeps the calm colours.
    const bool heavy = share > 0.75;
    column->addWidget(new NetBar(shown.totals ? share : 0, heavy, strip));
    // A percentage beside dashes would claim a figure that was not read. With totals but no income
    // the caption does appear and says 0.0%.
    if (shown.totals) {
        auto *caption = new QLabel(QStringLiteral("Expenses absorb %1% of approved income")
                                       .arg(QString::number(std::clamp(ratio, 0.0, 999.0), 'f', 1)),
                                   strip);
        caption->setObjectName(QStringLiteral("financeRatioCaption"));
        caption->setProperty("heavy", heavy);
        caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        caption->setStyleSheet(QStringLiteral("font-size:11px;font-weight:600;color:%1;")
                                   .arg(heavy ? "#EF4444" : "#10B981"));
        column->addWidget(caption);
    }
    m_body->addWidget(strip);
}

} // namespace kelmar::assoc_admin
