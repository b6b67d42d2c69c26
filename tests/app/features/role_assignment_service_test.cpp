// The leadership service against the shared backend: one load scored from an association's own
// rows (attendance, ballots through the voters view on an anonymous vote, dues this month against
// all time), a member's own review only, and assignRole's checks in order with what a change
// records. Each test makes its own association and users.
#include "app/core/shell_session_fixture.h"
#include "core/providers/provider_scope.h"
#include "features/financial_reports/models/financial_report_records.h"
#include "features/role_assignment/providers/leadership_providers.h"
#include "features/role_assignment/services/role_assignment_service.h"
#include "support/admin_sql.h"
#include "support/test_meetings.h"
#include "support/test_tenants.h"

#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::role_assignment;
using namespace kelmar::test;

namespace {

QByteArray u8(const QString &s) {
    return s.toUtf8();
}

// Runs one statement through adminSql and hands back its value, which the insert helpers below use
// to pass on a `returning id`. The check is EXPECT because ASSERT needs a function returning void.
// A failed statement therefore marks the test failed and prints the SQL, but the test runs on with
// whatever value came back.
QString sql(const QByteArray &statement, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(statement, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString() << "\n" << statement.constData();
    return r.value();
}

void name(const TestMember &m, const char *first, const char *last) {
    sql("update public.users set first_name = $2, last_name = $3 where id = $1",
        {u8(m.id), first, last});
}

// A dues invoice of member `m`, due `when` (an SQL expression).
void invoice(const TestTenant &t, const TestMember &m, const char *status, const char *when) {
    // The status decides the shape of the statement: "paid" adds paid_at to the column list and a
    // second copy of `when` to the values, and the two must stay in step. For "paid" and "now()"
    // the values end in `$3, now(), now()`, otherwise in `$3, now()`. `when` is spliced in as text
    // because a bound parameter would arrive as a plain value and not be evaluated, so pass only
    // literals written in the test.
    sql("insert into public.member_invoices (association_id, member_id, title, invoice_kind, "
        "amount, status, due_date" +
            QByteArray(QByteArray(status) == "paid" ? ", paid_at" : "") +
            ") values ($1, $2, 'Dues', 'dues', 10, $3, " + when +
            (QByteArray(status) == "paid" ? QByteArray(", ") + when : QByteArray()) +
            ") returning id",
        {u8(t.associationId), u8(m.id), status});
}

// Opens a formal vote for all members and returns its id. The window runs from yesterday to
// tomorrow, so the vote is under way whenever the test runs. The flag travels as text and is cast
// to boolean in the statement.
QString vote(const TestTenant &t, bool anonymous) {
    return sql("insert into public.votes (association_id, title, type, status, audience, "
               "result_visibility, is_anonymous, start_at, end_at, timezone) values ($1, "
               "'Motion', 'formalVote', 'active', 'allMembers', 'visibleAfterClose', $2::boolean, "
               "now() - interval '1 day', now() + interval '1 day', 'UTC') returning id",
               {u8(t.associationId), anonymous ? "true" : "false"});
}

// Records only that the voter responded, with no choice stored. That is enough for participation,
// which is what the tests score.
void ballot(const TestTenant &t, const QString &voteId, const TestMember &voter) {
    sql("insert into public.vote_ballots (association_id, vote_id, voter_user_id, responded_at) "
        "values ($1, $2, $3, now()) returning id",
        {u8(t.associationId), u8(voteId), u8(voter.id)});
}

// The result points into `d.members`, so `d` must outlive it and stay unchanged; don't pass a
// temporary. An id that is not in the list gives nullptr.
const LeadershipMemberRecord *find(const LeadershipDashboardData &d, const QString &id) {
    for (const LeadershipMemberRecord &m : d.members)
        if (m.id == id)
            return &m;
    return nullptr;
}

// Awaits the task and turns its outcome into text that can be compared: empty when it succeeds,
// the bare message when the service refuses. Any other standard exception gets an "other: "
// prefix, so an unrelated failure cannot be mistaken for an expected refusal.
QString refusal(QCoro::Task<> task) {
    try {
        // A QCoro task can only be moved, not copied.
        await(std::move(task));
    } catch (const RoleAssignmentException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return {};
}

class RoleAssignmentServiceTest : public ::testing::Test {
protected:
    // Declared before the service, which keeps a pointer to this session's client. Members are
    // built in order and destroyed in reverse, so the client exists for the service's whole life.
    ShellSession session;
    RoleAssignmentService service{&session.client()};
};

} // namespace

TEST_F(RoleAssignmentServiceTest, OneLoadScoresTheAssociationsOwnRows) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    name(t.member, "Ada", "Lovelace");
    // attendance: present and absent, both going
    for (const char *status : {"present", "absent"}) {
        const QString meeting = createMeeting(t.associationId, "completed", "-3 days");
        // The invitation returns the participant id that markAttendance needs, so it has to come
        // first.
        const QString p = inviteToMeeting(t.associationId, meeting, t.member.id, "going");
        markAttendance(t.associationId, meeting, p, status);
    }
    // one anonymous vote: the administrator sees who voted, not what
    const QString anonymous = vote(t, true);
    ballot(t, anonymous, t.member);
    // dues: the member has two this month, one paid, over an all-paid year; the treasurer none
    // this month and four paid of five before
    invoice(t, t.member, "paid", "now()");
    invoice(t, t.member, "unpaid", "now()");
    for (int i = 0; i < 4; ++i)
        invoice(t, t.member, "paid", "now() - interval '3 months'");
    for (int i = 0; i < 4; ++i)
        invoice(t, t.treasurer, "paid", "now() - interval '4 months'");
    invoice(t, t.treasurer, "overdue", "now() - interval '4 months'");
    // A fifth member with no invoices and no ballots. They are still counted in the total and
    // still get a record, with dues at 0.
    const TestMember gone = addMember(t.associationId, "member", false);

    session.signIn(t.admin);
    const LeadershipDashboardData d = await(service.fetchDashboard());
    // The four users createTenant provides, plus the one added above. Nobody from the other
    // association is counted.
    EXPECT_EQ(d.totalMembers, 5);
    const LeadershipMemberRecord *ada = find(d, t.member.id);
    ASSERT_NE(ada, nullptr);
    EXPECT_EQ(ada->fullName, "Ada Lovelace");
    // One meeting attended out of two would be 0.5 as a plain ratio, so 0.6 shows that the score
    // is not simply present over invited.
    EXPECT_NEAR(ada->metrics.attendanceRate, 0.6, 1e-9);
    EXPECT_DOUBLE_EQ(ada->metrics.punctualityRate, 1);
    EXPECT_DOUBLE_EQ(ada->metrics.votingParticipation, 1);
    // One of this month's two invoices is paid, so 0.5. Over all time it would be five of six,
    // about 0.83, so this month's figure takes precedence.
    EXPECT_DOUBLE_EQ(ada->metrics.duesCompliance, 0.5);
    // With nothing due this month the all-time figure is used: four paid of five gives 0.8.
    EXPECT_DOUBLE_EQ(find(d, t.treasurer.id)->metrics.duesCompliance, 0.8);
    EXPECT_DOUBLE_EQ(find(d, gone.id)->metrics.duesCompliance, 0);
    EXPECT_DOUBLE_EQ(find(d, t.secretary.id)->metrics.votingParticipation, 0);
    // administrator, treasurer and secretary are held
    EXPECT_EQ(d.vacantRoles.size(), 6);
    // A member of another association yields an empty optional, not an exception.
    EXPECT_FALSE(await(service.fetchMember(other.member.id)).has_value());

    // a failing dues report leaves every member at 0
    RoleAssignmentService failing(
        &session.client(),
        [](QList<financial_reports::FinancialReportFilters>)
            -> QCoro::Task<QList<financial_reports::DuesComplianceReport>> {
            // The lambda has no co_await or co_return, so it is an ordinary function and throws
            // while being called, before any task exists. The service has to cover the call itself
            // as well as the await.
            throw std::runtime_error("reports are down");
        });
    const LeadershipDashboardData f = await(failing.fetchDashboard());
    for (const LeadershipMemberRecord &m : f.members)
        EXPECT_DOUBLE_EQ(m.metrics.duesCompliance, 0) << m.fullName.toStdString();
}

// The secretary belongs to the same association, so what hides their review here is the caller's
// role and not the association boundary. The refusals are quiet: an empty optional for the review
// and an empty list for the history. The member's own ballot still counts although the vote is
// anonymous.
TEST_F(RoleAssignmentServiceTest, AMemberReadsOnlyTheirOwnReviewWithTheirOwnBallots) {
    const TestTenant t = createTenant();
    const QString anonymous = vote(t, true);
    ballot(t, anonymous, t.member);
    session.signIn(t.member);
    const std::optional<LeadershipMemberRecord> own = await(service.fetchMember(t.member.id));
    ASSERT_TRUE(own.has_value());
    EXPECT_DOUBLE_EQ(own->metrics.votingParticipation, 1);
    EXPECT_FALSE(await(service.fetchMember(t.secretary.id)).has_value());
    EXPECT_TRUE(await(service.fetchRoleHistoryForMember(t.secretary.id)).isEmpty());
    EXPECT_EQ(await(service.fetchCurrentRoleSlug()), "member");
}

// The slug comes back exactly as stored, with its leading space, capitals and inner space.
// Anything that compares it with a known role has to normalise it first.
TEST_F(RoleAssignmentServiceTest, TheViewersRoleAsStored) {
    const TestTenant t = createTenant();
    sql("update public.users set role_slug = ' Association Administrator' where id = $1",
        {u8(t.secretary.id)});
    session.signIn(t.secretary);
    EXPECT_EQ(await(service.fetchCurrentRoleSlug()), " Association Administrator");
}

// Each case gets past the checks before it and is stopped by the next: caller's role, member's
// association, expected role, same role, last administrator. A change in the order of the checks
// can therefore change which message is returned.
TEST_F(RoleAssignmentServiceTest, AssignRoleChecksInOrder) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    name(t.member, "Ada", "Lovelace");
    name(t.admin, "Grace", "Hopper");
    const LeadershipSuitability fit;
    // `expected` is the role the caller believes the member holds. The third case passes treasurer
    // for someone who is a member, as a stale screen would, and is told to refresh. The last two
    // cases both act on the sole administrator: keeping the role gives the "already holds"
    // message, and only giving it up gives the warning about losing access.
    struct Case {
        const TestMember *caller;
        LeadershipRole expected;
        QString member;
        LeadershipRole next;
        QString message;
    } const cases[] = {
        {&t.treasurer, LeadershipRole::member, t.member.id, LeadershipRole::secretary,
         "Only an association administrator can assign roles."},
        {&t.admin, LeadershipRole::member, other.member.id, LeadershipRole::secretary,
         "Member not found."},
        {&t.admin, LeadershipRole::treasurer, t.member.id, LeadershipRole::secretary,
         "This member’s role has changed. Refresh and try again."},
        {&t.admin, LeadershipRole::member, t.member.id, LeadershipRole::member,
         "Ada Lovelace already holds the Member role. Please choose a different role."},
        {&t.admin, LeadershipRole::assocAdmin, t.admin.id, LeadershipRole::assocAdmin,
         "Grace Hopper already holds the Association Administrator role. Please choose a "
         "different role."},
        {&t.admin, LeadershipRole::assocAdmin, t.admin.id, LeadershipRole::member,
         "You are currently the only active association administrator. Appoint another member "
         "as Association Administrator before changing your own role so the association does "
         "not lose platform management access."},
    };
    for (const Case &c : cases) {
        // The service takes the caller from the session, not from an argument, so every case signs
        // in its own.
        session.signIn(*c.caller);
        EXPECT_EQ(refusal(service.assignRole(c.expected, c.member, c.next, fit,
                                             LeadershipAssignmentSource::manual))
                      .toStdString(),
                  c.message.toStdString());
    }
    // Six refusals must leave no history row, and the administrator's slug must be unchanged after
    // the last one.
    EXPECT_EQ(adminSql("select count(*) from public.role_assignment_history where "
                       "association_id = $1",
                       {u8(t.associationId)})
                  .value(),
              "0");
    EXPECT_EQ(
        adminSql("select role_slug from public.users where id = $1", {u8(t.admin.id)}).value(),
        "assoc_admin");
}

