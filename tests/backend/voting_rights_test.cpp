// Who reads and writes votes, their child rows, ballots, voters, results and audit entries,
// across two associations and the roles, named and anonymous votes, results visible and hidden.
#include "realtime_fixture.h"
#include "voting_fixture.h"

#include "support/test_tenants.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kelmar::test;
using namespace kelmar::test::voting;

namespace {

struct Viewer {
    const char *name;
    TestMember who;
};

// Four active hand-picked votes (named or anonymous, results immediately or after close), each
// with two options and ballots of `member` (first option) and `treasurer` (second), plus a
// draft. `outsider` is an active member who was not picked.
struct Ballots {
    // Members are initialised in the order they are declared, so this tenant must stay above the
    // outsider, who is added to its association.
    TestTenant a = createTenant();
    TestTenant b = createTenant();
    TestMember outsider = addMember(a.associationId);
    TestMember staff = createStaff();
    struct Vote {
        QString id;
        bool anonymous;
        bool visible;
    };
    // The order is fixed by the loops of the constructor: 0 named and visible, 1 named and hidden,
    // 2 anonymous and visible, 3 anonymous and hidden. The expected lists and the direct use of
    // index 3 depend on it.
    QList<Vote> votes;
    QString draft;

    Ballots() {
        for (bool anonymous : {false, true})
            for (bool visible : {true, false}) {
                VoteSetup setup;
                setup.audience = "selectedMembers";
                setup.selected = {a.member.id, a.treasurer.id};
                setup.anonymous = anonymous;
                setup.resultVisibility = visible ? "visibleImmediately" : "visibleAfterClose";
                const QString id = createVote(a.associationId, setup);
                const QStringList options = addOptions(a.associationId, id, {"Yes", "No"});
                addBallot(a.associationId, id, a.member.id, {options[0]});
                addBallot(a.associationId, id, a.treasurer.id, {options[1]});
                // Results are written by hand because these votes are still active. The hidden
                // votes therefore have stored results too, and a reader who gets none is being
                // refused them rather than finding none.
                EXPECT_TRUE(adminSql("select kelmar.write_vote_results($1)", {id.toUtf8()}).ok);
                votes.append({id, anonymous, visible});
            }
        // The draft keeps the default audience of all members, so when a member cannot read it,
        // the reason is its status and not a missing invitation.
        VoteSetup setup;
        setup.status = "draft";
        draft = createVote(a.associationId, setup);
        addOptions(a.associationId, draft, {"Yes"});
    }
};

// One viewer's reading of one vote, as a line: rows of votes, options, eligibility rules,
// ballots (all / other voters named / other selections shown / other times shown), voters,
// results, audit entries.
QString reading(const TestMember &viewer, const QString &voteId) {
    // All counts go through REST with the viewer's own token. A refused read yields an empty
    // array, so it counts as 0 just like rows that are filtered out.
    const QString eq = "vote_id=eq." + voteId;
    const QJsonArray ballots = readAs(viewer.token, "vote_responses?select=*&" + eq);
    int named = 0, selections = 0, times = 0;
    for (const QJsonValue &v : ballots) {
        const QJsonObject row = v.toObject();
        // The viewer's own ballot comes unmasked and would blur the counts of what is shown of
        // others. On an anonymous vote the other rows carry a null voter, never match here and are
        // counted.
        if (row["voter_user_id"].toString() == viewer.id)
            continue;
        // A row counts once, whether it gives away the voter, the ballot id or both. A column
        // missing from the reply would count as shown, since an undefined JSON value is not null;
        // masking has to deliver explicit nulls.
        named += !row["voter_user_id"].isNull() || !row["id"].isNull();
        selections += !row["selected_option_ids"].toArray().isEmpty();
        times += !row["responded_at"].isNull() || !row["created_at"].isNull();
    }
    // Each arg() fills the lowest marker left, so the calls must stay in the order of the numbers.
    // A manager's reading of a named vote contains "ballots 2/2/2/2": two rows, both with voter,
    // selection and time.
    return QStringLiteral("vote %1 options %2 rules %3 ballots %4/%5/%6/%7 voters %8 results %9")
        .arg(readAs(viewer.token, "votes?select=id&id=eq." + voteId).size())
        .arg(readAs(viewer.token, "vote_options?select=id&" + eq).size())
        .arg(readAs(viewer.token, "vote_eligibility_rules?select=id&" + eq).size())
        .arg(ballots.size())
        .arg(named)
        .arg(selections)
        .arg(times)
        .arg(readAs(viewer.token, "vote_voters?select=voter_user_id&" + eq).size())
        .arg(readAs(viewer.token, "vote_results?select=id&" + eq).size());
}

} // namespace

