// The administrator's task list: the four records it keeps, their texts, and on the shared
// backend the rows it reads, a tap into the details and the failure texts.
#include "app/features/dashboards_fixture.h"
#include "app/features/page_view.h"

#include "features/assoc_admin/widgets/task_list.h"

#include <QJsonObject>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace kelmar::test {
namespace {

using assoc_admin::FinancialTask;
using expenses::FinancialGovernanceRecordType;

// Ranks and words finance records, then watches the widget load, draw and open them. The ranking
// tests feed topTasks with rows from record, whose stamps count back from noon on 1 April 2026,
// and compare the order through ids. The widget tests put a TaskList in a View, wait for isLoading
// to turn false, and then check both the tasks it holds and the texts it draws. One of them uses
// seeded associations on the real backend, the other a FailingBackend whose answers the test sets,
// in the order the list asks for them.
QJsonObject record(const char *id, const char *status, int minutesAgo) {
    return {{"id", id},
            {"title", "Item"},
            {"amount", 12.5},
            {"status", status},
            {"created_by_name", "Tomas"},
            {"created_at", QDateTime(QDate(2026, 4, 1), QTime(12, 0))
                               .addSecs(-60 * minutesAgo)
                               .toUTC()
                               .toString(Qt::ISODate)}};
}

// Reduces the tasks to their ids, so one comparison checks both the order and the length.
QStringList ids(const QList<FinancialTask> &tasks) {
    QStringList out;
    for (const FinancialTask &t : tasks)
        out << t.id;
    return out;
}

TEST(AdminTaskList, PendingFirstThenNewestAndFour) {
    const QDateTime loadedAt(QDate(2026, 4, 1), QTime(13, 0));
    // Five pending income entries and one pending expense, newer than the approved ones.
    QList<QJsonObject> offline, spent;
    // o0 to o4 are 10, 12, 14, 16 and 18 minutes old.
    for (int i = 0; i < 5; ++i)
        offline << record(QByteArray("o") + QByteArray::number(i), "pending", 10 + 2 * i);
    // At 13 minutes e0 falls between o1 and o2, which shows that both sources are merged by time
    // and not listed one after the other. e1 is the newest of all, yet as an approved record it
    // ranks behind the pending ones and is cut off with o3 and o4.
    spent << record("e0", "pending", 13) << record("e1", "approved", 1);
    EXPECT_EQ(ids(assoc_admin::topTasks(offline, spent, loadedAt)),
              QStringList({"o0", "o1", "e0", "o2"}));

    // Only approved ones: their texts.
    const auto approved = assoc_admin::topTasks(
        {}, {record("a", "approved", 3), record("b", "approved", 1)}, loadedAt);
    ASSERT_EQ(approved.size(), 2);
    // Within the approved group the newer one leads: b is 1 minute old, a is 3.
    EXPECT_EQ(approved[0].id, "b");
    EXPECT_EQ(approved[0].title, "Approved expense");
    EXPECT_EQ(approved[0].priority, "Approved");
    EXPECT_EQ(approved[0].dueLabel, "Completed");

    // A missing stamp sorts as the newest of its group; missing texts fall back.
    QJsonObject bare{{"id", "n"}, {"status", QJsonValue()}};
    const auto withBare = assoc_admin::topTasks({bare, record("p", "pending", 1)}, {}, loadedAt);
    EXPECT_EQ(ids(withBare), QStringList({"n", "p"}));
    EXPECT_EQ(withBare[0].title, "Review offline income");
    EXPECT_EQ(withBare[0].subtitle, "Financial record • submitted by Treasurer • amount 0");
    EXPECT_EQ(withBare[0].priority, "High");
    EXPECT_EQ(withBare[0].dueLabel, "Due: Today");
    // The amount is written as it is, without a currency or padded decimals: 12.5, and 40 rather
    // than 40.00.
    EXPECT_EQ(withBare[1].subtitle, "Item • submitted by Tomas • amount 12.5");
}

// Case and outer spaces are ignored. Empty and unknown texts become pending, so a record with an
// odd status is still offered for review.
TEST(AdminTaskList, StatusTexts) {
    using expenses::FinancialGovernanceStatus;
    using expenses::FinancialGovernanceStatusX;
    EXPECT_EQ(FinancialGovernanceStatusX::fromValue(" Approved "),
              FinancialGovernanceStatus::approved);
    EXPECT_EQ(FinancialGovernanceStatusX::fromValue("queried"), FinancialGovernanceStatus::queried);
    EXPECT_EQ(FinancialGovernanceStatusX::fromValue("rejected"),
              FinancialGovernanceStatus::rejected);
    EXPECT_EQ(FinancialGovernanceStatusX::fromValue("cancelled"),
              FinancialGovernanceStatus::cancelled);
    EXPECT_EQ(FinancialGovernanceStatusX::fromValue(""), FinancialGovernanceStatus::pending);
    EXPECT_EQ(FinancialGovernanceStatusX::fromValue("odd"), FinancialGovernanceStatus::pending);
}

TEST(AdminTaskListOnBackend, ReadsTheAssociationsRecordsAndOpensOne) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const QByteArray a = t.associationId.toUtf8();
    // The rejected expense must be left out: of the three records seeded here, the list is to hold
    // just "Hall".
    adminSql("insert into public.expenses (association_id, title, amount, status, created_by_name) "
             "values ($1::uuid, 'Hall', 40, 'pending', 'Tomas'), ($1::uuid, 'Old', 5, 'rejected', "
             "'Tomas')",
             {a});
    // Pending, so it would be listed if the reads were not limited to the administrator's own
    // association.
    adminSql("insert into public.offline_payments (association_id, title, amount, status) values "
             "($1::uuid, 'Theirs', 9, 'pending')",
             {other.associationId.toUtf8()});
    ShellSession session;
    session.signIn(t.admin);
    auto *list = new assoc_admin::TaskList;
    View view(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isLoading(); }, 8000));
    ASSERT_EQ(list->tasks().size(), 1);
    EXPECT_EQ(list->tasks()[0].subtitle, "Hall • submitted by Tomas • amount 40");
    // Lets the loaded rows be built and laid out before one is looked up and clicked.
    settle();
    QWidget *row = view.visible("taskRow");
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    settle();
    // The cast gives null when any other page is on top, so the next check also proves that the
    // tap opened the details.
    auto *details = qobject_cast<expenses::ExpenseDetailsPage *>(view.navigator->currentPage());
    ASSERT_NE(details, nullptr);
    // The id alone does not tell an expense from an offline payment, as they lie in separate
    // tables, so the type has to reach the page as well.
    EXPECT_EQ(details->recordId(), list->tasks()[0].id);
    EXPECT_EQ(details->recordType(), FinancialGovernanceRecordType::expense);

    // A member reads none of the records: the empty text.
    ShellSession memberSession;
    memberSession.signIn(t.member);
    auto *theirs = new assoc_admin::TaskList;
    View memberView(theirs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !theirs->isLoading(); }, 8000));
    EXPECT_TRUE(theirs->tasks().isEmpty());
    // Rows the member may not read come back as an empty answer and not as an error, so the list
    // is empty without having failed.
    EXPECT_FALSE(theirs->failed());
    settle();
    EXPECT_EQ(memberView.text("tasksEmpty"),
              "Approved finance actions will appear here after review.");
}

