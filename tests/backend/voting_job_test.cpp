// The server's status advance of votes at an explicit "now" years ahead: racing passes, windows
// that passed whole, the counted results and who is told.
#include "voting_fixture.h"

#include "db/pg_pool.h"
#include "functions/job_steps.h"
#include "jobs/periodic_job.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace kelmar::backend;
using namespace kelmar::test;
using namespace kelmar::test::voting;

namespace {

// Advances the due votes of one association only: tests run side by side on one backend, and
// a pass at a later "now" would reach the other tests' votes.
QString advance(const QString &associationId, const QString &now) {
    // One statement picks the due votes and advances them, both judged at the same $2. The count
    // comes back as text, so "0" says that nothing of this association was due.
    return adminSql("select count(kelmar.advance_vote_status(d, $2::timestamptz)) "
                    "from kelmar.due_votes($2::timestamptz) d "
                    "join public.votes v on v.id = d where v.association_id = $1",
                    {associationId.toUtf8(), now.toUtf8()})
        .value();
}

// Folds a vote's audit trail into one string, oldest entry first, as action:actor:user id with '-'
// for a missing id. An automatic start reads "auto_started:System:-"; a vote without entries gives
// "" because coalesce replaces the null of string_agg.
std::string audits(const QString &voteId) {
    const SqlResult r =
        adminSql("select coalesce(string_agg(action || ':' || actor_name || ':' || "
                 "coalesce(actor_user_id::text, '-'), ',' order by created_at), '') "
                 "from public.vote_audit_logs where vote_id = $1",
                 {voteId.toUtf8()});
    // A failed query returns its error text, so that it cannot pass for an empty trail in a
    // comparison.
    return r.ok ? r.value().toStdString() : r.error.toStdString();
}

// Recipients of one notice type for a vote, sorted.
QStringList notified(const QString &voteId, const QString &type) {
    // Duplicates are kept on purpose of the count: a member told twice appears twice and makes the
    // size wrong.
    const SqlResult r = adminSql("select user_id from public.notifications "
                                 "where data->>'vote_id' = $1 and type = $2 order by user_id",
                                 {voteId.toUtf8(), type.toUtf8()});
    QStringList ids;
    for (const QStringList &row : r.rows)
        ids << row[0];
    return ids;
}

// The job's own step, with its list narrowed to one vote and its "now" fixed.
PeriodicStep stepFor(const QString &voteId, const QString &now) {
    PeriodicStep step;
    step.name = "vote_status";
    step.intervalMs = 0;
    // The two-argument arg() fills both markers in one go. The instant is written into the text
    // here and in the advancing statement, so listing and advancing judge by the same "now".
    step.listSql = QStringLiteral("select id from kelmar.due_votes('%1'::timestamptz) id "
                                  "where id = '%2'")
                       .arg(now, voteId)
                       .toUtf8();
    // Only $1, the vote's id, remains a parameter; the instant is already part of the text.
    step.sql = QStringLiteral("select kelmar.advance_vote_status($1::uuid, '%1'::timestamptz)")
                   .arg(now)
                   .toUtf8();
    return step;
}

// Everything else keeps its default, so the vote is open to all members and every active user of
// the tenant counts as its audience.
VoteSetup scheduled(const QString &start, const QString &end) {
    VoteSetup setup;
    setup.status = "scheduled";
    setup.startAt = start;
    setup.endAt = end;
    return setup;
}

} // namespace

TEST(VotingJob, TheStepIsRegisteredEveryFiveSeconds) {
    // The pool is never opened: the test looks at the registered steps and runs none.
    PgPool pool;
    PeriodicJob job(pool);
    registerJobSteps(job);
    // Without this flag a missing step would go unnoticed, as the loop would then check nothing.
    bool found = false;
    for (const PeriodicStep &s : job.steps())
        if (s.name == "vote_status") {
            found = true;
            EXPECT_EQ(s.intervalMs, 5000);
        }
    EXPECT_TRUE(found);
}

