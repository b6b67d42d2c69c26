/*
 * Reads seven sets of rows for the user's association, reduces them to money figures and shows
 * five of them as tiles, with the live meeting card as sixth cell. _loadSummary() gathers the
 * rows, computeTreasurerSummary() does the arithmetic without touching a widget, and _summary
 * keeps the result. rebuild() then makes the grid anew, asking valueText() for each amount. Loads
 * run at construction and whenever the cards are shown again; an amount that is not known appears
 * as "--".
 */
#include "features/treasurer/widgets/financial_cards.h"

#include "core/backend/backend_client.h"
#include "core/platform/clock.h"
#include "core/services/service_support.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/inline_value_loading_bar.h"
#include "core/widgets/shown_again.h"
#include "features/dashboards/attendance_ring.h"
#include "features/dashboards/card_frame.h"
#include "features/dashboards/dashboard_money.h"
#include "features/dashboards/ledger_flow.h"
#include "features/live_meetings/widgets/live_meeting_tv_card.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelmar::treasurer {

using dashboards::toDouble;

namespace {

constexpr int kCompactBelow = 768;
const QString kFailure = QStringLiteral("Error loading treasurer summary: ");

// A missing part makes the sum missing instead of counting as 0: 500 plus nothing is nothing,
// since 500 alone would pass for a complete total.
std::optional<double> plus(std::optional<double> a, std::optional<double> b) {
    if (!a || !b)
        return std::nullopt;
    return *a + *b;
}

} // namespace

// Each figure rests on its own reads, so one gap does not blank the rest. With net payments of
// 900, offline payments of 100 and expenses of 400 the balance is 600; if the expense sum is
// empty, the balance and the expenses are empty while the other figures are still filled.
TreasurerSummaryData computeTreasurerSummary(const QString &currency,
                                             const TreasurerSummaryReads &reads,
                                             const QDateTime &now) {
    TreasurerSummaryData d;
    d.currency = currency;
    d.totalExpenses = dashboards::sumColumn(reads.approvedExpenses, "amount");
    const std::optional<double> income =
        plus(dashboards::sumNetAmounts(reads.approvedPayments),
             dashboards::sumColumn(reads.approvedOffline, "amount"));
    if (income && d.totalExpenses)
        d.totalBalance = *income - *d.totalExpenses;
    // A list of one month gives a single bucket, the month of now, and value(0) takes it without
    // an index check of its own.
    if (reads.ledgerThisMonth)
        d.monthlyIncome =
            dashboards::bucketLedger(*reads.ledgerThisMonth, dashboards::lastMonths(now, 1),
                                     dashboards::FlowAmounts::positiveOnly)
                .value(0)
                .income;
    d.pendingPayments = dashboards::sumColumn(reads.pendingPayments, "gross_amount");
    d.overdueDues = dashboards::overdueTotal(reads.overdueInvoices, now);
    // Rows that were not read leave the spend empty, while a read that found no rows gives 0.
    if (reads.subscriptionEvents) {
        double spend = 0;
        for (const QJsonValue &v : *reads.subscriptionEvents) {
            const QJsonObject row = v.toObject();
            const double amount = toDouble(row.value("amount"));
            const bool paid = !row.value("payment_provider").toString().trimmed().isEmpty();
            const bool cancel = row.value("event_type")
                                    .toString()
                                    .trimmed()
                                    .toLower()
                                    .contains(QLatin1String("cancel"));
            // A row counts when its amount is above zero, its provider is not blank and its event
            // type does not contain "cancel". A row of 20 with a provider and the type "renewed"
            // adds 20; the same row typed " Cancelled " adds nothing, because the type is trimmed
            // and lowered first.
            if (amount > 0 && paid && !cancel)
                spend += amount;
        }
        d.subscriptionSpend = spend;
    }
    return d;
}