TEST_F(RoleAssignmentServiceTest, AnAssignmentRecordsTheSlugHistoryActivityAndNotice) {
    const TestTenant t = createTenant();
    name(t.member, "Ada", "Lovelace");
    name(t.treasurer, "Tom", "Byers");
    session.signIn(t.admin);
    LeadershipSuitability fit;
    // The score comes back as recommendation_score in both history rows below, including the
    // vote-based one.
    fit.score = 81.25;
    fit.confidence = 66;
    // The association already has a secretary, and the assignment still goes through: a held role
    // does not block a second holder.
    await(service.assignRole(LeadershipRole::member, t.member.id, LeadershipRole::secretary, fit,
                             LeadershipAssignmentSource::recommendation));
    await(service.assignRole(LeadershipRole::treasurer, t.treasurer.id, LeadershipRole::president,
                             fit, LeadershipAssignmentSource::voteBased));
    EXPECT_EQ(
        adminSql("select role_slug from public.users where id = $1", {u8(t.member.id)}).value(),
        "secretary");
    // History stores slugs, and the wording depends on the old role: someone who was a plain
    // member "has been appointed", while someone who held an office "moved from" it. concat_ws
    // skips nulls, so a column left null would shorten the row and fail the comparison.
    EXPECT_EQ(adminSql("select string_agg(concat_ws('|', old_role, new_role, assignment_source, "
                       "summary, recommendation_score), ';' order by changed_at) from "
                       "public.role_assignment_history where association_id = $1",
                       {u8(t.associationId)})
                  .value()
                  .toStdString(),
              "member|secretary|recommendation|Ada Lovelace has been appointed Secretary.|81.25;"
              "treasurer|president|voteBased|Tom Byers moved from Treasurer to President.|81.25");
    // The activity log stores display names such as "Member" where the history stores slugs, and
    // it words a move between offices differently: "has changed role from".
    EXPECT_EQ(adminSql("select string_agg(concat_ws('|', description, metadata->>'module', "
                       "metadata->>'old_role', metadata->>'new_role', severity), ';' order by "
                       "created_at) from public.activity_logs where association_id = $1 and "
                       "entity_type = 'member'",
                       {u8(t.associationId)})
                  .value()
                  .toStdString(),
              "Ada Lovelace has been appointed Secretary.|role_assignment|Member|Secretary|success;"
              "Tom Byers has changed role from Treasurer to President.|role_assignment|Treasurer|"
              "President|success");
    // The notice goes to the person whose role changed, not to the administrator. Leaving the
    // plain member role gives role_assigned, and moving from another office gives role_changed.
    // The expected text is built from the ids because they are new on each run.
    EXPECT_EQ(adminSql("select string_agg(concat_ws('|', user_id, type, title, action_url, "
                       "data->>'source'), ';' order by created_at) from public.notifications "
                       "where association_id = $1",
                       {u8(t.associationId)})
                  .value()
                  .toStdString(),
              (t.member.id + "|role_assigned|You have a new leadership role|/leadership/" +
               t.member.id + "|recommendation;" + t.treasurer.id +
               "|role_changed|Your role has changed|/leadership/" + t.treasurer.id + "|voteBased")
                  .toStdString());
    // the history comes back with the load, newest first
    const QList<LeadershipHistoryEntry> history =
        await(service.fetchRoleHistoryForMember(t.member.id));
    // ASSERT, because the next lines index the first entry.
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].newRole, LeadershipRole::secretary);
    EXPECT_EQ(history[0].source, LeadershipAssignmentSource::recommendation);
}