TEST(VotingJob, RacingPassesOpenAVoteOnceAndAnnounceItOnce) {
    TestTenant t = createTenant();
    const QString voteId =
        createVote(t.associationId, scheduled("2093-03-01T09:00:00Z", "2093-03-05T09:00:00Z"));
    // One second after the start and days before the end, so the vote is due to open but not to
    // close.
    const QString now = "2093-03-01T09:00:01Z";

    PgPool pool;
    ASSERT_EQ(pool.open(adminConninfo(), 4), QString());
    PeriodicJob first(pool), second(pool);
    first.addStep(stepFor(voteId, now));
    second.addStep(stepFor(voteId, now));
    // Both passes are started before either is waited for. Waiting for the first before starting
    // the second would run them one after the other, with no race to test.
    auto a = first.runPass("vote_status");
    auto b = second.runPass("vote_status");
    const PeriodicPassResult ra = QCoro::waitFor(std::move(a));
    const PeriodicPassResult rb = QCoro::waitFor(std::move(b));
    // The pass that loses the race must end without a failure too.
    EXPECT_EQ(ra.failed + rb.failed, 0);

    // A second opening would append another entry after a comma, so this equality also proves that
    // it happened once.
    EXPECT_EQ(audits(voteId), "auto_started:System:-");
    EXPECT_EQ(notified(voteId, "vote_live").size(), 4) << "the four active users, once each";
    // The publishing time must be the "now" handed to the step, not the clock of the database.
    const SqlResult row =
        adminSql("select status, published_at = $2::timestamptz, closed_at is null "
                 "from public.votes where id = $1",
                 {voteId.toUtf8(), now.toUtf8()});
    EXPECT_EQ(row.rows.value(0), QStringList({"active", "t", "t"}));
    const SqlResult activity =
        adminSql("select action, icon_type, user_name, coalesce(user_id::text, '-') "
                 "from public.activity_logs where entity_id = $1",
                 {voteId.toUtf8()});
    EXPECT_EQ(activity.rows, QList<QStringList>({{"schedule", "election_start", "System", "-"}}));
    // Four such notices exist, one per recipient; one of them is enough to check the wording and
    // the link.
    const SqlResult notice =
        adminSql("select title, message, action_url, action_type from public.notifications "
                 "where data->>'vote_id' = $1 limit 1",
                 {voteId.toUtf8()});
    EXPECT_EQ(notice.rows.value(0), QStringList({"Budget motion",
                                                 "Budget motion is now open for "
                                                 "voting.",
                                                 "/voting/" + voteId, "vote_details"}));
}

TEST(VotingJob, APassedWindowClosesWithoutOpeningAndOthersStayAsTheyAre) {
    TestTenant t = createTenant();
    // The same setup is changed and reused for all four votes, so each inherits what was set
    // before it. Only the last gets a later end.
    VoteSetup setup = scheduled("2094-01-01T00:00:00Z", "2094-01-02T00:00:00Z");
    const QString lapsed = createVote(t.associationId, setup);
    setup.status = "draft";
    const QString draft = createVote(t.associationId, setup);
    setup.status = "cancelled";
    const QString cancelled = createVote(t.associationId, setup);
    setup.status = "active";
    setup.endAt = "2094-06-01T00:00:00Z";
    const QString running = createVote(t.associationId, setup);

    // The first of February lies after the end of the first three votes, but inside the window of
    // the running one, which lasts until June. The draft and the cancelled vote are past their end
    // as well and must be left alone because of their status.
    advance(t.associationId, "2094-02-01T00:00:00Z");
    EXPECT_EQ(audits(lapsed), "auto_closed:System:-");
    // The vote goes straight from scheduled to closed: announcing it as open would invite members
    // to a vote that is already over.
    EXPECT_EQ(notified(lapsed, "vote_live").size(), 0);
    EXPECT_EQ(notified(lapsed, "vote_closed").size(), 4);
    for (const QString &id : {draft, cancelled, running})
        EXPECT_EQ(audits(id), "");
    // array_position orders the statuses as the ids were passed. Without it the order of the
    // joined text would be up to the database.
    const SqlResult statuses =
        adminSql("select string_agg(status, ',' order by array_position($1::uuid[], id)) "
                 "from public.votes where id = any ($1::uuid[])",
                 {sqlArray({lapsed, draft, cancelled, running}).toUtf8()});
    // Adding the error text makes a failed query show its reason in the mismatch.
    EXPECT_EQ(statuses.value().toStdString() + statuses.error.toStdString(),
              "closed,draft,cancelled,active");
    EXPECT_EQ(advance(t.associationId, "2094-02-01T00:00:00Z"), "0")
        << "a second pass finds nothing";
}

