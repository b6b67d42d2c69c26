// The finance center's list tabs on a small association: the menus each status offers (exact
// comparisons), a status change through its menu, the invoices' late-fee stages and the
// approvals' cards, against the shared backend.
#include "app/core/shell_session_fixture.h"
#include "app/features/finance_test_support.h"
#include "core/navigation/app_navigator.h"
#include "features/finance/pages/finance_pages.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

using namespace kelmar;
using namespace kelmar::finance;
using namespace kelmar::test;

namespace {

// Per card of `cardName`: the text of its `titleName` label and its menu's entries.
QHash<QString, QStringList> menus(QWidget *page, const QString &cardName, const QString &titleName,
                                  const QString &menuName) {
    QHash<QString, QStringList> out;
    // findChildren also returns hidden widgets, so the visibility check limits the result to the
    // tab on show.
    for (QWidget *card : page->findChildren<QWidget *>(cardName)) {
        if (!card->isVisible())
            continue;
        QStringList entries;
        for (QAction *a : card->findChild<QToolButton *>(menuName)->menu()->actions())
            entries << a->text();
        // The title is the key, so two cards with the same title would leave one entry; the
        // fixtures give every card its own.
        out.insert(card->findChild<QLabel *>(titleName)->text(), entries);
    }
    return out;
}

} // namespace

