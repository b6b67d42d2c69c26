/*
 * Draws one of three views, transactions, revenue or finance, from the shared
 * platformFinanceSnapshotProvider. A provider change leads to sync, which stores the snapshot in
 * m_shown and has buildView make a fresh widget tree for m_body; a resize into another layout band
 * rebuilds from the stored copy. Typing a search or choosing a record type goes to syncLedger
 * instead, which filters m_shown and refills the rows in place. Refresh, pull and retry only
 * invalidate the provider, and the new state comes back through the watch.
 */
#include "features/super_admin/platform_finance/platform_finance_operations_page.h"
#include "core/services/count_text.h"

#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/super_admin/plans/plan_console_ui.h"
#include "features/super_admin/platform_finance/platform_finance_service.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace kelmar::super_admin {

namespace {

using plan_ui::label;

// Ends in a semicolon so that callers can append further properties.
const QString kMuted = QStringLiteral("color:#5A6B7C;");

struct Metric {
    QString label;
    QString value;
    QString icon;
    QColor color;
};

// Builds the figure cards at the top of a view. The label also goes into the card's object name,
// as in "financeMetric_Payouts enabled", so rewording a label renames the widget for whoever looks
// it up.
QWidget *metricWrap(const QList<Metric> &metrics) {
    auto *wrap = new QWidget;
    wrap->setObjectName(QStringLiteral("financeMetrics"));
    auto *layout = new plan_ui::ColumnsLayout({{920, 3}, {600, 2}}, 12, wrap);
    for (const Metric &m : metrics) {
        QFrame *card = plan_ui::surface(QStringLiteral("financeMetric_") + m.label);
        auto *row = new QHBoxLayout;
        row->addWidget(plan_ui::iconSquare(m.icon, m.color, 40, 22));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(m.value, QStringLiteral("font-size:18px;font-weight:900;"),
                               QStringLiteral("metricValue"), false));
        texts->addWidget(
            label(m.label, kMuted + "font-size:11.5px;", QStringLiteral("metricLabel"), false));
        row->addLayout(texts, 1);
        plan_ui::addLayout(card, row);
        layout->addWidget(card);
    }
    return wrap;
}

