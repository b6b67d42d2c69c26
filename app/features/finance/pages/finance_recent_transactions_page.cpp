#include "features/finance/pages/finance_pages.h"

#include "features/billing/widgets/billing_error_state.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/finance/pages/finance_widgets.h"
#include "features/finance/utils/finance_formatters.h"
#include "features/shared/widgets/meetings_shell.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kelmar::finance {

using namespace finance_widgets;

namespace {

MeetingsShell *frame(QWidget *page) {
    page->setObjectName(QStringLiteral("FinanceRecentTransactionsPage"));
    auto *shell = new MeetingsShell(QStringLiteral("Recent Transactions"), {}, {});
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell);
    return shell;
}

} // namespace

FinanceRecentTransactionsPage::FinanceRecentTransactionsPage(QWidget *parent)
    : QWidget(parent) {
    auto *shell = frame(this);
    m_body = new BillingLoadingState;
    shell->setBody(m_body);
    load();
}

FinanceRecentTransactionsPage::FinanceRecentTransactionsPage(QList<FinancePaymentModel> payments,
                                                             QString currency, QWidget *parent)
    : QWidget(parent) {
    frame(this);
    render(payments, currency);
}

QCoro::Task<> FinanceRecentTransactionsPage::load() {
    const std::shared_ptr<bool> alive = m_alive;
    try {
        const FinanceDashboardData d = co_await FinanceService().fetchFinanceDashboard();
        if (*alive)
            render(d.recentPayments, d.context.currency);
    } catch (const FinanceException &e) {
        if (*alive)
            findChild<MeetingsShell *>()->setBody(
                new BillingErrorState(QStringLiteral("Transactions unavailable"), e.message()));
    } catch (...) {
        if (*alive)
            findChild<MeetingsShell *>()->setBody(new BillingErrorState(
                QStringLiteral("Transactions unavailable"),
                QStringLiteral("We could not load the recent transactions right now. Please try "
                               "again.")));
    }
}

void FinanceRecentTransactionsPage::render(const QList<FinancePaymentModel> &payments,
                                           const QString &currency) {
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("financeRecentList"));
    auto *layout = new QVBoxLayout(list);
    if (payments.isEmpty())
        layout->addWidget(emptyState(QStringLiteral("No transactions yet"),
                                     QStringLiteral("Member payments appear here once they are "
                                                    "submitted.")));
    for (const FinancePaymentModel &p : payments) {
        auto *row = paymentRow(p, currency);
        layout->addWidget(surface(row));
        layout->addWidget(textLabel(financeStatusLabel(p.status) + QStringLiteral(" • ") +
                                        financeTransactionDateLabel(p),
                                    QStringLiteral("financeRecentStatus"), 9));
    }
    layout->addStretch();
    m_body = scrolling(list);
    findChild<MeetingsShell *>()->setBody(m_body);
}

} // namespace kelmar::finance
