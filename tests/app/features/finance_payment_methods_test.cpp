// The payout tab over the states a Stripe Connect account passes through (pill, summary, rows,
// next steps, buttons, fee), its one-at-a-time runner with the inline outcome, and the delete
// confirmation; no backend.
#include "app/backend/coro_test_util.h"
#include "core/navigation/app_navigator.h"
#include "core/widgets/busy_spinner.h"
#include "features/finance/pages/finance_payment_methods_tab.h"
#include "features/finance/services/finance_service.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

using namespace kelmar;
using namespace kelmar::finance;
using namespace kelmar::test;

namespace {

// Owns the navigator and shows the tab in it, because each lookup below skips invisible widgets
// and a widget counts as visible only once its ancestors are shown. The tab pointer is for access
// only: TabHost never deletes it.
struct TabHost {
    std::unique_ptr<core::AppNavigator> navigator{new core::AppNavigator};
    PaymentMethodsTab *tab = nullptr;
    TabHost(const AssociationPaymentSettingsModel &settings, PayoutActions actions,
            int width = 1280) {
        // The size is set before the tab is built, so its first layout already has the requested
        // width; the compact test depends on that.
        navigator->resize(width, 900);
        navigator->show();
        tab = new PaymentMethodsTab(settings, std::move(actions));
        navigator->setInitialRoute(tab);
        // Delivers the pending show and layout events, so the lookups and positions read right
        // after construction are settled.
        QApplication::processEvents();
    }
    // Lists the visible buttons in the order findChildren meets them. The state table compares the
    // whole list, so an extra button, a missing one or a changed order fails.
    QStringList buttons() const {
        QStringList texts;
        for (QPushButton *b : tab->findChildren<QPushButton *>())
            if (b->isVisible())
                texts << b->text();
        return texts;
    }
    // Returns the first visible label of that object name, or nullptr when there is none. Callers
    // rely on nullptr to tell that a box or message is absent.
    QLabel *label(const QString &name) const {
        for (QLabel *l : tab->findChildren<QLabel *>(name))
            if (l->isVisible())
                return l;
        return nullptr;
    }
    QString row(const QString &label) const {
        for (QWidget *w : tab->findChildren<QWidget *>(QStringLiteral("financePayoutRow")))
            if (w->isVisible() && w->property("label").toString() == label)
                return w->findChild<QLabel *>(QStringLiteral("financePayoutRowValue"))->text();
        return QStringLiteral("<none>");
    }
    // Matches the exact caption among visible buttons and returns nullptr otherwise. Most callers
    // click the result directly, so the caption must belong to the account state under test.
    QPushButton *button(const QString &text) const {
        for (QPushButton *b : tab->findChildren<QPushButton *>())
            if (b->isVisible() && b->text() == text)
                return b;
        return nullptr;
    }
};

// The defaults describe an account that was just created: pending, nothing due, no disabled
// reason, details not submitted. The test cases therefore spell out only what differs from that.
StripeConnectAccountModel account(const char *id, bool charges, bool payouts,
                                  const char *status = "pending", QStringList due = {},
                                  const char *disabled = "", bool submitted = false) {
    StripeConnectAccountModel a;
    a.stripeAccountId = QLatin1String(id);
    a.chargesEnabled = charges;
    a.payoutsEnabled = payouts;
    a.onboardingStatus = QLatin1String(status);
    a.requirementsCurrentlyDue = std::move(due);
    a.requirementsDisabledReason = QLatin1String(disabled);
    a.detailsSubmitted = submitted;
    return a;
}

// Holds an action until release().
struct Gate {
    // The timer serves only as a signal source. Timeouts aren't remembered, so wait() must have
    // been entered before the timeout fires, or the waiter stays suspended.
    QTimer timer;
    // Counted by the action that uses the gate, not by the gate itself, so it shows how often the
    // action body was entered.
    int runs = 0;
    Gate() { timer.setSingleShot(true); }
    QCoro::Task<> wait() { co_await qCoro(&timer, &QTimer::timeout); }
    // A zero timer fires from the event loop, not inside this call. The waiter resumes only once
    // the test spins the loop, for example in qWaitFor.
    void release() { timer.start(0); }
};

} // namespace