TEST(AdminTaskList, AFailedFirstLoadSaysSoAndAFailedReloadKeepsTheRows) {
    {
        // Answers requests with status 400, so the very first load has no rows to fall back on.
        FailingBackend backend(400);
        auto *list = new assoc_admin::TaskList;
        View view(list);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isLoading(); }, 8000));
        settle();
        EXPECT_TRUE(list->failed());
        EXPECT_EQ(view.text("tasksError"), "Unable to load finance tasks right now.");
        // The error takes the place of the empty text; showing both would claim that there are no
        // tasks when nobody knows.
        EXPECT_EQ(view.visible("tasksEmpty"), nullptr);
    }
    FailingBackend backend(400);
    const QByteArray rows =
        R"([{"id":"r1","title":"Hall","amount":40,"status":"pending","created_by_name":"Tomas"}])";
    // Used up in the order of the requests: first the lookup of the association, then the two
    // record reads. Both reads get the same row, hence two tasks from one piece of JSON.
    backend.answer({FaultHttpServer::Action::respond(200, R"([{"association_id":"a1"}])"),
                    FaultHttpServer::Action::respond(200, rows),
                    FaultHttpServer::Action::respond(200, rows)});
    auto *list = new assoc_admin::TaskList;
    View view(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isLoading(); }, 8000));
    ASSERT_EQ(list->tasks().size(), 2); // the offline entry and the expense
    // From here on requests fail again, while the list still holds its two rows.
    backend.failAll(400);
    // Runs the event loop until the reload has ended, so the checks below see its outcome and not
    // the state before it.
    QCoro::waitFor(list->_loadTasks());
    settle();
    // The failure flag is for a list with nothing to show; with rows kept it stays false and no
    // error text is drawn.
    EXPECT_FALSE(list->failed());
    EXPECT_EQ(list->tasks().size(), 2);
    EXPECT_EQ(view.visible("tasksError"), nullptr);
    EXPECT_EQ(list->findChildren<QWidget *>("taskRow").size(), 2);
}

} // namespace
} // namespace kelmar::test