// Needs no session or backend, since the conversion is a static function over one JSON row. The
// roles arrive as display names and the source as "Manual" with a capital, and both must still map
// to their enum values.
TEST(RoleAssignmentHistory, ActivityEntriesReadBackAsHistory) {
    const QJsonObject row =
        QJsonDocument::fromJson(
            R"({"entity_id":"m1","user_name":"Grace","description":"Appointed.",)"
            R"("created_at":"2026-03-01T10:00:00","metadata":{"module":"role_assignment",)"
            R"("old_role":"Member","new_role":"Treasurer","assignment_source":"Manual"}})")
            .object();
    const LeadershipHistoryEntry e = RoleAssignmentService::_historyFromActivityRow(row);
    EXPECT_EQ(e.memberId, "m1");
    EXPECT_EQ(e.oldRole, LeadershipRole::member);
    EXPECT_EQ(e.newRole, LeadershipRole::treasurer);
    EXPECT_EQ(e.source, LeadershipAssignmentSource::manual);
    EXPECT_EQ(e.changedByName, "Grace");
    const LeadershipHistoryEntry bare = RoleAssignmentService::_historyFromActivityRow({});
    EXPECT_EQ(bare.changedByName, "System");
    EXPECT_EQ(bare.summary, "Role change recorded.");
}