// Builds a new host for each account state and reads everything back from visible widgets. Pill
// text and pill colour are checked separately because they don't move together: payouts without
// charges reads "Verification pending" yet has the green of a complete account.
TEST(FinancePaymentMethods, EachAccountStateShowsItsPillSummaryRowsStepsAndButtons) {
    struct Case {
        const char *name;
        StripeConnectAccountModel account;
        // summaryStart is only the beginning of the summary text, so the rest of the sentence can
        // change without touching the table.
        const char *pill, *color, *summaryStart, *accountRow, *access;
        QStringList buttons;
        const char *steps; // nullptr: no "Next steps in Stripe" box
    };
    // The action required case feeds four due entries and a disabled reason but expects three
    // phrases: " external_account" and "external_account.x" both become the bank account phrase,
    // the blank entry adds nothing, "individual.id_number" becomes identity verification, and the
    // disabled reason comes last. With nothing due and no reason, the same status falls back to a
    // general sentence. "Action_Required" is not taken for that status, since the match is
    // case-sensitive, so it reads as "Verification pending".
    const QList<Case> cases{
        {"not connected", StripeConnectAccountModel::empty(), "Not connected", "#7C3AED",
         "Connect your association Stripe account", "Not connected yet",
         "Stripe onboarding still needs to be completed", QStringList{"Connect Stripe"}, nullptr},
        {"complete", account("acct_123456789", true, true, "complete"), "Payouts enabled",
         "#10B981", "Stripe onboarding is complete.", "acct••••6789",
         "Ready to receive Stripe payouts",
         QStringList{"Manage bank details", "Refresh status", "Open Stripe dashboard",
                     "Delete Stripe account"},
         nullptr},
        {"payouts without charges", account("acct_123", false, true), "Verification pending",
         "#10B981", "Stripe onboarding is complete.", "acct_123", "Ready to receive Stripe payouts",
         QStringList{"Manage bank details", "Refresh status", "Open Stripe dashboard",
                     "Delete Stripe account"},
         nullptr},
        {"charges with a disabled reason",
         account("acct_123", true, false, "pending", {}, "requirements.past_due"),
         "Payments enabled", "#7C3AED", "Stripe can already process online member payments",
         "acct_123", "Payments are enabled while Stripe finishes payout readiness",
         QStringList{"Continue Stripe setup", "Refresh status", "Delete Stripe account"},
         "Complete setup in Stripe to resolve the Stripe verification issue currently blocking "
         "payouts."},
        {"action required",
         account("acct_1", false, false, "action_required",
                 {" external_account", "", "individual.id_number", "external_account.x"},
                 "requirements.past_due"),
         "Action required", "#F59E0B", "Stripe still needs a few onboarding details", "acct_1",
         "Stripe onboarding still needs to be completed",
         QStringList{"Continue Stripe setup", "Refresh status", "Delete Stripe account"},
         "Complete setup in Stripe to add the bank account that should receive payouts, finish "
         "identity verification for the account owner or representatives, and resolve the "
         "Stripe verification issue currently blocking payouts."},
        {"action required without details", account("acct_1", false, false, "action_required"),
         "Action required", "#F59E0B", "Stripe still needs a few onboarding details", "acct_1",
         "Stripe onboarding still needs to be completed",
         QStringList{"Continue Stripe setup", "Refresh status", "Delete Stripe account"},
         "Stripe still needs a few details before payouts can be fully enabled. Continue setup to "
         "complete the remaining onboarding steps."},
        {"case differs, details submitted",
         account("acct_1", false, false, "Action_Required", {}, "", true), "Verification pending",
         "#7C3AED", "Stripe onboarding has started and some information", "acct_1",
         "Stripe onboarding still needs to be completed",
         QStringList{"Continue Stripe setup", "Refresh status", "Delete Stripe account"}, nullptr},
        {"just started", account("acct_1", false, false), "Verification pending", "#7C3AED",
         "Stripe onboarding has started for this association.", "acct_1",
         "Stripe onboarding still needs to be completed",
         QStringList{"Continue Stripe setup", "Refresh status", "Delete Stripe account"}, nullptr},
    };
    for (const Case &c : cases) {
        // Adds the case name to each failure below, which would otherwise only point at the shared
        // loop body.
        SCOPED_TRACE(c.name);
        AssociationPaymentSettingsModel settings;
        settings.currency = QStringLiteral("USD");
        settings.stripeConnectAccount = c.account;
        // No actions are supplied because this test clicks nothing; the buttons are still expected
        // to be listed without them.
        TabHost host(settings, {});
        QLabel *pill = host.label(QStringLiteral("financePayoutPill"));
        ASSERT_NE(pill, nullptr);
        EXPECT_EQ(pill->text(), QLatin1String(c.pill));
        EXPECT_EQ(pill->property("color").toString(), QLatin1String(c.color));
        EXPECT_TRUE(host.label(QStringLiteral("financePayoutSummary"))
                        ->text()
                        .startsWith(QString::fromUtf8(c.summaryStart)));
        // Decoded as UTF-8 because the masked account contains bullets, which a Latin-1 conversion
        // would garble.
        EXPECT_EQ(host.row(QStringLiteral("Account")), QString::fromUtf8(c.accountRow));
        EXPECT_EQ(host.row(QStringLiteral("Payout access")), QLatin1String(c.access));
        EXPECT_EQ(host.buttons(), c.buttons);
        QLabel *steps = host.label(QStringLiteral("financePayoutRequirements"));
        // A missing box gives a null QString, which compares equal to the empty string that a
        // nullptr entry turns into.
        EXPECT_EQ(steps ? steps->text() : QString(), QLatin1String(c.steps ? c.steps : ""));
        // The settings above leave the fee fields at their defaults, so this pins the default
        // percentage and the absence of a fixed part.
        EXPECT_EQ(host.row(QStringLiteral("Kelmar fee")), "1.50% of every collected amount");
    }
}