TEST(VotingRights, ReadsByRoleAssociationSecrecyAndResultVisibility) {
    Ballots f;
    // The markers stand for the ballots that name their voter and those that show their times.
    // Managers see both selections in every case, so that figure is fixed.
    const QString manager = "vote 1 options 2 rules 3 ballots 2/%1/2/%2 voters 2 results 2";
    const QString nothing = "vote 0 options 0 rules 0 ballots 0/0/0/0 voters 0 results 0";
    struct Case {
        const char *who;
        TestMember viewer;
        // expected per vote: named+visible, named+hidden, anonymous+visible, anonymous+hidden
        QStringList expected;
    };
    // For named votes this gives "ballots 2/2/2/2", for anonymous ones "ballots 2/0/2/0": managers
    // may see what was chosen, but neither by whom nor when. The voters figure stays 2, so they
    // still learn who took part.
    const QString managerNamed = manager.arg(2).arg(2), managerAnon = manager.arg(0).arg(0);
    // The eligible voter has one ballot of their own and sees one other, the treasurer's, so each
    // masked figure is 0 or 1. Hidden results take away the other's selection (2/1/0/1), anonymity
    // the voter and the times (2/0/1/0), and both together everything but the row itself
    // (2/0/0/0).
    const QList<Case> cases = {
        {"administrator", f.a.admin, {managerNamed, managerNamed, managerAnon, managerAnon}},
        {"secretary", f.a.secretary, {managerNamed, managerNamed, managerAnon, managerAnon}},
        {"staff", f.staff, {managerNamed, managerNamed, managerAnon, managerAnon}},
        {"eligible voter",
         f.a.member,
         {"vote 1 options 2 rules 3 ballots 2/1/1/1 voters 0 results 2",
          "vote 1 options 2 rules 3 ballots 2/1/0/1 voters 0 results 0",
          "vote 1 options 2 rules 3 ballots 2/0/1/0 voters 0 results 2",
          "vote 1 options 2 rules 3 ballots 2/0/0/0 voters 0 results 0"}},
        {"ineligible member", f.outsider, {nothing, nothing, nothing, nothing}},
        {"other association's administrator", f.b.admin, {nothing, nothing, nothing, nothing}},
    };
    for (const Case &c : cases)
        for (int i = 0; i < f.votes.size(); ++i)
            EXPECT_EQ(reading(c.viewer, f.votes[i].id), c.expected[i])
                << c.who << ", vote " << i << (f.votes[i].anonymous ? " anonymous" : " named")
                << (f.votes[i].visible ? " visible" : " hidden");

    // Drafts: managers only.
    EXPECT_EQ(readAs(f.a.secretary.token, "votes?select=id&id=eq." + f.draft).size(), 1);
    // The options are asked for instead of the vote, which shows that child rows are withheld
    // along with their draft.
    for (const TestMember &m : {f.a.member, f.a.treasurer, f.outsider, f.b.admin})
        EXPECT_EQ(readAs(m.token, "vote_options?select=id&vote_id=eq." + f.draft).size(), 0);

    // The own ballot comes whole, on an anonymous vote too; anonymous callers read nothing.
    const QJsonArray own =
        readAs(f.a.member.token, "vote_responses?select=*&voter_user_id=eq." + f.a.member.id +
                                     "&vote_id=eq." + f.votes[3].id);
    // The row is indexed right below, so the test has to stop here if it did not come. The vote
    // read is the anonymous one with hidden results, where the most is masked for others.
    ASSERT_EQ(own.size(), 1);
    EXPECT_FALSE(own[0].toObject()["id"].isNull());
    EXPECT_EQ(own[0].toObject()["selected_option_ids"].toArray().size(), 1);
    EXPECT_FALSE(own[0].toObject()["responded_at"].isNull());
    int status = 0;
    readAs({}, "votes?select=id", &status);
    EXPECT_NE(status, 200);
    readAs(f.a.admin.token, "vote_ballots?select=id", &status);
    EXPECT_NE(status, 200) << "the ballot table itself is closed to clients";
}