FinancialCards::FinancialCards(std::function<void()> onInitialLoadComplete,
                               core::BackendClient *client, QWidget *parent)
    : QWidget(parent)
    , m_report(std::move(onInitialLoadComplete))
    , m_client(client) {
    setObjectName(QStringLiteral("FinancialCards"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    // The tiles are laid out before the load, whose figures arrive only after several replies.
    rebuild();
    _loadSummary();
    // Payments decided and expenses recorded on other pages show on return.
    core::onShownAgain(this, [this] { _loadSummary(); });
}

core::BackendClient &FinancialCards::backend() const {
    return service_support::resolveClient(m_client);
}

QCoro::Task<> FinancialCards::_loadSummary() {
    // Guards against deletion during a wait. m_client is read before the first co_await, and from
    // there to the check of self the body works on locals, so new code in between must not use
    // members.
    QPointer<FinancialCards> self(this);
    std::optional<TreasurerSummaryData> loaded;
    try {
        core::BackendClient &client = backend();
        const std::optional<QString> userId = service_support::signedInUserId(m_client);
        // Thrown inside the try on purpose of control flow: a missing user or association is
        // printed and ends on the same path as a failed request.
        if (!userId)
            throw std::runtime_error("No authenticated user");
        const std::optional<QString> found =
            co_await dashboards::readAssociationId(client, *userId);
        if (!found || found->isEmpty())
            throw std::runtime_error("Association context not found");
        const QString a = *found;
        const core::PostgrestQuery currencyQuery =
            client.from("associations").select("currency").eq("id", a);
        const std::optional<QJsonObject> association = co_await currencyQuery.maybeSingle();
        QString currency =
            association ? association->value("currency").toString().trimmed() : QString();
        // A missing row or a blank currency falls back to USD, so the amounts can still be
        // formatted.
        if (currency.isEmpty())
            currency = QStringLiteral("USD");

        // One instant serves the ledger query, the month bucket and the overdue sum; separate
        // clock reads could fall into two different months around midnight.
        const QDateTime now = platform::clock().now();
        // Six of the seven queries start here, which ties them to the association; the ledger
        // query gets the id as an argument. A query built without that filter could add up rows of
        // other associations.
        auto of = [&](const char *table, const char *columns) {
            return client.from(table).select(columns).eq("association_id", a);
        };
        const char *net = "gross_amount, platform_fee, net_amount_to_association";
        const core::PostgrestQuery qa = of("member_payments", net).eq("status", "approved");
        const core::PostgrestQuery qb =
            dashboards::ledgerFlowQuery(client, a, dashboards::lastMonths(now, 1).first());
        const core::PostgrestQuery qc =
            of("member_payments", "gross_amount").eq("status", "pending_confirmation");
        const core::PostgrestQuery qd = of("offline_payments", "amount").eq("status", "approved");
        const core::PostgrestQuery qf = of("expenses", "amount").eq("status", "approved");
        const core::PostgrestQuery qg = of("member_invoices", dashboards::kOverdueInvoiceColumns)
                                            .in("status", dashboards::overdueInvoiceStatuses());
        const core::PostgrestQuery qh =
            of("subscription_events", "amount, payment_provider, event_type");
        // All seven at once; each stands alone.
        QCoro::Task<std::optional<QJsonArray>> ra = dashboards::readRows(qa, kFailure);
        QCoro::Task<std::optional<QJsonArray>> rb = dashboards::readRows(qb, kFailure);
        QCoro::Task<std::optional<QJsonArray>> rc = dashboards::readRows(qc, kFailure);
        QCoro::Task<std::optional<QJsonArray>> rd = dashboards::readRows(qd, kFailure);
        QCoro::Task<std::optional<QJsonArray>> rf = dashboards::readRows(qf, kFailure);
        QCoro::Task<std::optional<QJsonArray>> rg = dashboards::readRows(qg, kFailure);
        QCoro::Task<std::optional<QJsonArray>> rh = dashboards::readRows(qh, kFailure);
        TreasurerSummaryReads reads;
        // QCoro tasks start when they are called, so the seven reads are already under way and the
        // order of these awaits does not matter; the wait is about that of the slowest read. The
        // queries are named locals so that they live until their reads have finished.
        reads.approvedPayments = co_await ra;
        reads.ledgerThisMonth = co_await rb;
        reads.pendingPayments = co_await rc;
        reads.approvedOffline = co_await rd;
        reads.approvedExpenses = co_await rf;
        reads.overdueInvoices = co_await rg;
        reads.subscriptionEvents = co_await rh;
        loaded = computeTreasurerSummary(currency, reads, now);
    } catch (...) {
        service_support::printFailure(kFailure, std::current_exception());
    }
    if (!self)
        co_return;
    // Without the association or its currency no figure is known; a failed reload keeps the
    // figures shown.
    if (loaded || !_summary)
        _summary = loaded.value_or(TreasurerSummaryData{});
    _showValueLoading = false;
    // Has to follow the two assignments above, since rebuild() chooses between bar and amount by
    // _showValueLoading and takes the amounts from _summary.
    rebuild();
    // Reached after a failure as well, so an error does not keep back the report that this part
    // has finished.
    m_report.afterFirstFrame(this);
}

// n counts from 1, like the tiles' object names: 2 gives the monthly income, 5 the overdue dues.
QString FinancialCards::valueText(int n) const {
    const TreasurerSummaryData d = _summary.value_or(TreasurerSummaryData{});
    const std::optional<double> figures[] = {d.totalBalance, d.monthlyIncome, d.totalExpenses,
                                             d.pendingPayments, d.overdueDues};
    // Must stand before figures[n - 1]; 0 or 6 would read outside the five entries, and gives an
    // empty text instead.
    if (n < 1 || n > 5)
        return {};
    const std::optional<double> &v = figures[n - 1];
    return v ? dashboards::formatMoney(d.currency, *v, dashboards::SymbolVariant::financeCentre)
             : QStringLiteral("--");
}

void FinancialCards::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Crossing 768 is what matters: from 800 to 760 the grid goes from three columns to two, while
    // from 760 to 700 it is left alone.
    if ((window()->width() < kCompactBelow) != m_compact)
        rebuild();
}

void FinancialCards::rebuild() {
    // Must be updated on each rebuild, because resizeEvent() compares against it; a stale value
    // would rebuild the grid at every resize step. Without a parent, window() is this widget and
    // its own width is used.
    m_compact = (window() != this ? window()->width() : width()) < kCompactBelow;
    // All cells, the live meeting card included, are made again below, so no pointer to a cell
    // should be kept across a rebuild.
    dashboards::clearLayout(m_grid);
    const auto &palette = core::AppTheme::current().palette();
    const bool dark = palette.isDark();
    const QString surface = dark ? QStringLiteral("#121417") : QStringLiteral("#FFFFFF");
    const QString border = dark ? QStringLiteral("#2A2E35") : QStringLiteral("#E5E7EB");
    const int gap = m_compact ? 12 : 16;
    m_grid->setHorizontalSpacing(gap);
    m_grid->setVerticalSpacing(gap);
    const int columns = m_compact ? 2 : 3;
    struct Tile {
        const char *title, *trend, *icon, *color;
        bool positive;
    };
    // The rows must keep the order of figures[] in valueText(), which is reached by position;
    // swapping two rows here alone would put an amount under the wrong title.
    static const Tile tiles[] = {
        {"Total Balance", "+12.5%", "account_balance_wallet", "#7C3AED", true},
        {"Monthly Income", "+8.3%", "trending_up", "#10B981", true},
        {"Total Expenses", "-2.1%", "trending_down", "#EF4444", false},
        {"Pending Payments", "+15.7%", "pending_actions", "#F59E0B", false},
        {"Overdue Dues", "+5.2%", "warning_amber", "#EF4444", false},
    };
    for (int i = 0; i < 6; ++i) {
        QWidget *cell = nullptr;
        // tiles has five rows, so index 5 has to branch off before tiles[i] is read.
        if (i == 5) {
            auto *live =
                new live_meetings::LiveMeetingTvCard(QColor(surface), QColor(border), 124, this);
            cell = live;
        } else {
            const Tile &t = tiles[i];
            const QColor accent(QLatin1String(t.color));
            auto *frame = new QFrame(this);
            frame->setObjectName(QStringLiteral("financialTile_%1").arg(i + 1));
            // The numbered object name in the selector keeps the border on the tile itself; a bare
            // QFrame rule would reach the labels inside, as QLabel derives from QFrame.
            frame->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;"
                                                "border-radius:16px;}")
                                     .arg(frame->objectName(), surface, border));
            auto *column = new QVBoxLayout(frame);
            column->setContentsMargins(16, 14, 16, 14);
            column->setSpacing(8);
            auto *top = new QHBoxLayout;
            top->addWidget(dashboards::tintedIcon(QLatin1String(t.icon), 20, accent, 36, frame), 0,
                           Qt::AlignTop);
            top->addStretch(1);
            top->addWidget(dashboards::trendPill(QLatin1String(t.trend), t.positive, frame), 0,
                           Qt::AlignTop);
            column->addLayout(top);
            constexpr int lineHeight = 28; // 28.32 px: a 24 px line
            if (_showValueLoading) {
                auto *bar = new InlineValueLoadingBar(accent, 132, 9, frame);
                bar->setObjectName(QStringLiteral("financialValueLoading"));
                auto *slot = new QHBoxLayout;
                // Integer division gives (28 - 9) / 2 = 9 above and below the bar of 9, together
                // 27, so the tile hardly changes height when the amount replaces the bar.
                slot->setContentsMargins(0, (lineHeight - 9) / 2, 0, (lineHeight - 9) / 2);
                slot->addWidget(bar);
                slot->addStretch(1);
                column->addLayout(slot);
            } else {
                auto *value = new QLabel(valueText(i + 1));
                value->setObjectName(QStringLiteral("financialValue"));
                value->setStyleSheet(QStringLiteral("font-size:24px;font-weight:700;color:%1;")
                                         .arg(palette.onSurface.name()));
                column->addWidget(dashboards::sidewaysValue(value, lineHeight, frame));
            }
            auto *title = new QLabel(QLatin1String(t.title), frame);
            title->setObjectName(QStringLiteral("financialTitle"));
            title->setStyleSheet(
                QStringLiteral("font-size:12px;color:%1;").arg(palette.mutedText().name()));
            column->addWidget(title);
            cell = frame;
        }
        // Fills row by row: index 4 lands in row 1, column 1 with three columns, and in row 2,
        // column 0 with two.
        m_grid->addWidget(cell, i / columns, i % columns);
    }
    // Goes over all three columns even in the compact layout, because the grid keeps earlier
    // stretch factors; without the reset to 0 the unused third column would go on taking width.
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

} // namespace kelmar::treasurer