// Covers the text helpers directly first, then the rows that depend on optional settings,
// including their removal when the settings change.
TEST(FinancePaymentMethods, MaskRegionEmailAndFixedFee) {
    // The spaces are trimmed first, then the first four and last four characters are kept around
    // four bullets: "acct" and "6789". The next id has exactly eight characters, so those two
    // pieces would cover all of it, and it is shown unmasked.
    EXPECT_EQ(maskStripeAccount(QStringLiteral(" acct_123456789 ")), "acct••••6789");
    EXPECT_EQ(maskStripeAccount(QStringLiteral("acct_123")), "acct_123");
    // The comma before "and" appears only from three phrases on; two are joined by "and" alone,
    // and an empty list gives an empty text.
    EXPECT_EQ(joinReadablePhrases({}), "");
    EXPECT_EQ(joinReadablePhrases({"a", "b"}), "a and b");
    EXPECT_EQ(joinReadablePhrases({"a", "b", "c"}), "a, b, and c");
    AssociationPaymentSettingsModel settings;
    settings.currency = QStringLiteral("EUR");
    // Given in hundredths of the currency unit, so 30 with EUR reads as €0.30.
    settings.platformFeeFixed = 30;
    settings.stripeConnectAccount = account("acct_1", true, true);
    settings.stripeConnectAccount.accountEmail = QStringLiteral("pay@club.test");
    settings.stripeConnectAccount.country = QStringLiteral("DE");
    // Lower case on purpose: the Region row is expected to show the code in capitals.
    settings.stripeConnectAccount.defaultCurrency = QStringLiteral("eur");
    TabHost host(settings, {});
    EXPECT_EQ(host.row(QStringLiteral("Kelmar fee")),
              "1.50% of every collected amount + €0.30 fixed fee");
    EXPECT_EQ(host.row(QStringLiteral("Contact email")), "pay@club.test");
    EXPECT_EQ(host.row(QStringLiteral("Region")), "DE • EUR");
    // Changing this local object doesn't alter the tab until setSettings() hands it over. An empty
    // country must take its bullet along, leaving "EUR", and an empty email must remove the whole
    // row, not leave a blank one.
    settings.stripeConnectAccount.country.clear();
    settings.stripeConnectAccount.accountEmail.clear();
    host.tab->setSettings(settings);
    // Lets the tab finish replacing its rows, so the lookups below see the new ones.
    QApplication::processEvents();
    EXPECT_EQ(host.row(QStringLiteral("Region")), "EUR");
    EXPECT_EQ(host.row(QStringLiteral("Contact email")), "<none>");
}