// The organizer is the writer of the insert; later edits by other managers, and a created_by
// sent with them, leave it.
TEST(VotingRights, TheOrganizerIsSetOnceOnInsert) {
    TestTenant a = createTenant();
    // With this header the server answers a write with the stored row, so a PATCH gives 200 and a
    // body instead of an empty 204, and the new id can be read from the reply.
    const Headers back{{"Prefer", "return=representation"}};
    // The request claims a member as creator while the administrator sends it, so the two possible
    // outcomes can be told apart.
    const HttpResult made = api("POST", "/rest/v1/votes",
                                toJson(QJsonObject{{"association_id", a.associationId},
                                                   {"title", "Budget"},
                                                   {"status", "draft"},
                                                   {"created_by", a.member.id}}),
                                a.admin.token, back);
    ASSERT_EQ(made.status, 201) << made.body.constData();
    const QString id = made.array()[0].toObject()["id"].toString();
    // Reads the stored value as the superuser, independent of what the reply to a client shows.
    const auto organizer = [&] {
        return adminSql("select created_by from public.votes where id = $1", {id.toUtf8()}).value();
    };
    EXPECT_EQ(organizer(), a.admin.id);
    // The edits leave created_by out, send it beside another field and send it alone. All of them
    // must be accepted with 200: the sent id is dropped silently, not refused.
    for (const QJsonObject &edit :
         {QJsonObject{{"title", "Budget 2027"}},
          QJsonObject{{"title", "Budget"}, {"created_by", a.secretary.id}},
          QJsonObject{{"created_by", a.member.id}}}) {
        const HttpResult r =
            api("PATCH", "/rest/v1/votes?id=eq." + id, toJson(edit), a.secretary.token, back);
        EXPECT_EQ(r.status, 200) << r.body.constData();
        EXPECT_EQ(organizer(), a.admin.id) << QJsonDocument(edit).toJson().constData();
    }
}

TEST(VotingRights, OnlyVotingManagersWriteVotesAndChildRows) {
    TestTenant a = createTenant(), b = createTenant();
    const TestMember staff = createStaff();
    const QString voteId = createVote(a.associationId, {});
    // The creator sent here is a member who is in no case the writer, so any row that comes back
    // with this id would show that the sent value was taken over.
    const QJsonObject vote{{"association_id", a.associationId},
                           {"title", "New"},
                           {"status", "draft"},
                           {"created_by", a.member.id}};
    const QJsonObject option{{"association_id", a.associationId},
                             {"vote_id", voteId},
                             {"label", "Maybe"},
                             {"order_index", 5}};
    const Headers back{{"Prefer", "return=representation"}};
    struct Case {
        const char *who;
        QByteArray token;
        // Whether the caller may add a vote, add an option and change the status; one flag serves
        // all three checks.
        bool writes;
    };
    for (const Case &c : QList<Case>{{"administrator", a.admin.token, true},
                                     {"secretary", a.secretary.token, true},
                                     {"staff", staff.token, true},
                                     {"treasurer", a.treasurer.token, false},
                                     {"member", a.member.token, false},
                                     {"other association", b.admin.token, false}}) {
        const HttpResult made = api("POST", "/rest/v1/votes", toJson(vote), c.token, back);
        EXPECT_EQ(made.status == 201, c.writes) << c.who << ' ' << made.body.constData();
        if (made.status == 201) {
            EXPECT_NE(made.array()[0].toObject()["created_by"].toString(), a.member.id)
                << "the writer is stored as creator, not the sent id";
        }
        // The vote has no ballots, so its options are still open to change and the outcome depends
        // on the caller's role alone.
        EXPECT_EQ(api("POST", "/rest/v1/vote_options", toJson(option), c.token).status == 201,
                  c.writes)
            << c.who;
        const HttpResult patched = api("PATCH", "/rest/v1/votes?id=eq." + voteId,
                                       toJson(QJsonObject{{"status", "closed"}}), c.token, back);
        // A PATCH whose rows are filtered out can still answer 200 with an empty list. Only the
        // status together with one returned row proves that the vote was changed.
        EXPECT_EQ(patched.status == 200 && patched.array().size() == 1, c.writes) << c.who;
        // Puts the vote back to active after a manager has closed it, so that each caller starts
        // from the same state.
        adminSql("update public.votes set status = 'active' where id = $1", {voteId.toUtf8()});
        // This one is refused for every caller, including the three who may write votes.
        EXPECT_NE(api("POST", "/rest/v1/vote_results",
                      toJson(QJsonObject{{"association_id", a.associationId},
                                         {"vote_id", voteId},
                                         {"result_type", "option"},
                                         {"reference_id", voteId},
                                         {"rank_index", 1}}),
                      c.token)
                      .status,
                  201)
            << c.who << ": results are the server's";
    }
    // A child row for another association's vote is refused by the composite key.
    QJsonObject foreign = option;
    // The other association's administrator writes under their own association, where their role
    // would allow it, but names a vote that belongs elsewhere. The role check alone would let this
    // through.
    foreign["association_id"] = b.associationId;
    EXPECT_NE(api("POST", "/rest/v1/vote_options", toJson(foreign), b.admin.token).status, 201);
    // Non-integer order index and unknown status are refused where they enter.
    QJsonObject fractional = option;
    // The rest of the row is the one the managers could insert above, and the administrator sends
    // it, so the fraction is the only ground for refusal.
    fractional["order_index"] = 1.5;
    EXPECT_NE(api("POST", "/rest/v1/vote_options", toJson(fractional), a.admin.token).status, 201);
    QJsonObject unknown = vote;
    // Again a single change to a row that was accepted before.
    unknown["status"] = "paused";
    EXPECT_NE(api("POST", "/rest/v1/votes", toJson(unknown), a.admin.token).status, 201);
}

