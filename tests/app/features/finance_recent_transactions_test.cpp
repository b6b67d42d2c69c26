// The recent transactions page: its search and status filter on a table of payments, and what
// the managers and a member get from it against the shared backend.
#include "app/core/shell_session_fixture.h"
#include "app/features/finance_test_support.h"
#include "core/navigation/app_navigator.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/finance/pages/finance_pages.h"
#include "features/finance/pages/finance_widgets.h"
#include "features/finance/utils/finance_formatters.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::finance;
using namespace kelmar::test;

namespace {

// Makes a payment with only the searchable fields filled. The invoice title is the same for all of
// them, which lets one search term match the entire list.
FinancePaymentModel payment(const char *number, const char *status, const char *name,
                            const char *email, const char *reference = "") {
    FinancePaymentModel p;
    p.paymentNumber = QLatin1String(number);
    p.status = QLatin1String(status);
    p.memberName = QLatin1String(name);
    p.memberEmail = QLatin1String(email);
    p.externalReference = QLatin1String(reference);
    p.invoiceTitle = QStringLiteral("June dues");
    return p;
}

// Reduces a list to its payment numbers in the order given, so a failure prints short names and a
// changed order is noticed too.
QStringList numbers(const QList<FinancePaymentModel> &payments) {
    QStringList out;
    for (const FinancePaymentModel &p : payments)
        out << p.paymentNumber;
    return out;
}

} // namespace

// Exercises the page's filter function alone, with no page, session or backend.
TEST(FinanceRecentTransactions, SearchAndFilterWorkOnTheLoadedPayments) {
    const QList<FinancePaymentModel> all{
        payment("PAY-1", "approved", "Ada Lovelace", "ada@club.test", "pi_123"),
        payment("PAY-2", "pending_confirmation", "Bea Smith", "bea@club.test"),
        payment("PAY-3", "rejected", "Cy Jones", "cy@other.test")};
    struct Case {
        const char *filter, *search;
        QStringList shown;
    };
    // Search terms are trimmed and matched in any case as part of the email, the reference or the
    // invoice title: " CLUB.test " finds the two club.test addresses. Filter and search must both
    // hold, so "ada" under pending_confirmation finds nothing, her payment being approved. The
    // filter itself is case-sensitive, so "Approved" matches no payment.
    for (const Case &c :
         {Case{"all", "", {"PAY-1", "PAY-2", "PAY-3"}}, Case{"approved", "", {"PAY-1"}},
          Case{"all", " CLUB.test ", {"PAY-1", "PAY-2"}}, Case{"all", "pi_12", {"PAY-1"}},
          Case{"all", "june", {"PAY-1", "PAY-2", "PAY-3"}}, Case{"pending_confirmation", "ada", {}},
          Case{"Approved", "", {}}})
        EXPECT_EQ(numbers(FinanceRecentTransactionsPage::filtered(all, QLatin1String(c.filter),
                                                                  QLatin1String(c.search))),
                  c.shown)
            << c.filter << " " << c.search;
}