TEST(VotingJob, ClosingCountsTheBallots) {
    TestTenant t = createTenant();
    QList<TestMember> voters;
    for (int i = 0; i < 12; ++i)
        voters << addMember(t.associationId);
    // The default status is active, so the pass has only the closing and the count to do.
    VoteSetup setup;
    setup.type = "leadershipElection";
    setup.endAt = "2095-01-02T00:00:00Z";
    const QString election = createVote(t.associationId, setup);
    const QStringList c = addCandidates(t.associationId, election, {"Ada", "Ben", "Cy"});
    for (int i = 0; i < 12; ++i) {
        // Voters 0 to 4 pick Ada, 5 to 9 Ben, 10 and 11 Cy, which gives 5, 5 and 2 of 12 ballots.
        const QString pick = c[i < 5 ? 0 : i < 10 ? 1 : 2];
        // One ballot names Cy both as selected and in its ranking: one vote.
        addBallot(t.associationId, election, voters[i].id, {}, {pick},
                  i == 11 ? QStringList{pick} : QStringList{});
    }
    // Two more votes with the same end: one with options but no ballots, one without any choices.
    setup.type = "formalVote";
    const QString empty = createVote(t.associationId, setup);
    addOptions(t.associationId, empty, {"Yes", "No"});
    const QString bare = createVote(t.associationId, setup);

    advance(t.associationId, "2095-01-03T00:00:00Z");
    // The percentage is a share of one: 5 / 12 rounds to 0.4167 and 2 / 12 to 0.1667. Sorting by
    // label after the count fixes the order of the tied Ada and Ben.
    const SqlResult rows = adminSql(
        "select label, vote_count, round(percentage, 4), rank_index, is_winner, result_type "
        "from public.vote_results where vote_id = $1 order by vote_count desc, label",
        {election.toUtf8()});
    ASSERT_EQ(rows.rows.size(), 3);
    EXPECT_EQ(rows.rows[0].mid(0, 3), QStringList({"Ada", "5", "0.4167"}));
    EXPECT_EQ(rows.rows[1].mid(0, 3), QStringList({"Ben", "5", "0.4167"}));
    // A tie shares the win but not the rank: the leaders get 1 and 2, so Cy comes third.
    EXPECT_EQ(QStringList({rows.rows[0][3], rows.rows[1][3]}), QStringList({"1", "2"}));
    EXPECT_EQ(rows.rows[0][4] + rows.rows[1][4], "tt") << "tied leaders both win";
    EXPECT_EQ(rows.rows[2], QStringList({"Cy", "2", "0.1667", "3", "f", "candidate"}));

    // Without ballots each option still gets a row, with a share of 0, and being level at zero
    // makes nobody a winner.
    EXPECT_EQ(adminSql("select count(*), sum(vote_count), bool_or(is_winner), max(percentage) "
                       "from public.vote_results where vote_id = $1",
                       {empty.toUtf8()})
                  .rows.value(0),
              QStringList({"2", "0", "f", "0"}));
    EXPECT_EQ(
        adminSql("select count(*) from public.vote_results where vote_id = $1", {bare.toUtf8()})
            .value(),
        "0");
}

TEST(VotingJob, NoticesReachOnlyTheEligible) {
    TestTenant t = createTenant();
    // The false sets this member apart from those added with the defaults. Picked for the vote all
    // the same, it must get no notice.
    const TestMember gone = addMember(t.associationId, "member", false);
    VoteSetup setup = scheduled("2096-01-01T00:00:00Z", "2096-02-01T00:00:00Z");
    setup.audience = "selectedMembers";
    setup.selected = {t.member.id, gone.id};
    const QString picked = createVote(t.associationId, setup);
    setup.audience = "executivesOnly";
    setup.selected = {};
    const QString executives = createVote(t.associationId, setup);
    // The slug changes after the vote was created and before the pass, so the expectation holds
    // only if roles are read when the notices go out.
    adminSql("update public.users set role_slug = 'Treasurer' where id = $1",
             {t.treasurer.id.toUtf8()});

    // The pass runs at exactly the start time, which already counts as open.
    advance(t.associationId, "2096-01-01T00:00:00Z");
    EXPECT_EQ(notified(picked, "vote_live"), QStringList({t.member.id}));
    QStringList execs{t.admin.id, t.secretary.id};
    // The ids come in no known order, while notified() returns them sorted.
    execs.sort();
    EXPECT_EQ(notified(executives, "vote_live"), execs)
        << "a capitalised role slug is not an executive";
}

TEST(VotingJob, ThePassAtTheRealTimeLeavesFutureVotesAlone) {
    TestTenant t = createTenant();
    VoteSetup setup;
    setup.status = "scheduled";
    const QString future = createVote(t.associationId, setup);
    // This only asks which votes are due at the real time and advances none. The default window
    // starts in 2090.
    EXPECT_EQ(
        adminSql("select count(*) from kelmar.due_votes(now()) d where d = $1", {future.toUtf8()})
            .value(),
        "0");
    // The empty trail shows that the shared backend's own job has not touched the vote either.
    EXPECT_EQ(audits(future), "");
}