TEST(VotingRights, ChoicesAreFrozenOnceABallotIsCast) {
    TestTenant a = createTenant();
    const QString voteId = createVote(a.associationId, {});
    const QStringList options = addOptions(a.associationId, voteId, {"Yes", "No"});
    // The same kind of change succeeds before the first ballot, which shows that the refusals
    // below come from the ballot and not from the role. 204 is the answer to a write that asks for
    // no row back.
    EXPECT_EQ(api("PATCH", "/rest/v1/vote_options?id=eq." + options[1],
                  toJson(QJsonObject{{"label", "Nay"}}), a.admin.token)
                  .status,
              204);
    addBallot(a.associationId, voteId, a.member.id, {options[0]});
    // Both requests address all options of the vote, including the one nobody chose: a single
    // ballot freezes the whole list.
    for (const QByteArray &method : {QByteArray("DELETE"), QByteArray("PATCH")}) {
        const HttpResult r =
            api(method, "/rest/v1/vote_options?vote_id=eq." + voteId,
                method == "PATCH" ? toJson(QJsonObject{{"label", "x"}}) : "", a.admin.token);
        // Dividing by 100 leaves the class of the status, so every 2xx answer counts as a failure
        // here.
        EXPECT_NE(r.status / 100, 2) << method.constData();
        EXPECT_TRUE(r.body.contains("Options and candidates cannot change once votes have been "
                                    "cast."))
            << r.body.constData();
    }
    // Neither option was removed by the refused DELETE.
    EXPECT_EQ(
        adminSql("select count(*) from public.vote_options where vote_id = $1", {voteId.toUtf8()})
            .value(),
        "2");
    // The vote itself may still be edited.
    EXPECT_EQ(api("PATCH", "/rest/v1/votes?id=eq." + voteId,
                  toJson(QJsonObject{{"title", "Renamed"}}), a.admin.token)
                  .status,
              204);
}

