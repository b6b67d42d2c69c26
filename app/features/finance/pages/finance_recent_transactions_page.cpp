/*
 * Shows payments as a list that can be searched and filtered by status. Control runs through
 * render(), which turns the page's state (loading flag, error, payments, filter, search text) into
 * a spinner, an error panel or the list, so a change sets a member first and renders after. load()
 * fetches the caller's currency and the payments and stores both together. m_body tells render()
 * whether the search field and chips are still in place: null means build them, otherwise just the
 * cards are renewed.
 */
#include "features/finance/pages/finance_pages.h"

#include "core/widgets/pull_to_refresh.h"
#include "features/billing/widgets/billing_error_state.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/finance/pages/finance_widgets.h"
#include "features/finance/utils/finance_formatters.h"
#include "features/shared/widgets/meetings_shell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar::finance {

using namespace finance_widgets;

namespace {

// Adding the shell to the layout makes it a child of `page`. render() looks it up with
// findChild(), so a constructor must call this first or render() would use a null pointer.
MeetingsShell *frame(QWidget *page) {
    page->setObjectName(QStringLiteral("FinanceRecentTransactionsPage"));
    auto *shell = new MeetingsShell(QStringLiteral("Recent Transactions"), {}, {});
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell);
    return shell;
}

// An empty member name or invoice title gets a neutral text, so the card has no blank headline and
// no empty title between two bullets.
QWidget *transactionCard(const FinancePaymentModel &p, const QString &currency) {
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("financeTransactionCard"));
    auto *v = new QVBoxLayout(card);
    auto *top = new QHBoxLayout;
    auto *who = new QVBoxLayout;
    who->addWidget(textLabel(p.memberName.isEmpty() ? QStringLiteral("Member") : p.memberName,
                             QStringLiteral("financeTransactionMember"), 0, true));
    who->addWidget(textLabel(financeStatusLabel(p.status) + QStringLiteral(" • ") +
                                 financeMethodLabel(p.paymentMethod),
                             QStringLiteral("financeTransactionKind")));
    top->addLayout(who, 1);
    top->addWidget(paymentStatusPill(p.status, QStringLiteral("financeTransactionPill")), 0,
                   Qt::AlignTop);
    v->addLayout(top);
    v->addWidget(textLabel(
        p.paymentNumber + QStringLiteral(" • ") +
            (p.invoiceTitle.isEmpty() ? QStringLiteral("Association payment") : p.invoiceTitle) +
            QStringLiteral(" • ") + financeTransactionDateLabel(p),
        QStringLiteral("financeTransactionLine")));
    // The association's currency, whatever the payment's own column holds.
    v->addWidget(textLabel(formatFinanceMoney(currency, p.grossAmount),
                           QStringLiteral("financeTransactionAmount"), 14, true));
    return surface(card);
}

} // namespace

FinanceRecentTransactionsPage::FinanceRecentTransactionsPage(QWidget *parent)
    : QWidget(parent) {
    frame(this);
    m_loading = true;
    render();
    // The task is not awaited: the constructor returns while the reads are under way, and their
    // failures reach the page through m_error.
    load();
}

// Shows payments the caller already has and starts no load. Pulling the list down later replaces
// them, and the currency, with fetched ones.
FinanceRecentTransactionsPage::FinanceRecentTransactionsPage(QList<FinancePaymentModel> payments,
                                                             QString currency, QWidget *parent)
    : QWidget(parent)
    , m_payments(std::move(payments))
    , m_currency(std::move(currency)) {
    frame(this);
    render();
}

// Keeps the order of `payments`. Both conditions must hold: the status equals `filter` exactly,
// unless that is "all", and the search text occurs in the joined fields. With "rejected" and " Ann
// ", a rejected payment of "Joanna" passes, since "joanna" contains "ann".
QList<FinancePaymentModel>
FinanceRecentTransactionsPage::filtered(const QList<FinancePaymentModel> &payments,
                                        const QString &filter, const QString &search) {
    const QString needle = search.trimmed().toLower();
    QList<FinancePaymentModel> out;
    for (const FinancePaymentModel &p : payments) {
        if (filter != QLatin1String("all") && p.status != filter)
            continue;
        // The space stops a match from forming across two fields by accident: "ab" and "cd" give
        // "ab cd", which does not contain "bc".
        const QString haystack = QStringList{p.memberName, p.memberEmail, p.paymentNumber,
                                             p.invoiceTitle, p.externalReference}
                                     .join(QLatin1Char(' '))
                                     .toLower();
        if (needle.isEmpty() || haystack.contains(needle))
            out << p;
    }
    return out;
}

void FinanceRecentTransactionsPage::setStatusFilter(const QString &filter) {
    m_filter = filter;
    render();
}

void FinanceRecentTransactionsPage::setSearch(const QString &text) {
    m_search = text;
    render();
}

