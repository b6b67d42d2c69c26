// A dashboard that another page covered shows on return what changed meanwhile: the core hook
// that tells a widget it is shown again, and on the shared backend the cards of the treasurer,
// the member, the secretary and the administrator after a change made while they were covered.
#include "app/features/dashboards_fixture.h"
#include "app/features/page_view.h"
#include "support/test_meetings.h"

#include "core/providers/provider_scope.h"
#include "core/widgets/shown_again.h"
#include "features/assoc_admin/widgets/task_list.h"
#include "features/member/widgets/my_events.h"
#include "features/member/widgets/summary_cards.h"
#include "features/secretary/widgets/meeting_management.h"
#include "features/treasurer/widgets/financial_cards.h"
#include "features/treasurer/widgets/recent_transactions.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kelmar::test {
namespace {

// Covers the first page with another, runs `meanwhile`, and goes back.
void coverThenReturn(View &view, const std::function<void()> &meanwhile) {
    // The settle after the push gives the new page time to take over before `meanwhile` runs, so
    // the change falls while the first page is covered. The one after the pop lets the return be
    // handled before the caller checks anything.
    view.navigator->push(new QWidget);
    settle();
    meanwhile();
    view.navigator->pop();
    settle();
}

// The layout makes each card a child of the host, which then owns it. The card pointers a test
// keeps are good only as long as the host lives.
QWidget *column(std::initializer_list<QWidget *> cards) {
    auto *host = new QWidget;
    auto *layout = new QVBoxLayout(host);
    for (QWidget *card : cards)
        layout->addWidget(card);
    return host;
}

// The counter is traced through both ways of being covered: 0 after the first showing, 1 after a
// page is pushed and popped, still 1 after a dialog opens and closes, 2 after a second page.
TEST(ShownAgain, RunsOnEachReturnNeverOnTheFirstShowing) {
    auto *card = new QLabel(QStringLiteral("card"));
    int returns = 0;
    // The hook is set before the view shows the card, so a call on the first showing would be
    // counted. The callback holds `returns` by reference, which works because that local is
    // declared before the view and outlives it.
    core::onShownAgain(card, [&] { ++returns; });
    View view(column({card}));
    settle();
    EXPECT_EQ(returns, 0);
    coverThenReturn(view, [] {});
    EXPECT_EQ(returns, 1);
    // A popup over the page covers nothing.
    view.navigator->showDialog(new QLabel(QStringLiteral("dialog")));
    settle();
    view.navigator->pop();
    settle();
    EXPECT_EQ(returns, 1);
    coverThenReturn(view, [] {});
    EXPECT_EQ(returns, 2);
}

// One payment of 40 is followed through two widgets: tile 4 goes from $40.00 to $0.00 and the
// transaction's label from Pending to Paid.
TEST(DashboardReturn, TheTreasurersTilesAndTransactionsFollowADecisionMadeElsewhere) {
    const TestTenant t = createTenant();
    const QByteArray a = t.associationId.toUtf8();
    const QString payment = adminSql("insert into public.member_payments (association_id, "
                                     "member_id, payment_number, status, gross_amount) values "
                                     "($1::uuid, $2::uuid, 'p1', 'pending_confirmation', 40) "
                                     "returning id",
                                     {a, t.member.id.toUtf8()})
                                .value();
    ShellSession session;
    session.signIn(t.treasurer);
    auto *cards = new treasurer::FinancialCards([] {});
    auto *list = new treasurer::RecentTransactions;
    View view(column({cards, list}));
    // Both widgets must show the old state before they are covered. Otherwise a first load that
    // came in late could read the approved row and pass for a refresh on return.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return cards->valueText(4) == "$40.00" && !list->isLoading(); }, 8000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.text("transactionStatus") == "Pending"; }, 8000));

    coverThenReturn(view, [&] {
        // The row is changed directly in the database and the test tells neither widget, so the
        // new values can appear only if the widgets read again.
        adminSql("update public.member_payments set status = 'approved', approved_at = now() "
                 "where id = $1::uuid",
                 {payment.toUtf8()});
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return cards->valueText(4) == "$0.00"; }, 8000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.text("transactionStatus") == "Paid"; }, 8000));
}