TEST(VotingRights, AuditEntriesCarryTheirWriterAndAnonymousBallotsNameNobody) {
    TestTenant a = createTenant(), b = createTenant();
    VoteSetup named, anonymous;
    anonymous.anonymous = true;
    anonymous.title = "Secret motion";
    const QString namedId = createVote(a.associationId, named);
    const QString anonId = createVote(a.associationId, anonymous);
    // Only the member gets a ballot, on both votes. The treasurer stays without one, which the
    // refusal below needs.
    for (const QString &id : {namedId, anonId})
        addBallot(a.associationId, id, a.member.id, addOptions(a.associationId, id, {"Yes"}));
    // The name has to be set before the entries are posted, as the stored entries are expected to
    // carry it.
    adminSql("update public.users set first_name = 'Mia', last_name = 'Voter' where id = $1",
             {a.member.id.toUtf8()});
    // Every post claims the administrator's id, a false name and a description that names the
    // voter, whoever sends it. The checks below show how much of that is replaced.
    auto audit = [&](const QString &voteId, const QString &action, const TestMember &as) {
        return api("POST", "/rest/v1/vote_audit_logs",
                   toJson(QJsonObject{{"association_id", a.associationId},
                                      {"vote_id", voteId},
                                      {"actor_user_id", a.admin.id},
                                      {"actor_name", "Somebody Else"},
                                      {"action", action},
                                      {"description", "Mia Voter submitted a vote."},
                                      {"severity", "success"}}),
                   as.token)
            .status;
    };
    EXPECT_EQ(audit(namedId, "voted", a.member), 201);
    EXPECT_EQ(audit(anonId, "voted", a.member), 201);
    EXPECT_EQ(audit(anonId, "updated_vote", a.member), 201);
    EXPECT_NE(audit(namedId, "created", a.member), 201) << "members add only ballot entries";
    EXPECT_NE(audit(namedId, "voted", a.treasurer), 201) << "without a ballot";
    EXPECT_NE(audit(namedId, "created", b.admin), 201);
    // A manager may add an entry that is not about a ballot, which the member was refused above.
    EXPECT_EQ(audit(namedId, "updated", a.secretary), 201);

    // False sorts before true, so the named vote's entries come first, and within a vote the
    // action decides: "updated" before "voted", then "updated_vote" before "voted".
    const SqlResult rows = adminSql(
        "select l.vote_id = $2, l.action, coalesce(l.actor_user_id::text, '-'), l.actor_name, "
        "  l.description from public.vote_audit_logs l where l.vote_id in ($1, $2) order by "
        "l.vote_id = $2, l.action",
        {namedId.toUtf8(), anonId.toUtf8()});
    ASSERT_TRUE(rows.ok) << rows.error.toStdString();
    // Four posts were answered with 201 above; the refused ones must have left no row behind.
    ASSERT_EQ(rows.rows.size(), 4);
    // mid(1, ...) skips the leading boolean, which serves only for sorting.
    EXPECT_EQ(rows.rows[0].mid(1, 2), QStringList({"updated", a.secretary.id}));
    EXPECT_EQ(rows.rows[1].mid(1, 3), QStringList({"voted", a.member.id, "Mia Voter"}));
    // On the anonymous vote the description is replaced as well, since the text sent named the
    // voter.
    EXPECT_EQ(rows.rows[2].mid(1, 4), QStringList({"updated_vote", "-", "Anonymous voter",
                                                   "A submitted ballot was updated."}));
    EXPECT_EQ(rows.rows[3].mid(1, 4),
              QStringList({"voted", "-", "Anonymous voter", "A ballot was submitted."}));
    // The anonymous entries keep only the day in the vote's zone (London: midnight UTC in
    // winter, 23:00 UTC the day before in summer).
    const SqlResult day = adminSql(
        "select bool_and(extract(minute from created_at) = 0 and extract(second from created_at) "
        "= 0 and extract(hour from created_at at time zone 'UTC') in (0, 23)) "
        "from public.vote_audit_logs where vote_id = $1",
        {anonId.toUtf8()});
    // bool_and gives null over no rows, so "t" also confirms that there were entries to check.
    EXPECT_EQ(day.value(), "t");
    // Their activity entries: written by the backend, nobody named, same day stamp.
    const SqlResult activity = adminSql(
        "select count(*) filter (where user_id is null and user_name = 'Anonymous voter'), "
        "  count(*) filter (where description like '%Mia%') "
        "from public.activity_logs where entity_id = $1",
        {anonId.toUtf8()});
    // Two entries, one for the ballot and one for its update, both under the anonymous name, and
    // none that mentions the voter in its description.
    EXPECT_EQ(activity.rows.value(0), QStringList({"2", "0"}));
}