TEST(FinancePaymentMethods, CompactStacksThePillAboveAndTheButtonsFullWidth) {
    AssociationPaymentSettingsModel settings;
    settings.stripeConnectAccount = account("acct_123456789", true, true);
    // The two widths sit on either side of the breakpoint: 699 is still compact, and 700 already
    // uses the wide layout.
    for (int width : {699, 700}) {
        SCOPED_TRACE(width);
        TabHost host(settings, {}, width);
        QLabel *pill = host.label(QStringLiteral("financePayoutPill"));
        QLabel *title = host.label(QStringLiteral("financePayoutTitle"));
        // Positions are mapped to the tab because pos() is relative to each widget's own parent,
        // and the pill and the title may have different ones.
        const QPoint p = pill->mapTo(host.tab, QPoint(0, 0));
        const QPoint t = title->mapTo(host.tab, QPoint(0, 0));
        QPushButton *primary = host.button(QStringLiteral("Manage bank details"));
        QPushButton *refresh = host.button(QStringLiteral("Refresh status"));
        if (width < 700) {
            EXPECT_LT(p.y(), t.y());
            // Equal widths alone could also occur side by side, so the vertical order is checked
            // as well.
            EXPECT_EQ(primary->width(), refresh->width());
            EXPECT_LT(primary->mapTo(host.tab, QPoint(0, 0)).y(),
                      refresh->mapTo(host.tab, QPoint(0, 0)).y());
        } else {
            // In the wide layout the pill stands to the right of the title, and both buttons share
            // one row.
            EXPECT_GT(p.x(), t.x());
            EXPECT_EQ(primary->mapTo(host.tab, QPoint(0, 0)).y(),
                      refresh->mapTo(host.tab, QPoint(0, 0)).y());
        }
    }
}