TEST(FinanceCenterTabs, MenusFollowTheExactStatusAndCardsShowTheirFigures) {
    // The call is static and acts on state shared by all pages in the process, so it comes before
    // this test's page is created.
    FinanceCenterPage::clearSnapshots();
    const TestTenant t = createTenant();
    const QByteArray a = t.associationId.toUtf8(), m = t.member.id.toUtf8();
    QString lateRule;
    // "Active" with a capital is there to show that the status is compared exactly. Each round
    // overwrites lateRule, so it ends up with the id of the archived rule; all three rules have a
    // fee of 5 and no grace days.
    for (const char *status : {"active", "Active", "archived"})
        lateRule = financeSql("insert into public.dues_rules (association_id, title, amount, "
                              "start_date, status, late_fee_amount, grace_period_days) values "
                              "($1::uuid, $2, 10, now(), $3, 5, 0) returning id",
                              {a, QByteArray("Rule ") + status, status});
    // The zero amount per member matters below: such a campaign must show no member share.
    for (const char *status : {"completed", "cancelled"})
        financeSql(
            "insert into public.contribution_campaigns (association_id, title, status, "
            "is_mandatory, amount_per_member) values ($1::uuid, $2, $3, true, 0) returning id",
            {a, QByteArray("Drive ") + status, status});
    // Due 20 days ago under a rule with zero grace days, this invoice is well past the point where
    // its fee begins.
    financeSql(
        "insert into public.member_invoices (association_id, member_id, title, amount, "
        "status, due_date, invoice_kind, dues_rule_id) values ($1::uuid, $2::uuid, "
        "'Late dues', 10, 'overdue', now() - interval '20 days', 'dues', $3::uuid) returning "
        "id",
        {a, m, lateRule.toUtf8()});
    // Due in the future and tied to no dues rule, this one has no fee to show. The payment below
    // is made out to it.
    financeSql("insert into public.member_invoices (association_id, member_id, title, amount, "
               "status, due_date, invoice_kind) values ($1::uuid, $2::uuid, 'Roof share', 10, "
               "'unpaid', now() + interval '20 days', 'contribution') returning id",
               {a, m});
    // Paid late, with the fee it was charged: nothing runs late on it any more.
    financeSql("insert into public.member_invoices (association_id, member_id, title, amount, "
               "late_fee_amount, status, due_date, paid_at, invoice_kind) values ($1::uuid, "
               "$2::uuid, 'Paid late', 10, 5, 'paid', now() - interval '30 days', now() - "
               "interval '20 days', 'dues') returning id",
               {a, m});
    // The backend is shared, so a title alone could match another test's row; the association id
    // narrows it down to this one.
    const QString invoice =
        financeSql("select id from public.member_invoices where title = 'Roof share' and "
                   "association_id = $1::uuid",
                   {a});
    const QString payment =
        financeSql("insert into public.member_payments (association_id, member_id, invoice_id, "
                   "payment_number, status, gross_amount, payment_method) values ($1::uuid, "
                   "$2::uuid, $3::uuid, 'PAY-1', 'pending_confirmation', 10, 'bank_transfer') "
                   "returning id",
                   {a, m, invoice.toUtf8()});
    // The proof is only a table row with a path and no file is uploaded, because the test checks
    // the button's state and never presses it.
    financeSql("insert into public.payment_proofs (association_id, payment_id, invoice_id, "
               "member_id, storage_path) values ($1::uuid, $2::uuid, $3::uuid, $4::uuid, 'p') "
               "returning id",
               {a, payment.toUtf8(), invoice.toUtf8(), m});

    ShellSession session;
    session.signIn(t.treasurer);
    std::unique_ptr<core::AppNavigator> navigator(new core::AppNavigator);
    navigator->resize(1280, 900);
    // isVisible() is true only if all parents are shown too, so without this call the helpers
    // would find no card.
    navigator->show();
    auto *page = new FinanceCenterPage(1);
    navigator->setInitialRoute(page);
    // The dashboard arrives asynchronously. Once it is there, one round of events lets pending
    // updates finish before the cards are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->dashboard().has_value(); }, 15000));
    QApplication::processEvents();

    const auto rules = menus(page, "financeRuleCard", "financeRuleTitle", "financeRuleMenu");
    // The menu depends on the exact status: only "active" can be moved to inactive. "Active"
    // counts as something else and is offered "Mark active", and an archived rule can't be
    // archived again.
    EXPECT_EQ(rules.value("Rule active"),
              (QStringList{"Edit dues rule", "Move to inactive", "Archive rule", "Delete rule"}));
    EXPECT_EQ(rules.value("Rule Active"),
              (QStringList{"Edit dues rule", "Mark active", "Archive rule", "Delete rule"}));
    EXPECT_EQ(rules.value("Rule archived"),
              (QStringList{"Edit dues rule", "Mark active", "Delete rule"}));
    page->setCurrentTab(2);
    QApplication::processEvents();
    const auto campaigns =
        menus(page, "financeCampaignCard", "financeCampaignHeading", "financeCampaignMenu");
    // A completed campaign can still be reopened or cancelled; a cancelled one no longer offers
    // the cancel entry.
    EXPECT_EQ(campaigns.value("Drive completed"),
              (QStringList{"Edit contribution", "Mark active", "Cancel contribution",
                           "Delete contribution"}));
    EXPECT_EQ(campaigns.value("Drive cancelled"),
              (QStringList{"Edit contribution", "Mark active", "Delete contribution"}));
    QStringList facts;
    for (QLabel *l : page->findChildren<QLabel *>("financeCampaignFact"))
        if (l->isVisible())
            facts << l->text();
    EXPECT_TRUE(facts.contains("Mode: mandatory"));
    EXPECT_FALSE(facts.join(" ").contains("Member share: "));

    // A status change from its menu, with its own sentence.
    page->setCurrentTab(1);
    QApplication::processEvents();
    // The action is triggered directly, without opening the menu, so no popup has to be handled.
    // The title check picks "Rule active" and leaves "Rule Active" alone.
    for (QWidget *card : page->findChildren<QWidget *>("financeRuleCard"))
        if (card->isVisible() &&
            card->findChild<QLabel *>("financeRuleTitle")->text() == "Rule active")
            for (QAction *action :
                 card->findChild<QToolButton *>("financeRuleMenu")->menu()->actions())
                if (action->text() == "Move to inactive")
                    action->trigger();
    // The message appears only after the change has gone through the backend, so it is polled for.
    // qobject_cast gives null while there is no snack bar, and the lambda then returns false and
    // the wait goes on.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto *snack = qobject_cast<QLabel *>(navigator->currentSnackBar());
            return snack && snack->text() == "The dues rule was moved to inactive.";
        },
        15000));
    // The stored status is read back as well, since the message alone would not show that the row
    // changed.
    EXPECT_EQ(financeSql("select status from public.dues_rules where title = 'Rule active' and "
                         "association_id = $1::uuid",
                         {a}),
              "inactive");

    // Invoices: a late dues invoice in its red increment stage; a contribution without any fee.
    page->setCurrentTab(3);
    QApplication::processEvents();
    QHash<QString, QWidget *> cards;
    for (QWidget *card : page->findChildren<QWidget *>("financeInvoiceCard"))
        if (card->isVisible())
            cards.insert(card->findChild<QLabel *>("financeInvoiceTitle")->text(), card);
    QWidget *late = cards.value("Late dues"), *plain = cards.value("Roof share"),
            *settled = cards.value("Paid late");
    // The pointers are used directly below, and value() gives null for a title without a card, so
    // a missing card has to stop the test here.
    ASSERT_TRUE(late && plain && settled);
    EXPECT_EQ(late->findChild<QLabel *>("financeInvoiceFee")->property("color"), "#EF4444");
    // A paid invoice shows the fee it was charged, without the running late-fee state; a zero
    // fee is no warning.
    EXPECT_EQ(settled->findChild<QWidget *>("financeLateFeeSummary"), nullptr);
    EXPECT_EQ(settled->findChild<QLabel *>("financeInvoiceFee")->text(), "Late fee: $5.00");
    for (QWidget *card : {settled, plain})
        EXPECT_NE(card->findChild<QLabel *>("financeInvoiceFee")->property("color"), "#EF4444");
    QWidget *summary = late->findChild<QWidget *>("financeLateFeeSummary");
    ASSERT_NE(summary, nullptr);
    // Twenty days late with zero grace days puts the invoice in this stage, and the summary
    // carries the same red as the fee label.
    EXPECT_EQ(summary->property("stage").toString(), "Increment active");
    EXPECT_EQ(summary->property("color").toString(), "#EF4444");
    EXPECT_EQ(plain->findChild<QWidget *>("financeLateFeeSummary"), nullptr);
    EXPECT_EQ(plain->findChild<QLabel *>("financeInvoiceLateFee"), nullptr);
    EXPECT_EQ(plain->findChild<QLabel *>("financeInvoiceFee")->text(), "Late fee: $0.00");

    // Approvals: the card's texts; while an action runs only "Open proof" stays enabled.
    page->setCurrentTab(4);
    QApplication::processEvents();
    // Gives the text of the first visible label with that name, or an empty string if there is
    // none, which then fails the comparison.
    auto visibleLabel = [&](const char *name) {
        for (QLabel *l : page->findChildren<QLabel *>(name))
            if (l->isVisible())
                return l->text();
        return QString();
    };
    // The stored bank_transfer is shown as words, and the title is that of the invoice being paid.
    EXPECT_EQ(visibleLabel("financeApprovalText"), "Roof share • Bank Transfer • $10.00");
    EXPECT_EQ(visibleLabel("financeApprovalNote"), "No member note attached.");
    // The flag keeps the action running for as long as the test needs, so the busy state can be
    // checked without depending on timing.
    bool release = false;
    auto slow = page->_runAction(
        [&]() -> QCoro::Task<> {
            while (!release) {
                // Each round waits 10 ms on a new timer and suspends meanwhile, so the event loop
                // keeps running. A plain loop on the flag would block the thread that has to set
                // it.
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(10);
                co_await qCoro(&timer, &QTimer::timeout);
            }
        },
        QStringLiteral("Done."));
    QApplication::processEvents();
    // False also stands for a button that is not visible. The check on "financeViewProof" shows
    // that the card is really on screen.
    auto enabled = [&](const char *name) {
        for (QPushButton *b : page->findChildren<QPushButton *>(name))
            if (b->isVisible())
                return b->isEnabled();
        return false;
    };
    EXPECT_TRUE(enabled("financeViewProof"));
    EXPECT_FALSE(enabled("financeApprove"));
    EXPECT_FALSE(enabled("financeReject"));
    release = true;
    // The action refers to release, a local variable, so it has to end before the test returns;
    // this wait makes sure of that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isBusy(); }, 15000));
}

