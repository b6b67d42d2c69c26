// The finance overview's figures on small dashboards (chips, bars, lines and their colours), and
// its cards and quick actions following the window across the 700 and 1100 pixel breakpoints.
#include "app/core/shell_session_fixture.h"
#include "core/navigation/app_navigator.h"
#include "features/finance/pages/finance_pages.h"
#include "features/finance/pages/finance_widgets.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::finance;
using namespace kelmar::finance::finance_widgets;
using namespace kelmar::test;

namespace {

// Finds the first entry with both this kind and this label, as the same label may be used for
// different kinds. The pointer leads into the card's own list, so it is valid only as long as that
// card; no match gives nullptr.
const FinanceInsight *insight(const MetricCardData &card, const QString &label,
                              FinanceInsight::Kind kind) {
    for (const FinanceInsight &i : card.analytics)
        if (i.kind == kind && i.label == label)
            return &i;
    return nullptr;
}

// Keeps the card's order, so comparing with a whole list also checks that there are no further
// lines.
QStringList linesOf(const MetricCardData &card) {
    QStringList texts;
    for (const FinanceInsight &i : card.analytics)
        if (i.kind == FinanceInsight::line)
            texts << i.value;
    return texts;
}

// Everything but the currency stays at its default, which is the state of an association with no
// activity.
FinanceDashboardData dashboard() {
    FinanceDashboardData d;
    d.context.currency = QStringLiteral("USD");
    return d;
}

// The 1000 cents print as 10.00 in the payment's own currency, which may differ from the
// dashboard's.
FinancePaymentModel payment(const char *status, const char *currency) {
    FinancePaymentModel p;
    p.status = QLatin1String(status);
    p.currency = QLatin1String(currency);
    p.memberName = QStringLiteral("Ada");
    p.grossAmount = 1000;
    p.paymentMethod = QStringLiteral("bank_transfer");
    return p;
}

// Written in lower case because QColor::name() returns its hex digits that way and the comparison
// is by text.
const QString green = QStringLiteral("#10b981"), red = QStringLiteral("#ef4444"),
              amber = QStringLiteral("#f59e0b"), violet = QStringLiteral("#7c3aed");

} // namespace

TEST(FinanceOverview, AnEmptyDashboardReadsAsNothingYet) {
    const QList<MetricCardData> cards = financeOverviewCards(dashboard());
    // The cards are addressed by position from here on, so a wrong count has to stop the test
    // before an index runs past the end.
    ASSERT_EQ(cards.size(), 6);
    EXPECT_EQ(linesOf(cards[0]).first(), "0% collection efficiency in the current cycle");
    const FinanceInsight *top = insight(cards[0], "Top channel", FinanceInsight::chip);
    EXPECT_EQ(top->value, "No approved payments yet");
    // Violet marks the missing channel; with an approved channel the same chip turns green.
    EXPECT_EQ(top->color.name(), violet);
    EXPECT_EQ(insight(cards[0], "Leading contributor this month", FinanceInsight::chip)->value,
              "Awaiting first payer");
    // Nothing owed and nothing collected must read as 0%, not as a division by zero.
    EXPECT_EQ(insight(cards[1], "Open balance share", FinanceInsight::progress)->value, "0%");
    EXPECT_EQ(insight(cards[1], "Overdue exposure", FinanceInsight::chip)->color.name(), green);
    const FinanceInsight *urgency = insight(cards[3], "Recovery urgency", FinanceInsight::progress);
    EXPECT_EQ(urgency->value, "No active arrears pressure");
    EXPECT_EQ(urgency->fraction, 0);
    EXPECT_EQ(urgency->color.name(), green);
    // One reassuring line and nothing else, so the list of people has to be absent as well.
    EXPECT_EQ(linesOf(cards[3]), QStringList{"No member is currently overdue."});
    EXPECT_EQ(linesOf(cards[2]), QStringList{"No proof is waiting in the review queue right now."});
    EXPECT_EQ(insight(cards[4], "Receiving channels", FinanceInsight::chip)->value,
              "No channel published yet");
    EXPECT_EQ(insight(cards[5], "Payout status", FinanceInsight::wideChip)->value, "Not connected");
}