// Runs the actions in sequence on one tab: a refresh held open to inspect the busy state, two
// failures, then the delete confirmation with its three answers. Each step starts from the
// feedback the previous one left behind.
TEST(FinancePaymentMethods, OneActionAtATimeWithItsOutcomeInline) {
    // Declared before the host, so it is destroyed after the tab. The refresh lambda refers to it
    // by reference.
    Gate gate;
    PayoutActions actions;
    actions.refresh = [&gate]() -> QCoro::Task<QString> {
        ++gate.runs;
        co_await gate.wait();
        co_return QStringLiteral("Stripe payout status refreshed.");
    };
    actions.connect = []() -> QCoro::Task<QString> {
        // The text of a FinanceException is meant for the user and is shown as it stands. The
        // unreachable co_return makes the lambda a coroutine, so the exception is stored in the
        // task and reaches whoever awaits it, not thrown out of the call itself.
        throw FinanceException(QStringLiteral("Not for you."));
        co_return QString();
    };
    actions.dashboard = []() -> QCoro::Task<QString> {
        // Stands for a failure of another type: its text must not appear, and the tab shows its
        // general message instead.
        throw std::runtime_error("boom");
        co_return QString();
    };
    // Counts real deletes, so the cancelled and dismissed dialogs can be shown to have run none.
    int removed = 0;
    actions.remove = [&removed]() -> QCoro::Task<QString> {
        ++removed;
        co_return QStringLiteral("Stripe payout account deleted. You can start a fresh setup any "
                                 "time.");
    };
    AssociationPaymentSettingsModel settings;
    // With payouts enabled the tab offers all four buttons, including the dashboard and delete
    // ones needed below.
    settings.stripeConnectAccount = account("acct_123456789", true, true);
    TabHost host(settings, actions);

    // The action starts and then stops at the gate, which keeps the tab busy for as long as the
    // checks below need.
    host.button(QStringLiteral("Refresh status"))->click();
    QApplication::processEvents();
    EXPECT_TRUE(host.tab->isBusy());
    for (const QString &text : host.buttons())
        EXPECT_FALSE(host.button(text)->isEnabled()) << text.toStdString();
    // The first button's bank icon turns into the busy spinner; its label stays.
    QPushButton *primary = nullptr;
    // Several buttons may carry this object name, hidden ones included, so the visible one is
    // picked out.
    for (QPushButton *b : host.tab->findChildren<QPushButton *>("financeConnectStripe"))
        if (b->isVisible())
            primary = b;
    ASSERT_NE(primary, nullptr);
    EXPECT_TRUE(primary->property("busy").toBool());
    EXPECT_FALSE(primary->isEnabled());
    EXPECT_EQ(primary->text(), "Manage bank details");
    // The spinner's timer is a child of the button. An active timer shows that the icon is really
    // being animated, not just swapped.
    auto *turning = primary->findChild<QTimer *>(QStringLiteral("financeConnectStripeIconSpinner"));
    ASSERT_NE(turning, nullptr);
    EXPECT_TRUE(turning->isActive());
    // Called directly because a disabled button ignores click(). This reaches the runner's own
    // busy check, which must drop the second run: the count stays at 1 and no dialog opens.
    auto second = host.tab->_runAction(actions.refresh);
    auto confirm = host.tab->_confirmDeleteStripeAccount(); // ignored while busy
    QApplication::processEvents();
    EXPECT_EQ(gate.runs, 1);
    EXPECT_EQ(host.navigator->findChild<QWidget *>(QStringLiteral("financeDeleteStripeDialog")),
              nullptr);
    gate.release();
    // Waiting spins the event loop, which lets the zero timer fire and the refresh run to its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.tab->isBusy(); }, 5000));
    QApplication::processEvents();
    QLabel *feedback = host.label(QStringLiteral("financeFeedback"));
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(feedback->text(), "Stripe payout status refreshed.");
    EXPECT_FALSE(feedback->property("error").toBool());

    struct Failure {
        const char *button, *message;
    };
    // Each failure must show its message with the error property set, and must leave the tab
    // usable for the next click.
    for (const Failure &f :
         {Failure{"Manage bank details", "Not for you."},
          Failure{"Open Stripe dashboard",
                  "We could not complete the Stripe payout action right now. Please try again."}}) {
        host.button(QLatin1String(f.button))->click();
        // Waits for the exact message, since feedback from the previous action may still be
        // visible when the new one starts.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QLabel *l = host.label(QStringLiteral("financeFeedback"));
                return l && l->text() == QLatin1String(f.message);
            },
            5000));
        EXPECT_TRUE(host.label(QStringLiteral("financeFeedback"))->property("error").toBool());
    }

    // Cancel and dismissing delete nothing; "Delete account" runs the delete.
    for (const char *answer : {"financeDialogCancel", "", "financeDialogDelete"}) {
        host.button(QStringLiteral("Delete Stripe account"))->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Searched from the navigator, not the tab, because the dialog is a route of its
                // own and no child of the tab.
                auto *d = host.navigator->findChild<QWidget *>(
                    QStringLiteral("financeDeleteStripeDialog"));
                return d && d->isVisible();
            },
            5000));
        if (*answer) {
            auto *dialog =
                host.navigator->findChild<QWidget *>(QStringLiteral("financeDeleteStripeDialog"));
            dialog->findChild<QPushButton *>(QLatin1String(answer))->click();
        } else {
            host.navigator->pop();
        }
        // Gives the closed dialog and the coroutine waiting on it time to finish, so the next
        // round doesn't find the old dialog.
        QTest::qWait(20);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QLabel *l = host.label(QStringLiteral("financeFeedback"));
            return l && l->text().startsWith("Stripe payout account deleted.");
        },
        5000));
}

// Deletes the tab while its action is suspended and then lets the action finish. The runner
// resumes after the tab is gone, so it must not touch the tab from there on.
TEST(FinancePaymentMethods, ATabLeftWhileItsActionRunsShowsNothing) {
    Gate gate;
    PayoutActions actions;
    bool finished = false;
    // The closure must outlive the suspension: finished is reached through its captures after the
    // action resumes. Here actions keeps a copy until the end of the test.
    actions.refresh = [&gate, &finished]() -> QCoro::Task<QString> {
        co_await gate.wait();
        finished = true;
        co_return QStringLiteral("done");
    };
    AssociationPaymentSettingsModel settings;
    settings.stripeConnectAccount = account("acct_1", false, false);
    // Created without a navigator or parent, so the test alone owns it and can delete it midway.
    auto *tab = new PaymentMethodsTab(settings, actions);
    // The task is kept so that the completion of the runner itself can be observed later.
    auto run = tab->_runAction(actions.refresh);
    delete tab;
    gate.release();
    // Both conditions matter: finished shows that the action went on to its end, and isReady()
    // that the runner awaiting it completed too and isn't left suspended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished && run.isReady(); }, 5000));
}