TEST(FinanceCenterTabs, TheInvoicesTabBuildsItsCardsInBatchesAsItScrolls) {
    FinanceCenterPage::clearSnapshots();
    const TestTenant t = createTenant();
    // Three full batches and five more, so loading takes several rounds and the last batch is only
    // partly filled.
    const int total = 3 * FinanceCenterPage::invoiceCardBatch + 5;
    // A single statement creates all the invoices, titled 'Share 1' up to the total, each due a
    // day after the one before.
    financeSql("insert into public.member_invoices (association_id, member_id, title, amount, "
               "status, due_date, invoice_kind) select $1::uuid, $2::uuid, 'Share ' || g, 10, "
               "'unpaid', now() + make_interval(days => g), 'contribution' from "
               "generate_series(1, " +
                   QByteArray::number(total) + ") g returning 1",
               {t.associationId.toUtf8(), t.member.id.toUtf8()});

    ShellSession session;
    session.signIn(t.treasurer);
    std::unique_ptr<core::AppNavigator> navigator(new core::AppNavigator);
    navigator->resize(1280, 900);
    navigator->show();
    auto *page = new FinanceCenterPage(3);
    navigator->setInitialRoute(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->dashboard().has_value(); }, 15000));
    // Counts the cards that exist, visible or not, because building them is what is tested here.
    const auto built = [&] {
        return int(page->findChildren<QWidget *>("financeInvoiceCard").size());
    };
    // The cards may come later than the dashboard, so the first batch gets its own wait. The
    // search for the scroll area below also needs at least one card to exist.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return built() >= FinanceCenterPage::invoiceCardBatch; }, 5000));
    EXPECT_LT(built(), total) << "only what fills the view and a batch more";

    // Scrolling to the end builds the next batch until every invoice has its card.
    QScrollBar *bar = nullptr;
    // The page may hold several scroll areas; the right one is recognised by the invoice cards
    // inside it.
    for (QScrollArea *area : page->findChildren<QScrollArea *>())
        if (area->findChild<QWidget *>("financeInvoiceCard"))
            bar = area->verticalScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Every new batch makes the content longer and moves the maximum, so the bar is sent
            // to the end again at each poll; a single jump would stop at the old end. The count
            // must match exactly, so a card built twice would fail as well.
            bar->setValue(bar->maximum());
            return built() == total;
        },
        10000))
        << built();
}