TEST(FinanceOverview, FiguresBarsAndColoursFollowTheDashboard) {
    FinanceDashboardData d = dashboard();
    // 300.00 owed beside 100.00 collected this month gives an open share of 30000 / 40000 = 75%.
    d.outstanding = 30000;
    d.grossThisMonth = 10000;
    d.collectionRate = 0.456;
    d.grossByMethodThisMonth = {{QStringLiteral("cash"), 500}, {QStringLiteral("stripe"), 900}};
    // Both name texts are left empty to reach the "Member" fallback.
    d.topContributors = {{QStringLiteral("u1"), QString(), QString(), 900}};
    // Differs on purpose from the four awaiting payments below: the card's figure must be 4, not
    // this 3.
    d.pendingProofs = 3;
    d.rejectedProofs = 1;
    // The first name keeps its leading space, so the label and the avatar can be checked
    // separately. The two amounts add up to 4000.
    d.overdueMembers = {{QStringLiteral("u1"), QStringLiteral(" bea"), QString(), 1500},
                        {QStringLiteral("u2"), QString(), QString(), 2500}};
    // Every overdue invoice, more than the members listed: the exposure is the whole.
    d.overdueAmount = 6500;
    d.recentPayments = {payment("approved", "USD")};
    // Four payments awaiting confirmation: three named, the fourth counted.
    d.awaitingPayments = {
        payment("pending_confirmation", "EUR"), payment("pending_confirmation", "USD"),
        payment("pending_confirmation", "USD"), payment("pending_confirmation", "USD")};
    // A different name on the second payment shows that the lines keep the order of the list.
    d.awaitingPayments[1].memberName = QStringLiteral("Bo");
    d.awaitingConfirmation = 4000;
    d.settings.acceptsBankTransfer = true;
    d.settings.acceptsPaypal = true;
    d.settings.stripeConnectAccount.stripeAccountId = QStringLiteral("acct_1");
    d.settings.stripeConnectAccount.chargesEnabled = true;
    d.platformFeesOutstanding = 1250;
    d.platformFeesCollectedThisMonth = 300;
    struct Fraction {
        int overdue;
        double fraction;
        const char *text;
    };
    // The bar is full at 12 overdue invoices: 1 fills a twelfth and 6 fill half. The first case
    // also covers the singular wording.
    for (const Fraction &f : {Fraction{1, 1.0 / 12, "1 invoice needs intervention"},
                              Fraction{6, 0.5, "6 invoices need intervention"},
                              Fraction{12, 1.0, "12 invoices need intervention"},
                              Fraction{15, 1.0, "15 invoices need intervention"}}) {
        d.overdueInvoices = f.overdue;
        // The cards outlive the pointer into them.
        const QList<MetricCardData> computed = financeOverviewCards(d);
        const FinanceInsight *urgency =
            insight(computed[3], "Recovery urgency", FinanceInsight::progress);
        // The fraction is capped before comparing, so 15 invoices count as a full bar whether the
        // card reports 1.25 or 1.
        EXPECT_DOUBLE_EQ(std::min(urgency->fraction, 1.0), f.fraction) << f.overdue;
        // A single overdue invoice is already enough for red; the number only changes the length
        // of the bar.
        EXPECT_EQ(urgency->color.name(), red);
        EXPECT_EQ(urgency->value, f.text);
    }
    const QList<MetricCardData> cards = financeOverviewCards(d);
    // The rate of 0.456 is rounded to a whole percentage.
    EXPECT_EQ(linesOf(cards[0]).first(), "46% collection efficiency in the current cycle");
    const FinanceInsight *top = insight(cards[0], "Top channel", FinanceInsight::chip);
    // The largest sum wins, not the first in the list: stripe's 900 over cash's 500, shown under
    // its label for readers.
    EXPECT_EQ(top->value, "Online payment • $9.00");
    EXPECT_EQ(top->color.name(), green);
    EXPECT_EQ(insight(cards[0], "Leading contributor this month", FinanceInsight::chip)->value,
              "Member • $9.00");
    const FinanceInsight *share = insight(cards[1], "Open balance share", FinanceInsight::progress);
    EXPECT_EQ(share->value, "75%");
    EXPECT_EQ(share->color.name(), amber);
    const FinanceInsight *exposure = insight(cards[1], "Overdue exposure", FinanceInsight::chip);
    EXPECT_EQ(exposure->value, "$65.00");
    EXPECT_EQ(exposure->color.name(), red);
    const FinanceInsight *queue =
        insight(cards[2], "Review queue pressure", FinanceInsight::progress);
    // The card's figure, its bar and its lines count the same payments.
    EXPECT_EQ(cards[2].value, "4");
    EXPECT_EQ(queue->value, "4 waiting • 1 returned");
    // Four waiting against one returned: 4 / (4 + 1) = 0.8.
    EXPECT_DOUBLE_EQ(queue->fraction, 0.8);
    // Submitted payments in their own currency.
    EXPECT_EQ(linesOf(cards[2]),
              (QStringList{"Ada submitted €10.00 via Bank transfer",
                           "Bo submitted $10.00 via Bank transfer",
                           "Ada submitted $10.00 via Bank transfer", "1 more waiting"}));
    // What is owed, and beside it what awaits confirmation.
    EXPECT_EQ(cards[1].subtitle, "Still owed on unpaid, overdue and rejected invoices");
    EXPECT_EQ(linesOf(cards[1]), QStringList{"$40.00 awaiting confirmation"});
    QStringList people;
    for (const FinanceInsight &i : cards[3].analytics)
        if (i.kind == FinanceInsight::person)
            people << i.label + " " + i.value;
    // The label keeps the name untrimmed, and the empty name becomes "Member".
    EXPECT_EQ(people, (QStringList{" bea $15.00", "Member $25.00"}));
    // Being switched on isn't enough to be counted. Two accept flags and an account with charges
    // enabled are set above, yet the card counts one live method.
    EXPECT_EQ(insight(cards[4], "Receiving channels", FinanceInsight::chip)->value,
              "1 live receiving method");
    // Charges without payouts: this month's fees, a violet line, the legacy balance in amber.
    EXPECT_EQ(cards[5].value, "$3.00");
    EXPECT_EQ(cards[5].analytics.first().color.name(), violet);
    const FinanceInsight *legacy =
        insight(cards[5], "Legacy unpaid balance", FinanceInsight::wideChip);
    // Asserted before use because the chip may be absent, and the next lines read through the
    // pointer.
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->value, "$12.50");
    EXPECT_EQ(legacy->color.name(), amber);

    // A person chip's avatar is the trimmed name's first letter, "M" for a blank name.
    std::unique_ptr<QWidget> card(metricCard(cards[3]));
    QStringList avatars;
    for (QLabel *l : card->findChildren<QLabel *>(QStringLiteral("financePersonAvatar")))
        avatars << l->text();
    EXPECT_EQ(avatars, (QStringList{"B", "M"}));

    // On a narrow card every chip shows whole: the chips wrap instead of running past its edge.
    for (const int c : {0, 1, 3}) {
        std::unique_ptr<QWidget> narrow(metricCard(cards[c]));
        narrow->resize(300, 600);
        // The card has to be shown and its events handled first: until then the children aren't
        // visible and the layout hasn't placed them for the width of 300.
        narrow->show();
        QApplication::processEvents();
        int chips = 0;
        for (QWidget *chip : narrow->findChildren<QWidget *>()) {
            if (!chip->isVisible() || (chip->objectName() != "financeInsightChip" &&
                                       chip->objectName() != "financePersonChip"))
                continue;
            ++chips;
            // The chip's position is mapped into the card's coordinates, since chips may sit
            // inside nested containers and their own position is relative to the parent.
            const QRect r(chip->mapTo(narrow.get(), QPoint()), chip->size());
            EXPECT_TRUE(narrow->contentsRect().contains(r))
                << cards[c].title.toStdString() << ": "
                << chip->property("label").toString().toStdString();
            // Lying within the card's rectangle isn't enough, as a container in between could
            // still cut the chip off. The visible region shrinks in that case.
            EXPECT_EQ(chip->visibleRegion().boundingRect().size(), chip->size())
                << chip->property("label").toString().toStdString();
        }
        // Without a minimum, a renamed object or an empty card would pass, because the loop would
        // have nothing to check.
        EXPECT_GE(chips, 2) << cards[c].title.toStdString();
    }
}