TEST_F(RoleAssignmentServiceTest, WhatAUserLoadedEndsWithTheirSession) {
    const TestTenant t = createTenant();
    // The root scope is started before anything is read, and the reference below is taken from it
    // afterwards.
    core::ProviderScope::startRoot();
    session.signIn(t.admin);
    auto &scope = core::ProviderScope::root();
    const LeadershipDashboardData loaded = await(leadershipDashboardProvider.future(scope));
    EXPECT_EQ(loaded.totalMembers, 4);
    EXPECT_EQ(await(leadershipViewerRoleProvider.future(scope)), "assoc_admin");
    await(session.client().auth().signOut());
    // The dashboard provider settles some time after signOut has returned, so the test polls for
    // up to five seconds while the event loop runs. Waiting for `!isLoading()` as well means that
    // an empty value seen in the middle of a reload does not end the wait.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto &state = scope.read(leadershipDashboardProvider);
            return state.valueOrNull() && state.valueOrNull()->members.isEmpty() &&
                   !state.isLoading();
        },
        5000));
    // With nobody signed in the role falls back to "member", so the administrator's slug does not
    // outlast the session.
    EXPECT_EQ(await(leadershipViewerRoleProvider.future(scope)), "member");
    // The root is reached statically and so is shared beyond this test. It is started again last,
    // after the final use of `scope`.
    core::ProviderScope::startRoot({});
}