QWidget *intro(const QString &title, const QString &text) {
    QFrame *s = plan_ui::surface(QStringLiteral("financeIntro"));
    auto *row = new QHBoxLayout;
    row->addWidget(plan_ui::iconSquare(QStringLiteral("insights"), plan_ui::kViolet, 44, 24), 0,
                   Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(label(title, QStringLiteral("font-size:18px;font-weight:900;"),
                           QStringLiteral("introTitle")));
    texts->addWidget(label(text, kMuted + "font-size:12.5px;", QStringLiteral("introText")));
    row->addLayout(texts, 1);
    plan_ui::addLayout(s, row);
    return s;
}

QLabel *sectionTitle(const QString &text) {
    return label(text, QStringLiteral("font-size:17px;font-weight:900;"),
                 QStringLiteral("sectionTitle"));
}

QLabel *caption(const QString &text) {
    return label(text, kMuted + "font-size:12.2px;", QStringLiteral("sectionCaption"));
}

// syncLedger finds its message label again by the object name set here; with another name it would
// add a new label on each call.
QLabel *empty(const QString &text) {
    QLabel *l = label(text, kMuted + "padding:24px 0;", QStringLiteral("financeEmpty"));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Maps a ledger item to the icon, texts and amount of its row. Any kind other than "subscription"
// is drawn as a payment, and an amount of zero or less shows a dash.
plan_ui::ListRow::Content ledgerContent(const PlatformLedgerItem &item) {
    const bool subscription = item.kind == QLatin1String("subscription");
    plan_ui::ListRow::Content c;
    c.icon = subscription ? QStringLiteral("receipt") : QStringLiteral("account_balance_wallet");
    c.iconColor = subscription ? plan_ui::kViolet : plan_ui::kBlue;
    c.title = item.title;
    c.detail = item.associationName + " • " + plan_read::humanize(item.status);
    c.endText = item.amount > 0 ? PlatformFinanceOperationsPage::money(item.currency, item.amount)
                                : QStringLiteral("—");
    c.endDetail = PlatformFinanceOperationsPage::dateText(item.occurredAt);
    return c;
}

} // namespace

// Sets up the bar, then the body, then the watch. The order matters, since sync writes into m_body
// and may run once the watch is in place. The final sync draws the provider's present state
// without waiting for a change.
PlatformFinanceOperationsPage::PlatformFinanceOperationsPage(PlatformFinanceView view,
                                                             QWidget *parent)
    : QWidget(parent)
    , m_view(view) {
    setObjectName(QStringLiteral("PlatformFinanceOperationsPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    QWidget *bar = membership_ui::appBar(this, title(view), QStringLiteral("financeBack"));
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refreshFinance"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAutoRaise(true);
    refresh->setIcon(core::MaterialIcons::icon(QStringLiteral("refresh"),
                                               core::AppTheme::current().palette().onSurface));
    connect(refresh, &QToolButton::clicked, this,
            [] { core::ProviderScope::root().invalidate(platformFinanceSnapshotProvider); });
    if (auto *row = qobject_cast<QHBoxLayout *>(bar->layout()))
        row->addWidget(refresh);
    v->addWidget(bar);
    // The pull's task completes right after the invalidation and does not wait for the reload,
    // whose result arrives through m_watch.
    m_body = new PullToRefresh([]() -> QCoro::Task<> {
        core::ProviderScope::root().invalidate(platformFinanceSnapshotProvider);
        co_return;
    });
    v->addWidget(m_body, 1);
    m_watch = core::ProviderScope::root().watch(platformFinanceSnapshotProvider, this,
                                                [this] { sync(); });
    sync();
}

// The finance case leaves the switch for the return at the end. With no default label, the
// compiler can warn when a view is added without a title.
QString PlatformFinanceOperationsPage::title(PlatformFinanceView view) {
    switch (view) {
    case PlatformFinanceView::transactions:
        return QStringLiteral("Transactions");
    case PlatformFinanceView::revenue:
        return QStringLiteral("Revenue");
    case PlatformFinanceView::finance:
        break;
    }
    return QStringLiteral("Finance");
}

QString PlatformFinanceOperationsPage::usd(double value) {
    return plan_ui::usd(value);
}

// A code outside the table becomes its own prefix with a space, "CHF " for CHF. The lookup is
// case-sensitive and relies on the snapshot's upper-case codes.
QString PlatformFinanceOperationsPage::symbol(const QString &code) {
    static const QHash<QString, QString> symbols{
        {"USD", "$"},  {"EUR", "€"},  {"GBP", "£"}, {"NGN", "₦"}, {"KES", "KSh"}, {"ZAR", "R"},
        {"CAD", "C$"}, {"AUD", "A$"}, {"INR", "₹"}, {"JPY", "¥"}, {"CNY", "¥"}};
    return symbols.value(code, code + QLatin1Char(' '));
}

// Divides for display only: 1250 cents become 12.5 before formatting. The totals are summed
// earlier in whole cents, so they gather no rounding error.
QString PlatformFinanceOperationsPage::money(const QString &code, qint64 cents) {
    return plan_ui::money(symbol(code), double(cents) / 100.0);
}

// A missing date gives a dash. Others are moved to local time and written in English whatever the
// system locale, as in "5 Mar, 14:30", without the year.
QString PlatformFinanceOperationsPage::dateText(const std::optional<QDateTime> &value) {
    if (!value)
        return QStringLiteral("—");
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(value->toLocalTime(), QStringLiteral("d MMM, HH:mm"));
}

// Keeps the items that match both kind and query, in ledger order. The limit counts matches, not
// items looked at, so an old match is still found when few newer ones match; as the ledger runs
// newest first, the oldest matches are the ones cut. An empty kind means "all", and a blank query
// matches everything.
QList<PlatformLedgerItem>
PlatformFinanceOperationsPage::filteredLedger(const QList<PlatformLedgerItem> &ledger,
                                              const QString &query, const QString &kind) {
    const QString q = query.trimmed().toLower();
    const bool all = kind.isEmpty() || kind == QLatin1String("all");
    QList<PlatformLedgerItem> out;
    for (const PlatformLedgerItem &item : ledger) {
        if (out.size() >= kLedgerRows)
            break;
        if (!all && item.kind != kind)
            continue;
        // The status is compared in its stored form, not the humanized one of the row:
        // "pending_conf" finds a payment stored as "pending_confirmation".
        if (!q.isEmpty() && !item.associationName.toLower().contains(q) &&
            !item.title.toLower().contains(q) && !item.status.toLower().contains(q))
            continue;
        out << item;
    }
    return out;
}

// Does not touch the combo box; buildView selects its entry from m_kind at the next rebuild.
void PlatformFinanceOperationsPage::setKind(const QString &kind) {
    m_kind = kind.isEmpty() ? QStringLiteral("all") : kind;
    syncLedger();
}

// Sorts the width into three bands: 2 from 768, 1 from 656 (600 + 2 * 10 + 36), else 0. The 2 * 10
// equals the side margins that buildView uses below band 2. A width of 700 gives 1, and 655 gives
// 0.
int PlatformFinanceOperationsPage::layoutBand() const {
    const int w = width();
    return w >= 768 ? 2 : (w >= 600 + 2 * 10 + 36 ? 1 : 0);
}

// Rebuilds only when the band changes, as dragging a window edge sends many resize events.
// buildView stores the new band, so further events within it do nothing. Without a snapshot the
// loading or retry content stays.
void PlatformFinanceOperationsPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (m_shown && layoutBand() != m_band)
        m_body->setContent(buildView(*m_shown));
}

// Chooses between figures, retry button and progress. A value is tested first, so a state that
// still carries one while reloading or after an error keeps the figures on screen.
void PlatformFinanceOperationsPage::sync() {
    const core::AsyncValue<PlatformFinanceSnapshot> &state =
        core::ProviderScope::root().read(platformFinanceSnapshotProvider);
    if (state.hasValue()) {
        // Stored before the build, since syncLedger, called from buildView, reads m_shown and not
        // the argument.
        m_shown = state.value();
        m_body->setContent(buildView(*m_shown));
        return;
    }
    // With this empty, resizeEvent and syncLedger return early while no figures are shown.
    m_shown.reset();
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    // An error that is already being retried counts as loading, so the button gives way to the
    // progress display.
    if (state.hasError() && !state.isLoading()) {
        QPushButton *retry =
            plan_ui::filledButton(QStringLiteral("Retry loading platform data"),
                                  QStringLiteral("refresh"), QStringLiteral("financeRetry"));
        connect(retry, &QPushButton::clicked, this,
                [] { core::ProviderScope::root().invalidate(platformFinanceSnapshotProvider); });
        v->addStretch();
        v->addWidget(retry, 0, Qt::AlignHCenter);
        v->addStretch();
    } else {
        v->addWidget(plan_ui::progress(QStringLiteral("financeLoading")), 1);
    }
    m_body->setContent(content);
}

// Builds the complete content for m_view: intro, metric cards, then one panel that the switch
// fills. The controls are new on each call, so the search text and the record type, which must
// outlast a rebuild, live in m_search and m_kind.
QWidget *PlatformFinanceOperationsPage::buildView(const PlatformFinanceSnapshot &s) {
    m_band = layoutBand();
    const int side = m_band == 2 ? 24 : 10;
    const bool sideBySide = m_band >= 1;
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(side, 10, side, 32);
    v->setSpacing(0);
    QFrame *panel = plan_ui::surface(QStringLiteral("financePanel"));
    // The cast is unchecked and relies on plan_ui::surface giving its frame a QVBoxLayout.
    auto *p = static_cast<QVBoxLayout *>(panel->layout());
    p->setSpacing(0);
    switch (m_view) {
    case PlatformFinanceView::transactions: {
        v->addWidget(intro(QStringLiteral("Platform transaction ledger"),
                           QStringLiteral("A chronological, read-only record of subscription "
                                          "lifecycle events and association payment activity. "
                                          "Association currencies remain separate.")));
        v->addSpacing(16);
        v->addWidget(metricWrap(
            {{QStringLiteral("Ledger entries"), plan_ui::count(s.ledger.size()),
              QStringLiteral("receipt_long"), plan_ui::kViolet},
             {QStringLiteral("Pending association payments"), plan_ui::count(s.pendingPayments),
              QStringLiteral("pending_actions"), plan_ui::kAmber},
             {QStringLiteral("Active subscriptions"), plan_ui::count(s.activeSubscriptions),
              QStringLiteral("verified"), plan_ui::kGreen}}));
        p->addWidget(sectionTitle(QStringLiteral("Recent activity")));
        p->addSpacing(12);
        auto *controls =
            new QBoxLayout(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        controls->setSpacing(sideBySide ? 12 : 10);
        // Takes the remembered text before the connection below exists, so restoring it does not
        // trigger syncLedger.
        auto *search = new QLineEdit(m_search);
        search->setObjectName(QStringLiteral("ledgerSearch"));
        search->setPlaceholderText(QStringLiteral("Search association, reference or status"));
        search->addAction(
            core::MaterialIcons::icon(QStringLiteral("search"), QColor(0x5A, 0x6B, 0x7C)),
            QLineEdit::LeadingPosition);
        connect(search, &QLineEdit::textChanged, this, [this](const QString &text) {
            m_search = text;
            syncLedger();
        });
        auto *kind = new QComboBox;
        kind->setObjectName(QStringLiteral("ledgerKind"));
        kind->setToolTip(QStringLiteral("Record type"));
        kind->addItem(QStringLiteral("All activity"), QStringLiteral("all"));
        kind->addItem(QStringLiteral("Subscription events"), QStringLiteral("subscription"));
        kind->addItem(QStringLiteral("Association payments"),
                      QStringLiteral("association_payment"));
        // findData gives -1 for a kind that is not in the list, and max turns that into entry 0,
        // "All activity".
        kind->setCurrentIndex(std::max(0, kind->findData(m_kind)));
        // activated fires on the user's choice only, so setting the index in code does not lead
        // back into setKind.
        connect(kind, &QComboBox::activated, this,
                [this, kind](int index) { setKind(kind->itemData(index).toString()); });
        controls->addWidget(search, 1);
        auto *kindBox =
            plan_ui::fieldBox(QStringLiteral("Record type"), kind, QStringLiteral("ledgerKind"));
        // Beside the search the box keeps a fixed width and the search takes the rest; stacked, it
        // is left free to stretch.
        if (controls->direction() == QBoxLayout::LeftToRight)
            kindBox->setFixedWidth(230);
        controls->addWidget(kindBox);
        p->addLayout(controls);
        auto *rows = new QWidget;
        rows->setObjectName(QStringLiteral("ledgerRows"));
        auto *rowLayout = new QVBoxLayout(rows);
        rowLayout->setContentsMargins(0, 8, 0, 0);
        rowLayout->setSpacing(0);
        p->addWidget(rows);
        // From here on syncLedger fills this container, no longer the one in the tree being
        // replaced.
        m_ledgerRows = rows;
        break;
    }
    case PlatformFinanceView::revenue: {
        v->addWidget(
            intro(QStringLiteral("Subscription revenue"),
                  QStringLiteral("Current monthly recurring value is calculated from "
                                 "active paid subscriptions and their selected billing "
                                 "intervals. It is not a historical cash-total estimate.")));
        v->addSpacing(16);
        v->addWidget(metricWrap(
            {{QStringLiteral("Monthly recurring value"), usd(s.monthlyRecurringValue),
              QStringLiteral("payments"), plan_ui::kGreen},
             {QStringLiteral("Paid associations"), plan_ui::count(s.paidSubscriptions),
              QStringLiteral("workspace_premium"), plan_ui::kViolet},
             {QStringLiteral("Active subscriptions"), plan_ui::count(s.activeSubscriptions),
              QStringLiteral("autorenew"), plan_ui::kBlue}}));
        p->addWidget(sectionTitle(QStringLiteral("Revenue by active plan")));
        p->addSpacing(6);
        p->addWidget(caption(QStringLiteral(
            "All values are USD because Kelmar subscription pricing is defined in USD.")));
        p->addSpacing(14);
        for (const PlatformPlanRevenue &r : s.plans) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("revenuePlanRow"));
            row->setProperty("planId", r.plan.id);
            auto *rv = new QVBoxLayout(row);
            rv->setContentsMargins(0, 0, 0, 14);
            rv->setSpacing(4);
            auto *top = new QHBoxLayout;
            top->addWidget(label(r.plan.displayName, QStringLiteral("font-weight:700;"),
                                 QStringLiteral("revenuePlanName"), false),
                           1);
            top->addWidget(label(usd(r.monthlyValue), QStringLiteral("font-weight:800;"),
                                 QStringLiteral("revenueValue"), false));
            rv->addLayout(top);
            rv->addWidget(
                label(core::countOf(r.activeAssociations, QStringLiteral("active association"),
                                    QStringLiteral("active associations")),
                      kMuted + "font-size:11.5px;", QStringLiteral("revenueActive")));
            auto *bar = new QProgressBar;
            bar->setObjectName(QStringLiteral("revenueBar"));
            bar->setTextVisible(false);
            bar->setFixedHeight(7);
            // The bar counts in thousandths of the monthly total: 25 USD out of 200 gives 125, an
            // eighth of the width. A total of zero is caught first, because 0 / 0 is not a number
            // and has no valid conversion to int.
            bar->setRange(0, 1000);
            bar->setValue(s.monthlyRecurringValue > 0
                              ? int(std::round(r.monthlyValue / s.monthlyRecurringValue * 1000))
                              : 0);
            bar->setStyleSheet(QStringLiteral("QProgressBar{background:%1;border:none;"
                                              "border-radius:3px;}QProgressBar::chunk{"
                                              "background:#7C3AED;border-radius:3px;}")
                                   .arg(plan_ui::tint(plan_ui::kViolet, 0.10)));
            rv->addWidget(bar);
            p->addWidget(row);
        }
        break;
    }
    case PlatformFinanceView::finance: {
        v->addWidget(intro(QStringLiteral("Platform finance oversight"),
                           QStringLiteral("Approved association payment totals, Kelmar platform "
                                          "fees, and Connect account readiness. Amounts are "
                                          "grouped by currency and are never converted or "
                                          "mixed.")));
        v->addSpacing(16);
        v->addWidget(metricWrap(
            {{QStringLiteral("Connected payout accounts"), plan_ui::count(s.paymentAccounts),
              QStringLiteral("account_balance"), plan_ui::kViolet},
             {QStringLiteral("Payouts enabled"), plan_ui::count(s.payoutEnabledAccounts),
              QStringLiteral("verified"), plan_ui::kGreen},
             {QStringLiteral("Pending payment review"), plan_ui::count(s.pendingPayments),
              QStringLiteral("pending_actions"), plan_ui::kAmber}}));
        p->addWidget(sectionTitle(QStringLiteral("Approved payment flow by currency")));
        p->addSpacing(6);
        p->addWidget(caption(QStringLiteral("Includes the most recent approved association "
                                            "payments available to the platform oversight "
                                            "account.")));
        p->addSpacing(14);
        // Only approved payments create currency entries, so the list can be empty while payments
        // are still pending.
        if (s.currencies.isEmpty())
            p->addWidget(
                empty(QStringLiteral("No approved association payments are available yet.")));
        for (const CurrencyFinanceSummary &c : s.currencies) {
            auto *box = new QFrame;
            box->setObjectName(QStringLiteral("currencyRow"));
            box->setProperty("currency", c.currency);
            // The id selector keeps the background and radius on this frame and off the labels
            // inside it.
            box->setStyleSheet(QStringLiteral("#currencyRow{background:%1;border-radius:14px;}")
                                   .arg(plan_ui::tint(plan_ui::kViolet, 0.045)));
            auto *bv = new QVBoxLayout(box);
            bv->setContentsMargins(14, 14, 14, 14);
            auto *top = new QHBoxLayout;
            top->addWidget(label(c.currency, QStringLiteral("font-size:16px;font-weight:900;"),
                                 QStringLiteral("currencyCode"), false),
                           1);
            top->addWidget(label(QStringLiteral("%1 approved").arg(c.count),
                                 kMuted + "font-size:11.5px;", QStringLiteral("currencyCount"),
                                 false));
            bv->addLayout(top);
            auto *amounts = new QHBoxLayout;
            amounts->setSpacing(20);
            // The names serve as captions and as part of the object names, as in "amount_Gross";
            // their order is the column order.
            const QList<QPair<QString, qint64>> values{
                {QStringLiteral("Gross"), c.gross},
                {QStringLiteral("Platform fees"), c.platformFees},
                {QStringLiteral("Gateway fees"), c.gatewayFees},
                {QStringLiteral("Net to associations"), c.net}};
            for (const auto &[name, cents] : values) {
                auto *a = new QWidget;
                a->setObjectName(QStringLiteral("amount_") + name);
                auto *av = new QVBoxLayout(a);
                av->setContentsMargins(0, 0, 0, 0);
                av->setSpacing(1);
                av->addWidget(label(money(c.currency, cents), QStringLiteral("font-weight:900;"),
                                    QStringLiteral("amountValue"), false));
                av->addWidget(label(name, kMuted + "font-size:10.5px;", {}, false));
                amounts->addWidget(a);
            }
            amounts->addStretch();
            bv->addLayout(amounts);
            p->addWidget(box);
            p->addSpacing(12);
        }
        break;
    }
    }
    v->addSpacing(20);
    v->addWidget(panel);
    v->addStretch();
    // Comes last because the rows container must exist by then; the other views build none.
    if (m_view == PlatformFinanceView::transactions)
        syncLedger();
    return content;
}

// Shows the filtered ledger in the rows container. Without a container or a snapshot it does
// nothing, so setKind may be called in any view or while loading.
void PlatformFinanceOperationsPage::syncLedger() {
    if (!m_ledgerRows || !m_shown)
        return;
    // The rows are made once and refilled, so that a keystroke only repaints.
    const QList<PlatformLedgerItem> items = filteredLedger(m_shown->ledger, m_search, m_kind);
    QLayout *layout = m_ledgerRows->layout();
    // Children come back in the order they were added, which is also their order in the layout, so
    // rows[i] is the i-th line on screen.
    QList<plan_ui::ListRow *> rows = m_ledgerRows->findChildren<plan_ui::ListRow *>(
        QStringLiteral("ledgerRow"), Qt::FindDirectChildrenOnly);
    // Rows grow to the largest result so far and are not removed; the limit in filteredLedger
    // bounds their number.
    while (rows.size() < items.size()) {
        auto *row = new plan_ui::ListRow(QStringLiteral("ledgerRow"));
        layout->addWidget(row);
        rows << row;
    }
    // With five rows and two matches, the first two get new content and the other three are
    // hidden.
    for (int i = 0; i < rows.size(); ++i) {
        if (i < items.size())
            rows[i]->setContent(ledgerContent(items[i]));
        rows[i]->setVisible(i < items.size());
    }
    // Made on the first call and found by name later. Rows added afterwards land below it in the
    // layout, which does not show, since the message is visible only while all rows are hidden.
    auto *none = m_ledgerRows->findChild<QLabel *>(QStringLiteral("financeEmpty"));
    if (!none) {
        none = empty(QStringLiteral("No transactions match the current search."));
        layout->addWidget(none);
    }
    none->setVisible(items.isEmpty());
}

} // namespace kelmar::super_admin