// Two separate changes are made under a single cover: the invoice of 25 is paid, which takes tile
// 3 to $0.00, and the invitation is answered, which takes tile 2 from 1 to 0.
TEST(DashboardReturn, TheMembersDuesAndAnswersFollowWhatWasDoneElsewhere) {
    const TestTenant t = createTenant();
    const QString meeting = createMeeting(t.associationId, "upcoming", "2 days", "2 hours", "AGM");
    const QString participant = inviteToMeeting(t.associationId, meeting, t.member.id);
    const QString invoice =
        adminSql("insert into public.member_invoices (association_id, member_id, title, amount, "
                 "status, due_date) values ($1::uuid, $2::uuid, 'Dues', 25, 'unpaid', now() + "
                 "interval '9 days') returning id",
                 {t.associationId.toUtf8(), t.member.id.toUtf8()})
            .value();
    ShellSession session;
    session.signIn(t.member);
    // The root scope is started before the widgets are created. The inner block destroys the view
    // before the scope is reset, so the widgets never outlive it.
    core::ProviderScope::startRoot({});
    {
        auto *cards = new member::SummaryCards([] {});
        auto *events = new member::MyEvents([] {});
        View view(column({cards, events}));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return cards->valueText(3) == "$25.00" && cards->valueText(2) == "1"; }, 8000));

        coverThenReturn(view, [&] {
            adminSql("update public.member_invoices set status = 'paid', paid_at = now() where "
                     "id = $1::uuid",
                     {invoice.toUtf8()});
            adminSql("update public.meeting_rsvp set status = 'going' where participant_id = "
                     "$1::uuid",
                     {participant.toUtf8()});
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return cards->valueText(3) == "$0.00"; }, 8000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return cards->valueText(2) == "0"; }, 8000));
    }
    core::ProviderScope::resetRoot();
}

// Starts from an empty card, so the one tile found after the return can only be the meeting
// created while the card was covered.
TEST(DashboardReturn, TheSecretarysMeetingsFollowOneScheduledElsewhere) {
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.secretary);
    core::ProviderScope::startRoot({});
    {
        auto *card = new secretary::MeetingManagement({});
        View view(column({card}));
        // No tile is the expected state here, and it looks the same before and after loading.
        // There is nothing to wait for, so the first load is given a longer settle instead.
        settle(300);
        ASSERT_TRUE(card->findChildren<secretary::MeetingTile *>().isEmpty());
        coverThenReturn(view, [&] {
            createMeeting(t.associationId, "upcoming", "3 days", "2 hours", "Budget");
        });
        // This has to be an assertion that stops the test, because the next line dereferences the
        // result of findChild, which is null when there is no tile.
        ASSERT_TRUE(view.waitFor("meetingTile"));
        EXPECT_EQ(card->findChild<secretary::MeetingTile *>()->meeting().title, "Budget");
    }
    core::ProviderScope::resetRoot();
}

TEST(DashboardReturn, TheAdministratorsTasksFollowARecordSubmittedElsewhere) {
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.admin);
    auto *list = new assoc_admin::TaskList;
    View view(column({list}));
    // A list that is still loading could be empty too, so the emptiness check below means
    // something only once loading has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isLoading(); }, 8000));
    ASSERT_TRUE(list->tasks().isEmpty());

    coverThenReturn(view, [&] {
        adminSql("insert into public.expenses (association_id, title, amount, status, "
                 "created_by_name) values ($1::uuid, 'Hall', 40, 'pending', 'Tomas')",
                 {t.associationId.toUtf8()});
    });
    // Waiting for a size of exactly one also makes the index 0 below valid. The expected subtitle
    // is put together from the inserted row: title Hall, creator Tomas, amount 40.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->tasks().size() == 1; }, 8000));
    EXPECT_EQ(list->tasks()[0].subtitle, "Hall • submitted by Tomas • amount 40");
}

} // namespace
} // namespace kelmar::test
