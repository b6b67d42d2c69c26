// The member's finance tabs on a small association: an outstanding card with its amounts and
// button, a pending card with its note and no button, a contribution already in progress, and
// the empty states, and a long list built past its first screen, against the shared backend.
#include "app/core/shell_session_fixture.h"
#include "app/features/finance_test_support.h"
#include "core/navigation/app_navigator.h"
#include "features/finance/pages/finance_pages.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kelmar;
using namespace kelmar::finance;
using namespace kelmar::test;

namespace {

// Reads the labels whether or not they are visible, so a tab in the background can be checked
// without switching to it. Comparing the whole list also checks the count: one expected text means
// exactly one such label. The order is that of the widget tree, not of the screen.
QStringList texts(QWidget *tab, const char *name) {
    QStringList out;
    for (QLabel *l : tab->findChildren<QLabel *>(QLatin1String(name)))
        out << l->text();
    return out;
}

// The member's page on a navigator of its own, signed in as `member`.
struct OpenedPage {
    // Declared before the navigator and therefore destroyed after it, so the session is still
    // there while the navigator is taken down.
    ShellSession session;
    std::unique_ptr<core::AppNavigator> navigator = std::make_unique<core::AppNavigator>();
    MemberFinancePage *page = nullptr;
    explicit OpenedPage(const TestMember &member) {
        // The sign-in comes before the page is created, so the page starts with a member in
        // session.
        session.signIn(member);
        page = new MemberFinancePage;
        navigator->resize(1280, 900);
        navigator->show();
        navigator->setInitialRoute(page);
    }
    // Null until the tab has been built, so callers wait for loaded() first.
    QWidget *tab(const char *name) const { return page->findChild<QWidget *>(QLatin1String(name)); }
    // Loaded, with every tab built (the tabs not shown are built after the first frame).
    bool loaded() const {
        // The first wait covers the answer of the backend, the second the building of the
        // background tabs, with the Upload tab taken as the sign that they are there. The result
        // must be checked: after a timeout, tab() may return null.
        return QTest::qWaitFor([&] { return page->dashboard().has_value(); }, 15000) &&
               QTest::qWaitFor([&] { return page->findChild<QWidget *>("memberUploadTab"); }, 5000);
    }
};

} // namespace