TEST(VotingRights, ResultsSyncIsForTheVotesManagers) {
    TestTenant a = createTenant(), b = createTenant();
    const QString voteId = createVote(a.associationId, {});
    addOptions(a.associationId, voteId, {"Yes", "No"});
    // The same arguments are sent by all callers, so only the token makes the difference.
    const QByteArray args = toJson(QJsonObject{{"p_vote_id", voteId}});
    // Someone of the same association without the right and an administrator of another one get
    // the same answer, which does not reveal that the vote is there.
    for (const TestMember &m : {a.member, a.treasurer, b.admin}) {
        const HttpResult r = api("POST", "/rest/v1/rpc/sync_vote_results", args, m.token);
        EXPECT_NE(r.status, 200);
        EXPECT_TRUE(r.body.contains("Vote not found.")) << r.body.constData();
    }
    const HttpResult ok = api("POST", "/rest/v1/rpc/sync_vote_results", args, a.secretary.token);
    EXPECT_EQ(ok.status, 200) << ok.body.constData();
    // The reply is a bare number, one for each result row of the two options, although no ballot
    // has been cast.
    EXPECT_EQ(ok.body.trimmed(), "2");
    // No token is passed here, and that must not be enough either.
    EXPECT_NE(api("POST", "/rest/v1/rpc/sync_vote_results", args).status, 200);
}