// Stores payments directly in the database, then opens the page once as treasurer and once as
// plain member of the same association.
TEST(FinanceRecentTransactions, ManagersSeeTheThreeStatusesAndAMemberIsRefused) {
    const TestTenant t = createTenant();
    const QByteArray a = t.associationId.toUtf8(), m = t.member.id.toUtf8();
    // The title is left empty on purpose, to see the default title on the page. The returned id
    // links the payments below to this invoice.
    const QString invoice = financeSql(
        "insert into public.member_invoices (association_id, member_id, title, amount, status, "
        "due_date) values ($1::uuid, $2::uuid, '', 10, 'unpaid', now()) returning id",
        {a, m});
    // The status doubles as the payment number, which keeps the numbers distinct. The rows are
    // stored in EUR although the page is expected to show dollars.
    for (const char *status : {"approved", "pending_confirmation", "rejected", "cancelled"})
        financeSql("insert into public.member_payments (association_id, member_id, invoice_id, "
                   "payment_number, status, gross_amount, currency) values ($1::uuid, $2::uuid, "
                   "$3::uuid, $4, $4, 12.5, 'EUR') returning id",
                   {a, m, invoice.toUtf8(), status});
    {
        // The block ends this session and destroys its navigator before the member signs in below.
        ShellSession session;
        session.signIn(t.treasurer);
        std::unique_ptr<core::AppNavigator> navigator(new core::AppNavigator);
        navigator->resize(1280, 900);
        navigator->show();
        auto *page = new FinanceRecentTransactionsPage;
        navigator->setInitialRoute(page);
        // Loading goes through the real backend, hence the long limit. Nothing on the page is read
        // before it has ended.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 15000));
        QApplication::processEvents();
        // The cancelled payment is not among them; an empty invoice title reads as a default.
        QStringList pills, lines;
        for (QLabel *l : page->findChildren<QLabel *>("financeTransactionPill"))
            if (l->isVisible())
                pills << l->text();
        // A line holds several parts separated by bullets; part 1, counted from 0, is the invoice
        // title.
        for (QLabel *l : page->findChildren<QLabel *>("financeTransactionLine"))
            if (l->isVisible())
                lines << l->text().section(QStringLiteral(" • "), 1, 1);
        // Sorted because the order on the page isn't the point here; the expected labels are
        // listed in sorted order to match.
        pills.sort();
        EXPECT_EQ(pills, (QStringList{financeStatusLabel("approved"),
                                      financeStatusLabel("pending_confirmation"),
                                      financeStatusLabel("rejected")}));
        EXPECT_EQ(lines, QStringList(3, QStringLiteral("Association payment")));
        // Every amount in the association's currency.
        QStringList amounts;
        for (QLabel *l : page->findChildren<QLabel *>("financeTransactionAmount"))
            if (l->isVisible())
                amounts << l->text();
        // The stored 12.5 EUR reads as $12.50: the currency of the payment row isn't used.
        EXPECT_EQ(amounts, QStringList(3, QStringLiteral("$12.50")));
        // Searching works on the payments already loaded, so handling the pending events is enough
        // and no new load has to be awaited.
        page->findChild<QLineEdit *>("financeRecentSearch")->setText("nobody");
        QApplication::processEvents();
        bool empty = false;
        for (QLabel *l : page->findChildren<QLabel *>("financeEmptyTitle"))
            empty = empty || (l->isVisible() && l->text() == "No recent transactions found");
        EXPECT_TRUE(empty);

        // Pulling the list down loads again: a payment stored since shows, the search stays.
        financeSql("insert into public.member_payments (association_id, member_id, invoice_id, "
                   "status, gross_amount, currency, external_reference) values ($1::uuid, "
                   "$2::uuid, $3::uuid, 'approved', 7, 'EUR', 'nobody-late') returning id",
                   {a, m, invoice.toUtf8()});
        auto *pull = page->findChild<PullToRefresh *>("financeRecentPull");
        ASSERT_NE(pull, nullptr);
        pull->refresh();
        // The load must have begun by the time refresh() returns; otherwise the wait below would
        // end at once and the old list would be read.
        EXPECT_TRUE(page->isLoading());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 15000));
        QApplication::processEvents();
        EXPECT_EQ(page->findChild<QLineEdit *>("financeRecentSearch")->text(), "nobody");
        QStringList found;
        for (QLabel *l : page->findChildren<QLabel *>("financeTransactionAmount"))
            if (l->isVisible())
                found << l->text();
        // Only the new payment is left, as its reference "nobody-late" contains the search text.
        // This shows both that the list was loaded again and that the kept search was applied to
        // it.
        EXPECT_EQ(found, QStringList{"$7.00"});
    }
    {
        // A plain member belongs to the association but doesn't manage its finances. The load must
        // still come to an end, with the error widget in place of the list.
        ShellSession session;
        session.signIn(t.member);
        std::unique_ptr<core::AppNavigator> navigator(new core::AppNavigator);
        navigator->show();
        auto *page = new FinanceRecentTransactionsPage;
        navigator->setInitialRoute(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 15000));
        ASSERT_NE(page->findChild<QWidget *>("financeRecentError"), nullptr);
    }
}

// The centre overview's recent transactions name each payment's state as this page does.
TEST(FinanceRecentTransactions, TheOverviewRowsShowEachPaymentsState) {
    for (const char *status : {"approved", "pending_confirmation", "rejected"}) {
        // The row has no parent, so the test owns it and frees it on each round. It is never
        // shown, which is why the pill is looked up without a visibility check.
        std::unique_ptr<QWidget> row(
            finance_widgets::paymentRow(payment("P-1", status, "Ada", "ada@x.org"), "USD"));
        const QLabel *pill = row->findChild<QLabel *>("financePaymentStatus");
        ASSERT_NE(pill, nullptr) << status;
        EXPECT_EQ(pill->text(), financeStatusLabel(status));
        // name() gives the colour as "#rrggbb", so this expects the style sheet to contain the
        // colour in that form.
        EXPECT_TRUE(pill->styleSheet().contains(financeStatusColor(status).name())) << status;
    }
}