TEST(MemberFinanceTabs, CardsNotesButtonsAndEmptyStatesFollowTheData) {
    // Snapshots are shared between pages, so one left by an earlier test could be taken for this
    // member's data.
    MemberFinancePage::clearSnapshots();
    const TestTenant t = createTenant();
    const QByteArray a = t.associationId.toUtf8(), m = t.member.id.toUtf8();
    const QString campaign = financeSql(
        "insert into public.contribution_campaigns (association_id, title, is_voluntary, "
        "is_mandatory, status, amount_per_member) values ($1::uuid, 'Roof fund', true, "
        "false, 'active', 20) returning id",
        {a});
    // Linked to the campaign and left without a description, so one row serves both the card's
    // substitute note and the "already prepared" state of the contribution.
    financeSql("insert into public.member_invoices (association_id, member_id, title, amount, "
               "status, due_date, invoice_kind, contribution_campaign_id) values ($1::uuid, "
               "$2::uuid, 'Roof share', 20, 'unpaid', now() + interval '10 days', 'contribution', "
               "$3::uuid) returning id",
               {a, m, campaign.toUtf8()});
    // Waits for confirmation and has a description, but no payment or proof row is stored for it.
    financeSql(
        "insert into public.member_invoices (association_id, member_id, title, description, "
        "amount, status, due_date) values ($1::uuid, $2::uuid, 'June dues', 'Hall upkeep', 15, "
        "'pending_confirmation', now() + interval '10 days') returning id",
        {a, m});

    OpenedPage opened(t.member);
    ASSERT_TRUE(opened.loaded());
    const auto tab = [&](const char *name) {
        return opened.tab(name);
    };

    QWidget *outstanding = tab("memberOutstandingTab");
    EXPECT_EQ(texts(outstanding, "memberInvoiceDescription"),
              QStringList{"No extra note was added to this invoice."});
    // The total equals the invoice's amount of 20; the invoice is due in ten days, and nothing is
    // added to it.
    EXPECT_EQ(texts(outstanding, "memberTotalNow"), QStringList{"Total now: $20.00"});
    EXPECT_EQ(outstanding->findChildren<QPushButton *>("memberPayNow").size(), 1);

    QWidget *pending = tab("memberPendingTab");
    EXPECT_EQ(texts(pending, "memberInvoiceDescription"), QStringList{"Hall upkeep"});
    EXPECT_EQ(texts(pending, "memberPendingNote"),
              QStringList{"Use the Upload tab to submit your receipt proof if it is still "
                          "required, then track the review state here."});
    // Checked for buttons of any name, not just for the pay button: a pending card offers no
    // action.
    EXPECT_TRUE(pending->findChildren<QPushButton *>().isEmpty());

    // A contribution already prepared leads to where it can be paid.
    QWidget *contributions = tab("memberContributionsTab");
    ASSERT_EQ(contributions->findChildren<QPushButton *>("memberContribute").size(), 1);
    QPushButton *go = contributions->findChild<QPushButton *>("memberContribute");
    // The button exists but is hidden. isVisibleTo() asks whether it would show if its tab did;
    // isVisible() would be false for a background tab anyway and prove nothing.
    EXPECT_FALSE(go->isVisibleTo(contributions));
    EXPECT_EQ(texts(contributions, "memberCampaignInProgressText"),
              QStringList{"This contribution is already prepared for you and still to be paid."});
    EXPECT_TRUE(texts(contributions, "memberCampaignFact").contains("Suggested amount: $20.00"));
    auto *onward = contributions->findChild<QPushButton *>("memberCampaignInProgressButton");
    ASSERT_NE(onward, nullptr);
    EXPECT_EQ(onward->text(), "Pay from Outstanding");
    EXPECT_TRUE(onward->isEnabled());
    // Moves to Contributions first, so that arriving at Outstanding can be credited to the click.
    opened.page->findChild<QTabWidget *>("memberFinanceTabs")
        ->setCurrentIndex(MemberFinancePage::contributions);
    onward->click();
    EXPECT_EQ(opened.page->currentTab(), MemberFinancePage::outstanding);

    EXPECT_EQ(texts(tab("memberReceiptsTab"), "financeEmptyTitle"),
              QStringList{"No receipt available yet"});
    EXPECT_EQ(texts(tab("memberPaidTab"), "financeEmptyTitle"), QStringList{"No paid invoice yet"});
    // One status line for two invoices: not each invoice of the member gets a card on the Upload
    // tab.
    EXPECT_EQ(texts(tab("memberUploadTab"), "memberProofStatus"),
              QStringList{"No proof has been uploaded yet."});
}