TEST(VotingRights, RealtimeChangesReachOnlyThoseWhoMaySeeTheVote) {
    TestTenant a = createTenant(), b = createTenant();
    const TestMember outsider = addMember(a.associationId);
    auto joinFrame = [](const QByteArray &token) {
        QJsonArray bindings;
        for (const char *table : {"votes", "vote_options"})
            bindings.append(QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", table}});
        QJsonObject payload{
            {"config", QJsonObject{{"broadcast", QJsonObject{{"self", false}, {"ack", false}}},
                                   {"presence", QJsonObject{{"key", ""}}},
                                   {"postgres_changes", bindings},
                                   {"private", false}}}};
        // The anonymous watcher joins without the key altogether instead of sending an empty
        // token.
        if (!token.isEmpty())
            payload.insert("access_token", QString::fromUtf8(token));
        return QJsonObject{{"topic", "realtime:votes_changes"},
                           {"event", "phx_join"},
                           {"payload", payload},
                           {"ref", "1"}};
    };
    struct Watcher {
        const char *who;
        QByteArray token;
        // Three changes are made below: the draft's insert, the move to active and the new option.
        // The secretary may see all three, the picked member the last two.
        int expected; // changes of our vote and its option
        TestSocket socket;
    };
    // The picked member sees the vote go live and its option; the secretary also its draft
    // insert; nobody else anything.
    Watcher watchers[] = {{"picked member", a.member.token, 2, {}},
                          {"secretary", a.secretary.token, 3, {}},
                          {"member not picked", outsider.token, 0, {}},
                          {"other association", b.admin.token, 0, {}},
                          {"anonymous", {}, 0, {}}};
    QString error;
    // Everybody has to be subscribed before the first write, otherwise a change could be missed
    // simply for coming too early.
    for (Watcher &w : watchers)
        ASSERT_GE(joinAndSettle(w.socket, joinFrame(w.token), &error), 0) << error.toStdString();

    VoteSetup setup;
    setup.status = "draft";
    setup.audience = "selectedMembers";
    setup.selected = {a.member.id};
    const QString voteId = createVote(a.associationId, setup);
    // The draft's insert is judged against the row as it then is: let it reach the secretary
    // before the vote goes live.
    auto recordOf = [](const QJsonObject &change) {
        // A level that is missing yields an empty object, so a frame of another kind ends in an
        // empty record and matches no id.
        return change.value("payload")
            .toObject()
            .value("data")
            .toObject()
            .value("record")
            .toObject();
    };
    // Other frames may come first; on a loaded machine the change may take a while.
    bool secretarySeen = false;
    // Ends when the insert has been heard, when 15 seconds are over, or when the socket stays
    // silent for the time that is left.
    for (QDeadlineTimer deadline(15000); !secretarySeen && !deadline.hasExpired();) {
        // The wait shrinks with the deadline but is kept at 1 ms or more, as the deadline may run
        // out between the check of the loop and this call.
        const QJsonObject got =
            watchers[1].socket.next(int(std::max<qint64>(1, deadline.remainingTime())));
        if (got.isEmpty())
            break;
        secretarySeen = recordOf(got).value("id").toString() == voteId;
    }
    // The starting count for the secretary below rests on this insert having been heard.
    ASSERT_TRUE(secretarySeen);
    adminSql("update public.votes set status = 'active' where id = $1", {voteId.toUtf8()});
    addOptions(a.associationId, voteId, {"Yes"});

    // Those who may see the vote are waited for until their changes have come (a loaded
    // machine fans out slowly); by then the others' would have come too, so theirs are only
    // drained.
    const auto isOurs = [&](const QJsonObject &got) {
        // A vote is recognised by its own id, an option by the vote it belongs to. Changes from
        // tests running alongside match neither.
        const QJsonObject record = recordOf(got);
        return record.value("id").toString() == voteId ||
               record.value("vote_id").toString() == voteId;
    };
    int counts[std::size(watchers)] = {};
    // The loop above has already taken the draft's insert from the secretary's socket. Starting at
    // 0 would leave the count at 2 of the expected 3.
    counts[1] = 1;
    for (std::size_t i = 0; i < std::size(watchers); ++i) {
        QElapsedTimer waited;
        waited.start();
        // With nothing expected the loop is skipped at once. For the others the short waits inside
        // add up to about 10 seconds at most.
        while (counts[i] < watchers[i].expected && waited.elapsed() < 10000) {
            const QJsonObject got = watchers[i].socket.next(500);
            counts[i] += !got.isEmpty() && isOurs(got);
        }
    }
    for (std::size_t i = 0; i < std::size(watchers); ++i) {
        // Reads on until 300 ms pass without a frame, so that a change too many raises the count
        // above the expected one instead of going unseen.
        for (QJsonObject got = watchers[i].socket.next(300); !got.isEmpty();
             got = watchers[i].socket.next(300))
            counts[i] += isOurs(got);
        EXPECT_EQ(counts[i], watchers[i].expected) << watchers[i].who;
    }
}

TEST(VotingRights, SettingsThatDecideWhoVotesAndWhatOthersLearnFreezeOnceVotingOpens) {
    TestTenant a = createTenant();
    const TestMember staff = createStaff();
    struct Setting {
        const char *name;
        QJsonObject patch;
    };
    const QList<Setting> settings = {
        {"anonymity", {{"is_anonymous", false}}},
        {"results visibility", {{"result_visibility", "visibleImmediately"}}},
        {"audience", {{"audience", "selectedMembers"}}},
        {"eligibility", {{"requires_attendance", true}}},
        {"type", {{"type", "election"}}},
        {"option mode", {{"option_mode", "multipleChoice"}}},
    };
    struct State {
        const char *name;
        const char *status;
        bool ballot;
        // Whether the settings must be refused in this state.
        bool locked;
    };
    // Two things lock the settings: a status of active or closed, or a ballot. The last state
    // shows that setting a vote back to draft does not unlock it once a ballot exists.
    const QList<State> states = {
        {"draft", "draft", false, false},  {"scheduled", "scheduled", false, false},
        {"open", "active", false, true},   {"open with a ballot", "active", true, true},
        {"closed", "closed", false, true}, {"back to draft with a ballot", "draft", true, true}};
    struct Manager {
        const char *who;
        QByteArray token;
    };
    const QList<Manager> managers = {
        {"administrator", a.admin.token}, {"secretary", a.secretary.token}, {"staff", staff.token}};
    // Each pair of state and manager gets a vote of its own, because the accepted patches really
    // change it.
    for (const State &s : states)
        for (const Manager &m : managers) {
            VoteSetup setup;
            setup.status = s.status;
            // Anonymous from the start, so that switching anonymity off is a real change and not a
            // patch to the value already stored.
            setup.anonymous = true;
            const QString voteId = createVote(a.associationId, setup);
            const QStringList options = addOptions(a.associationId, voteId, {"Yes"});
            if (s.ballot)
                addBallot(a.associationId, voteId, a.member.id, options);
            // A picture of the whole row to compare with after the refusals. The time of the last
            // update is left out, so that only the content counts.
            const QString before = adminSql("select to_jsonb(v) - 'updated_at' from public.votes v "
                                            "where id = $1",
                                            {voteId.toUtf8()})
                                       .value();
            // In an open state the patches build up on the same vote, each on a different column,
            // so none of them depends on another.
            for (const Setting &set : settings) {
                const HttpResult r =
                    api("PATCH", "/rest/v1/votes?id=eq." + voteId, toJson(set.patch), m.token);
                if (s.locked) {
                    EXPECT_EQ(r.status, 403) << s.name << ' ' << m.who << ' ' << set.name;
                    EXPECT_TRUE(r.body.contains("Voting settings cannot change once voting has "
                                                "opened."))
                        << r.body.constData();
                } else {
                    EXPECT_EQ(r.status, 204) << s.name << ' ' << m.who << ' ' << set.name;
                }
            }
            const HttpResult rule = api("POST", "/rest/v1/vote_eligibility_rules",
                                        toJson(QJsonObject{{"association_id", a.associationId},
                                                           {"vote_id", voteId},
                                                           {"audience", "allMembers"},
                                                           {"sort_order", 7}}),
                                        m.token);
            // The rules are rows of a table of their own but also decide who may vote, so adding
            // one has to be refused under the same conditions as changing the vote's own settings.
            EXPECT_EQ(rule.status, s.locked ? 403 : 201) << s.name << ' ' << m.who << " rule";
            if (s.locked) {
                // This must come before the title is changed below, which would make the row
                // differ for a good reason.
                EXPECT_EQ(adminSql("select to_jsonb(v) - 'updated_at' from public.votes v "
                                   "where id = $1",
                                   {voteId.toUtf8()})
                              .value(),
                          before)
                    << s.name << ' ' << m.who << ": nothing changed";
                // What stays open: the title, and the status (closing an open vote).
                EXPECT_EQ(api("PATCH", "/rest/v1/votes?id=eq." + voteId,
                              toJson(QJsonObject{{"title", "Renamed motion"}}), m.token)
                              .status,
                          204);
            }
        }
    // Members and treasurers change nothing at any time (their update matches no row).
    const QString voteId = createVote(a.associationId, {});
    // The replies are not checked, because an update that matches no row is not necessarily
    // answered with an error. What counts is the stored value below.
    for (const TestMember &m : {a.member, a.treasurer})
        api("PATCH", "/rest/v1/votes?id=eq." + voteId, toJson(QJsonObject{{"is_anonymous", true}}),
            m.token);
    EXPECT_EQ(
        adminSql("select is_anonymous::text from public.votes where id = $1", {voteId.toUtf8()})
            .value(),
        "false");
}

TEST(VotingRights, AnAllowedSettingsChangeIsRecordedByTheBackend) {
    TestTenant a = createTenant();
    // Set before the change, as both the audit entry and the activity entry are expected to spell
    // out this name.
    adminSql("update public.users set first_name = 'Sam', last_name = 'Clerk' where id = $1",
             {a.secretary.id.toUtf8()});
    VoteSetup setup;
    setup.status = "draft";
    const QString voteId = createVote(a.associationId, setup);
    // Title and anonymity are sent in one request; together they must lead to a single entry.
    ASSERT_EQ(api("PATCH", "/rest/v1/votes?id=eq." + voteId,
                  toJson(QJsonObject{{"title", "Annual budget"}, {"is_anonymous", true}}),
                  a.secretary.token)
                  .status,
              204);
    // A status move alone is the client's own entry to write; it adds none here.
    ASSERT_EQ(api("PATCH", "/rest/v1/votes?id=eq." + voteId,
                  toJson(QJsonObject{{"status", "scheduled"}}), a.secretary.token)
                  .status,
              204);
    const SqlResult trail = adminSql(
        "select action, actor_user_id::text, actor_name, description from public.vote_audit_logs "
        "where vote_id = $1",
        {voteId.toUtf8()});
    // One entry in all: two for the first request, or one more for the status move, would fail
    // here.
    ASSERT_EQ(trail.rows.size(), 1) << trail.error.toStdString();
    // The description carries the title as it is after the change, "Annual budget", not the
    // "Budget motion" the vote was created with. The client sent no entry of its own.
    EXPECT_EQ(trail.rows[0], QStringList({"updated", a.secretary.id, "Sam Clerk",
                                          "Sam Clerk updated Annual budget."}));
    // The three columns are joined by spaces, which is why the name appears twice in a row: once
    // as the user's name and once at the start of the description.
    EXPECT_EQ(adminSql("select user_id::text || ' ' || user_name || ' ' || description from "
                       "public.activity_logs where entity_id = $1",
                       {voteId.toUtf8()})
                  .value(),
              a.secretary.id + " Sam Clerk Sam Clerk updated Annual budget.");
}
