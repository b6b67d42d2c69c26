// One association's figures read on every page that shows them: its overdue dues on the
// administrator's and the treasurer's dashboards and in the finance overview, and a campaign's
// amount raised for its managers and for a member who paid only part of it.
#include "app/core/shell_session_fixture.h"
#include "app/features/dashboards_fixture.h"
#include "app/features/finance_test_support.h"
#include "features/assoc_admin/widgets/summary_cards.h"
#include "features/finance/pages/finance_widgets.h"
#include "features/finance/services/finance_service.h"
#include "features/treasurer/widgets/financial_cards.h"

#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using namespace kelmar;
using namespace kelmar::finance;
using namespace kelmar::finance::finance_widgets;
using namespace kelmar::test;

namespace {

// Seven overdue invoices of 10.00 (more than the six members the overview names) and an eighth
// run late since the invoice automation last passed, one paid and one waiting for confirmation; a
// campaign that the member and a second member paid 30 and 20 towards, with a third payment still
// pending.
struct Figures {
    TestTenant t = createTenant();
    TestMember second = addMember(t.associationId);
    QString campaign;
    Figures() {
        const QByteArray a = t.associationId.toUtf8();
        const char *const statuses[] = {
            "overdue", "overdue", "overdue", "overdue", "overdue",
            "overdue", "overdue", "unpaid",  "paid",    "pending_confirmation"};
        for (int i = 0; i < 10; ++i)
            financeSql("insert into public.member_invoices (association_id, member_id, title, "
                       "amount, status, due_date) values ($1::uuid, $2::uuid, 'Dues', 10, $3, "
                       "now() - interval '30 days') returning id",
                       {a, (i % 2 ? t.member.id : second.id).toUtf8(), statuses[i]});
        campaign = financeSql("insert into public.contribution_campaigns (association_id, title, "
                              "is_voluntary, target_amount) values ($1::uuid, 'Roof', true, 100) "
                              "returning id",
                              {a});
        for (const auto &[who, status, gross] :
             {std::tuple{t.member.id, "approved", "30"}, std::tuple{second.id, "approved", "20"},
              std::tuple{second.id, "pending_confirmation", "5"}}) {
            const QString invoice = financeSql(
                "insert into public.member_invoices (association_id, member_id, title, amount, "
                "status, due_date, invoice_kind, contribution_campaign_id) values ($1::uuid, "
                "$2::uuid, 'Roof', $4::numeric, 'paid', now() + interval '9 days', "
                "'contribution', $3::uuid) returning id",
                {a, who.toUtf8(), campaign.toUtf8(), gross});
            financeSql("insert into public.member_payments (association_id, member_id, "
                       "invoice_id, payment_number, status, gross_amount) values ($1::uuid, "
                       "$2::uuid, $3::uuid, 'x', $4, $5::numeric) returning id",
                       {a, who.toUtf8(), invoice.toUtf8(), status, gross});
        }
    }
};

qint64 raisedFor(const QList<ContributionCampaignModel> &campaigns, const QString &id) {
    for (const ContributionCampaignModel &c : campaigns)
        if (c.id == id)
            return c.progressAmount;
    return -1;
}

} // namespace

TEST(AssociationFigures, EveryPageReadsTheSameOverdueDuesAndAmountRaised) {
    const Figures f;
    ShellSession session;

    // The dashboards first, before any finance read has run the invoice automation.
    session.signIn(f.t.admin);
    FinanceService::forgetSessionReads();
    {
        assoc_admin::clearAssocAdminSummaryCardsCache();
        assoc_admin::SummaryCards::revealDuration() = 50ms;
        int reports = 0;
        auto *cards = new assoc_admin::SummaryCards([&] { ++reports; });
        HostedNavigator host(cards);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, 8000));
        EXPECT_EQ(cards->valueText(8), "$80.00");
        assoc_admin::SummaryCards::revealDuration() = 500ms;
        assoc_admin::clearAssocAdminSummaryCardsCache();
    }

    session.signIn(f.t.treasurer);
    FinanceService::forgetSessionReads();
    const FinanceDashboardData dashboard = QCoro::waitFor(FinanceService().fetchFinanceDashboard());
    EXPECT_EQ(dashboard.overdueInvoices, 8);
    EXPECT_EQ(dashboard.overdueMembers.size(), 6);
    EXPECT_EQ(dashboard.overdueAmount, 8000);
    QString exposure;
    for (const MetricCardData &card : financeOverviewCards(dashboard))
        for (const FinanceInsight &i : card.analytics)
            if (i.label == QLatin1String("Overdue exposure"))
                exposure = i.value;
    EXPECT_EQ(exposure, "$80.00");
    {
        int reports = 0;
        auto *cards = new treasurer::FinancialCards([&] { ++reports; });
        HostedNavigator host(cards);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, 8000));
        EXPECT_EQ(cards->valueText(5), "$80.00");
    }
    EXPECT_EQ(raisedFor(QCoro::waitFor(FinanceService().fetchContributionCampaigns()), f.campaign),
              5000);

    // The member reads only their own contribution, and still the campaign's whole.
    session.signIn(f.t.member);
    FinanceService::forgetSessionReads();
    EXPECT_EQ(raisedFor(QCoro::waitFor(FinanceService().fetchActiveMemberContributionCampaigns()),
                        f.campaign),
              5000);
}