// An overdue invoice, a payment awaiting confirmation and a levy whose proof was turned down:
// the levy is still owed, so it is listed and counted with the overdue one, with its reason and
// both ways to settle it; the payment awaiting confirmation is named beside them and waits on
// the Pending tab without a countdown; the levy is also on the Upload tab.
TEST(MemberFinanceTabs, OverduePendingAndARejectedProofEachFindTheirTab) {
    MemberFinancePage::clearSnapshots();
    const TestTenant t = createTenant();
    const QByteArray a = t.associationId.toUtf8(), m = t.member.id.toUtf8();
    // `due` is an offset from now, such as "-20 days", and is used for both the due date and the
    // creation date. The returned id is passed on to payment().
    const auto invoice = [&](const char *title, const char *status, const char *due) {
        return financeSql("insert into public.member_invoices (association_id, member_id, title, "
                          "amount, status, due_date, created_at) values ($1::uuid, $2::uuid, $3, "
                          "25, $4, now() + $5::interval, now() + $5::interval) returning id",
                          {a, m, title, status, due})
            .toUtf8();
    };
    // Stores a payment for the invoice together with its proof, as the pages read the two
    // together. An empty `reason` is turned into null by nullif, so a payment that was not
    // rejected carries no reason at all.
    const auto payment = [&](const QByteArray &invoiceId, const char *status,
                             const char *proofStatus, const char *reason) {
        const QByteArray id =
            financeSql("insert into public.member_payments (association_id, member_id, "
                       "invoice_id, payment_number, status, gross_amount, payment_method, "
                       "rejection_reason) values ($1::uuid, $2::uuid, $3::uuid, 'x', $4, 25, "
                       "'bank_transfer', nullif($5, '')) returning id",
                       {a, m, invoiceId, status, reason})
                .toUtf8();
        financeSql("insert into public.payment_proofs (association_id, payment_id, invoice_id, "
                   "member_id, storage_path, status) values ($1::uuid, $2::uuid, $3::uuid, "
                   "$4::uuid, 'p', $5) returning id",
                   {a, id, invoiceId, m, proofStatus});
    };
    invoice("Late dues", "overdue", "-20 days");
    // The invoice itself is still "unpaid"; what puts it among the pending ones is its payment.
    // The tabs therefore cannot be derived from the invoice status alone.
    payment(invoice("June dues", "unpaid", "5 days"), "pending_confirmation", "pending", "");
    payment(invoice("Event levy", "rejected", "10 days"), "rejected", "rejected",
            "The transfer reference does not match this invoice.");

    OpenedPage opened(t.member);
    MemberFinancePage *page = opened.page;
    ASSERT_TRUE(opened.loaded());
    const auto tab = [&](const char *name) {
        return opened.tab(name);
    };
    QWidget *outstanding = tab("memberOutstandingTab");
    // The levy, due in ten days, stands before the invoice that is twenty days late.
    EXPECT_EQ(texts(outstanding, "memberInvoiceTitle"), (QStringList{"Event levy", "Late dues"}));
    // In hundredths: two invoices of 25 are owed, which gives 5000. The 25 awaiting confirmation
    // is kept apart as 2500 and is not counted twice.
    EXPECT_EQ(page->dashboard()->outstandingTotal, 5000);
    EXPECT_EQ(page->dashboard()->awaitingConfirmationTotal, 2500);
    EXPECT_EQ(texts(outstanding, "memberAwaitingNoticeText"),
              QStringList{"$25.00 awaiting confirmation"});
    EXPECT_EQ(texts(outstanding, "memberInvoiceNote"),
              QStringList{"Proof rejected: The transfer reference does not match this invoice. "
                          "This amount is still owed: pay it online or upload an updated proof."});
    // Both owed invoices can be paid online, but only the levy has a rejected proof to replace,
    // hence two buttons here and one below.
    EXPECT_EQ(outstanding->findChildren<QPushButton *>("memberPayNow").size(), 2);
    EXPECT_EQ(outstanding->findChildren<QPushButton *>("memberUploadAgain").size(), 1);
    QWidget *pending = tab("memberPendingTab");
    EXPECT_EQ(texts(pending, "memberInvoiceTitle"), QStringList{"June dues"});
    EXPECT_EQ(texts(pending, "memberAwaitingBanner"), QStringList{"$25.00 awaiting confirmation"});
    // A payment that waits for confirmation is not asked for again, so its card shows no total to
    // pay.
    EXPECT_TRUE(texts(pending, "memberTotalNow").isEmpty());
    QWidget *upload = tab("memberUploadTab");
    // The overdue invoice is missing here because no payment or proof exists for it. The statuses
    // and buttons below follow the same order as these titles.
    EXPECT_EQ(texts(upload, "memberUploadTitle"), (QStringList{"Event levy", "June dues"}));
    EXPECT_EQ(texts(upload, "memberProofStatus"),
              (QStringList{"Current proof status: Rejected", "Current proof status: Pending"}));
    EXPECT_EQ(texts(upload, "memberReviewNote"),
              QStringList{"Review note: The transfer reference does not match this invoice."});
    QStringList buttons;
    for (QPushButton *b : upload->findChildren<QPushButton *>("memberUploadProof"))
        buttons << b->text();
    // The rejected proof asks for an updated one, while the pending one keeps the plain label.
    EXPECT_EQ(buttons, (QStringList{"Upload updated proof", "Upload proof"}));
}