QCoro::Task<> FinanceRecentTransactionsPage::load() {
    // A copy in the coroutine's own frame, readable even after the page is gone. After a co_await,
    // members may be touched only while it still holds true.
    const std::shared_ptr<bool> alive = m_alive;
    m_loading = true;
    m_error.reset();
    render();
    try {
        const FinanceService service;
        const FinanceAccessContext context = co_await service.getAccessContext();
        QList<FinancePaymentModel> payments = co_await service.fetchRecentTransactions();
        if (!*alive)
            co_return;
        m_currency = context.currency;
        m_payments = std::move(payments);
        m_loading = false;
    } catch (const FinanceException &e) {
        FinanceService::forgetSessionReads();
        if (!*alive)
            co_return;
        m_loading = false;
        m_error = e.message();
    } catch (...) {
        FinanceService::forgetSessionReads();
        if (!*alive)
            co_return;
        m_loading = false;
        m_currency = QStringLiteral("USD");
        m_error = QStringLiteral(
            "We could not load recent transactions right now. Please try again shortly.");
    }
    render();
}

void FinanceRecentTransactionsPage::render() {
    auto *shell = findChild<MeetingsShell *>();
    if (m_loading) {
        // Forgetting the list makes the next render that shows payments build a fresh search
        // field, chips and list instead of writing into the replaced ones.
        m_body = nullptr;
        shell->setBody(new BillingLoadingState);
        return;
    }
    if (m_error) {
        auto *panel = new BillingErrorState(QStringLiteral("Transactions unavailable"), *m_error);
        panel->setObjectName(QStringLiteral("financeRecentError"));
        m_body = nullptr;
        shell->setBody(panel);
        return;
    }
    // The search field keeps its focus and text across the list's rebuilds; a list replaced by
    // the spinner or the error panel is gone (its widgets may not be deleted yet).
    if (!m_body) {
        auto *top = new QWidget;
        top->setObjectName(QStringLiteral("financeRecentTop"));
        auto *v = new QVBoxLayout(top);
        // Seeded from m_search, as a reload throws the old field away. The signal is connected
        // after this, so restoring the text does not call render().
        auto *search = new QLineEdit(m_search);
        search->setObjectName(QStringLiteral("financeRecentSearch"));
        search->setPlaceholderText(QStringLiteral("Search by member, payment number, or title"));
        search->setClearButtonEnabled(true);
        connect(search, &QLineEdit::textChanged, this, [this](const QString &text) {
            m_search = text;
            render();
        });
        v->addWidget(search);
        auto *chips = new QHBoxLayout;
        const QList<std::pair<const char *, const char *>> choices{
            {"All", "all"},
            {"Paid", "approved"},
            {"Pending", "pending_confirmation"},
            {"Rejected", "rejected"}};
        for (const auto &[label, value] : choices) {
            auto *chip = actionButton(QLatin1String(label), QStringLiteral("financeRecentChip"));
            chip->setCheckable(true);
            chip->setProperty("filter", QLatin1String(value));
            const QString filter = QLatin1String(value);
            connect(chip, &QPushButton::clicked, this, [this, filter] { setStatusFilter(filter); });
            chips->addWidget(chip);
        }
        chips->addStretch();
        v->addLayout(chips);
        m_body = new QWidget;
        m_body->setObjectName(QStringLiteral("financeRecentList"));
        new QVBoxLayout(m_body);
        v->addWidget(m_body);
        v->addStretch();
        // Pulling the list down loads again; the load shows its spinner in place of the list.
        auto *pull = new PullToRefresh([this] { return load(); });
        pull->setObjectName(QStringLiteral("financeRecentPull"));
        pull->setContent(top);
        shell->setBody(pull);
    }
    // A click toggles a checkable button by itself, so pressing the active chip would leave it
    // unchecked. Setting the state from m_filter corrects that. setChecked() emits no clicked(),
    // so this does not loop.
    for (QPushButton *chip : findChildren<QPushButton *>(QStringLiteral("financeRecentChip")))
        chip->setChecked(chip->property("filter").toString() == m_filter);
    auto *list = static_cast<QVBoxLayout *>(m_body->layout());
    // takeAt() hands over the item but leaves its widget a child of m_body. deleteLater() acts
    // once control is back in the event loop, so hide() keeps the old cards from showing among the
    // new ones until then.
    while (QLayoutItem *item = list->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<FinancePaymentModel> shown = filtered(m_payments, m_filter, m_search);
    if (shown.isEmpty())
        list->addWidget(emptyState(QStringLiteral("No recent transactions found"),
                                   QStringLiteral("Adjust your search or filter to view other "
                                                  "finance transactions.")));
    for (const FinancePaymentModel &p : shown)
        list->addWidget(transactionCard(p, m_currency));
}

} // namespace kelmar::finance
