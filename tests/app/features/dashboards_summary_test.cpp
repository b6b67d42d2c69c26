// The administrator's summary cards: the money texts of both variants, the figures over a small
// fixture of reads (failed reads leave "--", reloads keep what they could not read), and on the
// shared backend the first load, the report after the reveal, the cache and the live reload.
#include "app/features/dashboards_fixture.h"

#include "support/test_meetings.h"

#include "core/providers/provider_scope.h"
#include "core/services/ui_cache_manager.h"
#include "features/assoc_admin/widgets/recent_meetings.h"
#include "features/assoc_admin/widgets/summary_cards.h"
#include "features/dashboards/dashboard_money.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kelmar::test {
namespace {

using assoc_admin::AdminSummaryFigures;
using assoc_admin::AdminSummaryReads;
using assoc_admin::SummaryCards;
using dashboards::SymbolVariant;
using namespace std::chrono_literals;

// Checks the dashboard's money figures from the bare formatter up to live cards in a window. The
// formatter, the row arithmetic and the summary figures are called as plain functions on JSON
// written in the tests, with rowsOf and fullReads giving a complete load that single tests then
// spoil. The card tests start from SummaryHarness, which seeds an association and signs its
// administrator in, and they read the result through valueText. The summary cache and the reveal
// duration outlive a single card, so the harness must be constructed before the first card and
// sets both again when it ends.
TEST(DashboardMoney, SymbolsAndGroupingInBothVariants) {
    // The variants part only where a code has no symbol of its own: "xof" gives "XOF 5.00" on a
    // receipt, upper-cased and spaced, but "xof5.00" in the finance centre. Codes match in any
    // case and with spaces around them, an empty code is drawn as dollars, and a minus sign stands
    // after the symbol.
    const struct {
        const char *code;
        double amount;
        const char *receipt, *financeCentre;
    } cases[] = {
        {"USD", -1234.5, "$-1,234.50", "$-1,234.50"},
        {"ngn", 1000, "₦1,000.00", "₦1,000.00"},
        {"xof", 5, "XOF 5.00", "xof5.00"},
        {"eur ", 1, "€1.00", "€1.00"},
        {"CHF", 1234567.891, "CHF 1,234,567.89", "CHF1,234,567.89"},
        {"", 0, "$0.00", "$0.00"},
        {"KES", -999, "KSh-999.00", "KSh-999.00"},
        {"USD", 100000, "$100,000.00", "$100,000.00"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(dashboards::formatMoney(c.code, c.amount), QString::fromUtf8(c.receipt))
            << c.code << " " << c.amount;
        EXPECT_EQ(dashboards::formatMoney(c.code, c.amount, SymbolVariant::financeCentre),
                  QString::fromUtf8(c.financeCentre))
            << c.code << " " << c.amount;
    }
}

// Amounts may arrive as JSON numbers or as numeric text; unreadable text and null both count as 0,
// so one bad row cannot spoil a sum.
TEST(DashboardMoney, NumbersAndNetsOfPaymentRows) {
    EXPECT_EQ(dashboards::toDouble(QJsonValue(12.5)), 12.5);
    EXPECT_EQ(dashboards::toDouble(QJsonValue("12.50")), 12.5);
    EXPECT_EQ(dashboards::toDouble(QJsonValue("twelve")), 0);
    EXPECT_EQ(dashboards::toDouble(QJsonValue()), 0);
    // The stored net wins over the arithmetic: 100 - 1 would give 99, yet 95 is expected.
    EXPECT_EQ(dashboards::netAmountFromPayment(
                  {{"net_amount_to_association", 95}, {"gross_amount", 100}, {"platform_fee", 1}}),
              95);
    // A null net counts as missing, so the net is worked out from the gross text and the fee: 100
    // - 5 = 95.
    EXPECT_EQ(dashboards::netAmountFromPayment({{"net_amount_to_association", QJsonValue()},
                                                {"gross_amount", "100"},
                                                {"platform_fee", 5}}),
              95);
    // A missing fee counts as 0, which leaves the whole gross.
    EXPECT_EQ(dashboards::netAmountFromPayment({{"gross_amount", 100}}), 100);
}

// Typing the list as QJsonObject lets callers write each row as nested braces of key and value
// pairs.
QJsonArray rowsOf(std::initializer_list<QJsonObject> rows) {
    QJsonArray a;
    for (const QJsonObject &r : rows)
        a.append(r);
    return a;
}

// One load in which each read succeeded. Every call builds a new value, so a test can reset one
// read without touching the next test's data.
AdminSummaryReads fullReads() {
    AdminSummaryReads r;
    // The spaces must be trimmed away; the case is kept, so the figure is "eur" and not "EUR".
    r.association = QJsonObject{{"currency", " eur "}};
    // One user each with is_active true, false and null, two of them verified: 3 in total, 1
    // active, 1 inactive, 2 verified.
    r.users = rowsOf({{{"id", "a"}, {"is_active", true}, {"is_email_verified", true}},
                      {{"id", "b"}, {"is_active", false}, {"is_email_verified", false}},
                      {{"id", "c"}, {"is_active", QJsonValue()}, {"is_email_verified", true}}});
    // Both rows are worth 95, the first by its stored net and the second by 100 - 5.
    r.approvedPayments = rowsOf({{{"net_amount_to_association", 95}, {"gross_amount", 100}},
                                 {{"net_amount_to_association", QJsonValue()},
                                  {"gross_amount", 100},
                                  {"platform_fee", 5}}});
    // "40" is read as a number and "bad" as 0, so the pending total is 40.
    r.pendingPayments = rowsOf({{{"gross_amount", "40"}}, {{"gross_amount", "bad"}}});
    r.offlineIncome = rowsOf({{{"amount", 10}}});
    r.expenses = rowsOf({{{"amount", "250.5"}}});
    r.overdueInvoices = rowsOf({{{"id", "i"},
                                 {"amount", 30},
                                 {"status", "overdue"},
                                 {"due_date", "2026-01-01T00:00:00Z"}}});
    r.upcomingMeetings = 2;
    r.attendanceRate = 0.5;
    return r;
}

// The clock is passed in and fixed, two months after the invoice's due date, so the result does
// not depend on the day the test runs.
TEST(AdminSummaryFigures, FiguresOverOneLoadsReads) {
    const QDateTime now = QDateTime::fromString("2026-03-01T12:00:00Z", Qt::ISODate);
    const AdminSummaryFigures f = assoc_admin::computeAdminSummary(fullReads(), now);
    EXPECT_EQ(f.totalMembers, 3);
    EXPECT_EQ(f.activeMembers, 1);
    EXPECT_EQ(f.inactiveMembers, 1); // a null is_active counts in the total only
    EXPECT_EQ(f.verifiedMembers, 2);
    EXPECT_EQ(f.currency, "eur");
    // Approved nets plus offline income less expenses: 200 - 250.5 = -50.5. The pending 40 and the
    // overdue 30 stay out of it.
    EXPECT_DOUBLE_EQ(*f.totalBalance, 95 + 95 + 10 - 250.5);
    EXPECT_DOUBLE_EQ(*f.totalExpenses, 250.5);
    EXPECT_DOUBLE_EQ(*f.pendingPaymentsTotal, 40);
    EXPECT_DOUBLE_EQ(*f.overdueDuesTotal, 30);
    EXPECT_EQ(f.upcomingMeetings, 2);

    // A missing association row or currency falls back to USD.
    AdminSummaryReads noRow = fullReads();
    // The outer optional is set and the inner one is empty: the read succeeded but found no row.
    // That differs from reset(), which marks the read itself as failed and gives no USD fallback.
    noRow.association = std::optional<QJsonObject>();
    EXPECT_EQ(assoc_admin::computeAdminSummary(noRow, now).currency, "USD");
}

TEST(AdminSummaryFigures, AFailedReadLeavesOnlyItsFiguresUnknownAndAReloadKeepsThem) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    AdminSummaryReads r = fullReads();
    r.expenses.reset();
    r.users.reset();
    const AdminSummaryFigures first = assoc_admin::computeAdminSummary(r, now);
    // These checks ask whether the optional holds a figure at all; a figure of 0 would count as
    // known and fail them.
    EXPECT_FALSE(first.totalMembers);
    EXPECT_FALSE(first.totalExpenses);
    EXPECT_FALSE(first.totalBalance); // the balance needs the expenses
    EXPECT_TRUE(first.pendingPaymentsTotal);

    // Without the currency no amount is written.
    AdminSummaryReads noCurrency = fullReads();
    noCurrency.association.reset();
    const AdminSummaryFigures blind = assoc_admin::computeAdminSummary(noCurrency, now);
    EXPECT_FALSE(blind.totalBalance || blind.pendingPaymentsTotal || blind.overdueDuesTotal);
    // Counts need no currency, so they survive its failed read.
    EXPECT_EQ(blind.totalMembers, 3);

    // A reload that reads nothing keeps every figure of the last one.
    const AdminSummaryFigures full = assoc_admin::computeAdminSummary(fullReads(), now);
    // The empty braces make reads in which nothing succeeded, so each figure has to come from the
    // first argument, the last known one. The currency stays "eur" too and does not fall back to
    // USD.
    const AdminSummaryFigures kept =
        assoc_admin::mergeSummaryFigures(full, assoc_admin::computeAdminSummary({}, now));
    EXPECT_EQ(kept.totalMembers, 3);
    EXPECT_EQ(kept.currency, "eur");
    EXPECT_EQ(kept.totalBalance, full.totalBalance);
    EXPECT_EQ(kept.upcomingMeetings, 2);
}

// Runs one statement as the administrator of the database. EXPECT is used because a fatal ASSERT
// cannot stand in a function that returns a value; a failed statement therefore marks the test as
// failed and lets it go on.
QString sqlText(const QByteArray &sql, const QList<QByteArray> &params) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

struct SummaryHarness {
    TestTenant t = createTenant();
    ShellSession session;
    SummaryHarness() {
        // Without this a card could open with an earlier test's figures and never show its loading
        // state.
        assoc_admin::clearAssocAdminSummaryCardsCache();
        SummaryCards::revealDuration() = 50ms;
        const QByteArray a = t.associationId.toUtf8(), m = t.member.id.toUtf8();
        sqlText("update public.associations set currency = 'ngn' where id = $1::uuid", {a});
        // The approved row adds its net of 1485 to the balance. The pending one has no net, so its
        // gross of 200 is what the pending card shows.
        sqlText("insert into public.member_payments (association_id, member_id, payment_number, "
                "status, gross_amount, platform_fee, net_amount_to_association) values "
                "($1::uuid, $2::uuid, 'p1', 'approved', 1500, 15, 1485), "
                "($1::uuid, $2::uuid, 'p2', 'pending_confirmation', 200, 0, null) returning 1",
                {a, m});
        // The pending 70 must not count: with it the balance would be -345 instead of -415.
        sqlText("insert into public.offline_payments (association_id, title, amount, status) "
                "values ($1::uuid, 'Gift', 100, 'approved'), ($1::uuid, 'Later', 70, 'pending') "
                "returning 1",
                {a});
        sqlText("insert into public.expenses (association_id, title, amount, status) values "
                "($1::uuid, 'Hall', 2000, 'approved') returning 1",
                {a});
        // Signing in comes last, so the session starts on a fully seeded association.
        session.signIn(t.admin);
    }
    // Runs also when an ASSERT leaves the test early, so the next test does not inherit the 50 ms
    // reveal or this association's figures.
    ~SummaryHarness() {
        SummaryCards::revealDuration() = 500ms;
        assoc_admin::clearAssocAdminSummaryCardsCache();
    }
};

TEST(AdminSummaryCards, FirstOpenReportsAfterTheRevealAndShowsTheAssociationsFigures) {
    SummaryHarness h;
    int reports = 0;
    auto *cards = new SummaryCards([&] { ++reports; });
    HostedNavigator host(cards);
    // Checked before the event loop has had a turn to deliver replies, while the placeholders are
    // still up.
    EXPECT_TRUE(cards->showCountLoading());
    EXPECT_NE(cards->findChild<QWidget *>("summaryValueLoading"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, 8000));
    EXPECT_FALSE(cards->showCountLoading());
    EXPECT_EQ(cards->findChild<QWidget *>("summaryValueLoading"), nullptr);
    // Counted in the database rather than written as a number, so the test does not depend on how
    // many users createTenant adds.
    const QString members =
        sqlText("select count(*) from public.users where association_id = $1::uuid",
                {h.t.associationId.toUtf8()});
    EXPECT_EQ(cards->valueText(1), members);
    EXPECT_EQ(cards->valueText(4), "82%");
    EXPECT_EQ(cards->valueText(5), "₦-415.00"); // 1485 + 100 - 2000
    EXPECT_EQ(cards->valueText(6), "₦2,000.00");
    EXPECT_EQ(cards->valueText(7), "₦200.00");
    // A read that finds no overdue invoice gives a zero amount; "--" is kept for figures that are
    // unknown.
    EXPECT_EQ(cards->valueText(8), "₦0.00");
    EXPECT_EQ(cards->valueText(3), "0");
    settle(600); // the channels join

    // Another association's member changes nothing; one of ours reloads the count.
    const TestTenant other = createTenant();
    addMember(other.associationId);
    // Leaves time for a wrong reload to show itself; checking at once would pass even if the card
    // listened to other associations.
    settle(400);
    EXPECT_EQ(cards->valueText(1), members);
    addMember(h.t.associationId);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return cards->valueText(1) == QString::number(members.toInt() + 1); }, 5000));
    // The report belongs to the first load: the live reload changed the count without calling back
    // again.
    EXPECT_EQ(reports, 1);
}