// Nothing owed but a payment awaiting confirmation: the Outstanding tab says what waits, and
// where, instead of reading as nothing owed.
TEST(MemberFinanceTabs, OnlyAPaymentAwaitingConfirmationIsNamedOnOutstanding) {
    MemberFinancePage::clearSnapshots();
    const TestTenant t = createTenant();
    const QByteArray a = t.associationId.toUtf8(), m = t.member.id.toUtf8();
    // The due date is twenty days past, yet the invoice must not appear as overdue, because its
    // payment is waiting for confirmation.
    const QByteArray invoice =
        financeSql("insert into public.member_invoices (association_id, member_id, title, "
                   "amount, status, due_date) values ($1::uuid, $2::uuid, 'Dues', 25, "
                   "'pending_confirmation', now() - interval '20 days') returning id",
                   {a, m})
            .toUtf8();
    // A cash payment without a proof row: the awaiting amount must come from the payment and not
    // depend on an uploaded proof.
    financeSql("insert into public.member_payments (association_id, member_id, invoice_id, "
               "payment_number, status, gross_amount, payment_method) values ($1::uuid, "
               "$2::uuid, $3::uuid, 'x', 'pending_confirmation', 25, 'cash') returning id",
               {a, m, invoice});
    OpenedPage opened(t.member);
    ASSERT_TRUE(opened.loaded());
    QWidget *outstanding = opened.tab("memberOutstandingTab");
    // The title of the empty state carries the amount, so the tab does not claim that nothing is
    // open.
    EXPECT_EQ(texts(outstanding, "financeEmptyTitle"), QStringList{"$25.00 awaiting confirmation"});
    auto *view = outstanding->findChild<QPushButton *>("memberAwaitingNoticeButton");
    ASSERT_NE(view, nullptr);
    view->click();
    EXPECT_EQ(opened.page->currentTab(), MemberFinancePage::pending);
}

// A long list shows its first screen at once and the rest just after, in the list's order.
TEST(MemberFinanceTabs, ALongListGrowsPastItsFirstScreenInOrder) {
    MemberFinancePage::clearSnapshots();
    const TestTenant t = createTenant();
    // Seven invoices that fall due one day apart, "Dues 1" tomorrow up to "Dues 7" in a week, so
    // that the order between them is definite.
    for (int n = 1; n <= 7; ++n)
        financeSql("insert into public.member_invoices (association_id, member_id, title, "
                   "amount, status, due_date) values ($1::uuid, $2::uuid, $3, 10, 'unpaid', "
                   "now() + make_interval(days => $4::int)) returning id",
                   {t.associationId.toUtf8(), t.member.id.toUtf8(),
                    QByteArray("Dues ") + QByteArray::number(n), QByteArray::number(n)});
    OpenedPage opened(t.member);
    MemberFinancePage *page = opened.page;
    // loaded() is not used here: it also waits for the background tabs, and by then the list might
    // have grown past the first screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->dashboard().has_value(); }, 15000));
    auto *outstanding = page->findChild<QWidget *>("memberOutstandingTab");
    ASSERT_NE(outstanding, nullptr);
    // The titles are sorted by their height within the tab, since the order of findChildren() says
    // nothing about where a card stands. This makes the result the order a member reads from top
    // to bottom.
    auto shown = [&] {
        QList<QLabel *> titles = outstanding->findChildren<QLabel *>("memberInvoiceTitle");
        std::sort(titles.begin(), titles.end(), [&](QLabel *a, QLabel *b) {
            return a->mapTo(outstanding, QPoint()).y() < b->mapTo(outstanding, QPoint()).y();
        });
        QStringList out;
        for (QLabel *l : titles)
            out << l->text();
        return out;
    };
    // At least one card must be there at once. How many fit the first screen is left open, so the
    // test does not depend on that number.
    EXPECT_GE(shown().size(), 1);
    QStringList expected;
    // The expected order is taken from the loaded data, so the test compares the screen with the
    // dashboard and does not fix a sorting rule of its own.
    for (const FinanceInvoiceModel &i : page->dashboard()->outstandingInvoices)
        expected << i.title;
    // Makes sure that the data is complete before the screen is compared with it.
    ASSERT_EQ(expected.size(), 7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown().size() == 7; }, 5000));
    QTest::qWait(50); // the layout places the later cards
    // Read after the pause, because a new card has no proper position until the layout has run,
    // and sorting by height would then give a false order.
    EXPECT_EQ(shown(), expected);
    // The cards added later have to be complete, with their pay button, and none may be built
    // twice.
    EXPECT_EQ(outstanding->findChildren<QPushButton *>("memberPayNow").size(), 7);
}