TEST(FinanceOverview, CardsAndQuickActionsFollowTheWindowWidth) {
    // Snapshots outlast a single page, so they are cleared before the page is built; otherwise
    // another test's data could satisfy the wait below.
    FinanceCenterPage::clearSnapshots();
    const TestTenant t = createTenant();
    ShellSession session;
    // Signing in comes before the page is created, so the page loads as this tenant's treasurer.
    session.signIn(t.treasurer);
    std::unique_ptr<core::AppNavigator> navigator(new core::AppNavigator);
    navigator->resize(1440, 900);
    navigator->show();
    // Handed to the navigator as its first route; the test keeps only a plain pointer and doesn't
    // delete it.
    auto *page = new FinanceCenterPage(0);
    navigator->setInitialRoute(page);
    // Loading finishes through the event loop, so the test waits up to 15 seconds. Without data
    // there is nothing to measure, hence the ASSERT.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->dashboard().has_value(); }, 15000));
    struct Case {
        int width, cardsInFirstRow, actionsInFirstRow;
    };
    // The widths sit on both sides of each change. 1100 still has the wide layout and 1099
    // doesn't. At 700 the cards are already in one column while the actions keep two per row, and
    // those drop to one at 699.
    for (const Case &c : {Case{1440, 3, 4}, Case{1100, 3, 4}, Case{1099, 2, 2}, Case{701, 2, 2},
                          Case{700, 1, 2}, Case{699, 1, 1}}) {
        SCOPED_TRACE(c.width);
        navigator->resize(c.width, 900);
        // Counts the visible widgets that share the smallest y, measured in the page's coordinates
        // so that nested containers don't matter. With none visible it returns 0, which lets the
        // wait below go on.
        auto rowCount = [&](const QString &objectName) {
            QList<QWidget *> items;
            for (QWidget *w : page->findChildren<QWidget *>(objectName))
                if (w->isVisible())
                    items << w;
            if (items.isEmpty())
                return 0;
            int top = INT_MAX;
            for (QWidget *w : items)
                top = std::min(top, w->mapTo(page, QPoint()).y());
            return int(std::count_if(items.begin(), items.end(), [&](QWidget *w) {
                return w->mapTo(page, QPoint()).y() == top;
            }));
        };
        // The new layout arrives through the event loop after the resize, so the count is polled.
        // It also gives the quick actions time to settle before they are measured once.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return rowCount(QStringLiteral("financeMetricCard")) == c.cardsInFirstRow; },
            5000));
        int actions = 0, top = INT_MAX;
        QList<QPushButton *> quick;
        // Hidden buttons of the same name are passed over, and exactly four visible ones must
        // remain at every width.
        for (int i = 0; i < 4; ++i)
            for (QPushButton *b :
                 page->findChildren<QPushButton *>(QStringLiteral("financeQuick%1").arg(i)))
                if (b->isVisible())
                    quick << b;
        ASSERT_EQ(quick.size(), 4);
        for (QPushButton *b : quick)
            top = std::min(top, b->mapTo(page, QPoint()).y());
        // The comparison adds 1 for each button level with the topmost one.
        for (QPushButton *b : quick)
            actions += b->mapTo(page, QPoint()).y() == top;
        EXPECT_EQ(actions, c.actionsInFirstRow);
    }
}