TEST(AdminSummaryCards, AReopenedCardDrawsTheCacheAtOnceUntilSignOutEmptiesIt) {
    SummaryHarness h;
    {
        // The first card lives in its own block, so by the second opening what remains of it is
        // the cache.
        int reports = 0;
        auto *cards = new SummaryCards([&] { ++reports; });
        HostedNavigator host(cards);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, 8000));
    }
    int reports = 0;
    auto *again = new SummaryCards([&] { ++reports; });
    // Read before the card is hosted or the event loop runs, so these figures can come only from
    // the cache during construction.
    EXPECT_FALSE(again->showCountLoading());
    EXPECT_EQ(again->valueText(6), "₦2,000.00");
    HostedNavigator host(again);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, 1000));

    // Empties the caches directly instead of going through a sign out.
    UiCacheManager::clearAllInMemoryUiCaches();
    auto *fresh = new SummaryCards({});
    EXPECT_TRUE(fresh->showCountLoading());
    EXPECT_EQ(fresh->valueText(6), "--");
    // This card was never handed to a host, so the test deletes it itself.
    delete fresh;
}

// Opened together, as the dashboard's home does, the summary and the meeting list share one read
// of the meetings; a later reload of the summary reads them afresh.
TEST(AdminSummaryCards, OpenedWithTheMeetingListItSharesItsMeetingsRead) {
    SummaryHarness h;
    createMeeting(h.t.associationId, "upcoming", "3 days");
    createMeeting(h.t.associationId, "upcoming", "5 days");
    // The root scope is started before either widget is constructed and reset after the inner
    // block has ended their host.
    core::ProviderScope::startRoot({});
    int meetingReads = 0;
    // Counting finished replies at the network manager shows the requests really sent, whichever
    // widget asked for them.
    QObject::connect(
        h.session.http().networkAccessManager(), &QNetworkAccessManager::finished,
        [&](QNetworkReply *reply) {
            // the meetings come with their lists in the dashboard's one call
            if (reply->url().path().endsWith(QLatin1String("/rest/v1/rpc/meetings_dashboard")))
                ++meetingReads;
        });
    int summaryReports = 0, listReports = 0;
    auto *home = new QWidget;
    auto *column = new QVBoxLayout(home);
    auto *cards = new SummaryCards([&] { ++summaryReports; });
    column->addWidget(cards);
    column->addWidget(new assoc_admin::RecentMeetings([&] { ++listReports; }));
    {
        HostedNavigator host(home);
        ASSERT_TRUE(QTest::qWaitFor([&] { return summaryReports == 1 && listReports == 1; }, 8000));
        EXPECT_EQ(cards->valueText(3), "2");
        // Two rows in the list and a "2" on the card, both from a single request.
        EXPECT_EQ(meetingReads, 1);
        EXPECT_EQ(home->findChildren<QWidget *>("meetingRow").size(), 2);

        // (The card's own channel may reload it meanwhile too.)
        createMeeting(h.t.associationId, "upcoming", "7 days");
        // Awaiting the reload means the third meeting must be on the card when the call returns,
        // without waiting for a live event.
        await(cards->_loadData());
        EXPECT_EQ(cards->valueText(3), "3");
        EXPECT_GE(meetingReads, 2);
        // Gives a reload that is still running time to end before the host goes.
        settle(200);
    }
    core::ProviderScope::resetRoot();
}

} // namespace
} // namespace kelmar::test
