// Ballots cast through REST by their voters, and votes run again by their managers: who may cast,
// what a ballot may hold, one row per voter, and a rerun that clears all or nothing.
#include "voting_fixture.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <future>

using namespace kelmar::test;
using namespace kelmar::test::voting;

namespace {

// Asks PostgREST to send back the rows it wrote. Without this header a successful insert or PATCH
// has no body, and the tests could not read the ballot's id, its stamp or the number of rows
// changed.
const Headers back{{"Prefer", "return=representation"}};

// Lists left out are sent as empty arrays, not as missing keys. The fixed responded_at from 2001
// is there to be recognised: a later test checks that it does not come back in the stored row.
QByteArray ballot(const QString &associationId, const QString &voteId, const QString &voterId,
                  const QStringList &options, const QStringList &candidates = {},
                  const QStringList &ranking = {}) {
    return toJson(QJsonObject{{"association_id", associationId},
                              {"vote_id", voteId},
                              {"voter_user_id", voterId},
                              {"selected_option_ids", QJsonArray::fromStringList(options)},
                              {"selected_candidate_ids", QJsonArray::fromStringList(candidates)},
                              {"ranking", QJsonArray::fromStringList(ranking)},
                              {"responded_at", "2001-01-01T00:00:00"}});
}

// The caller's token and the voter named in the body are independent, which lets a case send a
// ballot in someone else's name.
HttpResult cast(const TestMember &as, const QByteArray &body) {
    return api("POST", "/rest/v1/vote_responses", body, as.token, back);
}

// Counts rows in the vote_ballots table itself, whereas clients write to vote_responses, so the
// result does not depend on what a caller is allowed to read.
int ballotsOf(const QString &voteId) {
    return adminSql("select count(*) from public.vote_ballots where vote_id = $1",
                    {voteId.toUtf8()})
        .value()
        .toInt();
}

} // namespace

// Builds one vote for each state or type, then sends a table of ballots that are wrong in one
// chosen way. The accepted ballots come after the refused ones on the same votes, so no refusal
// can be caused by a ballot already stored.
TEST(VotingBallots, RefusalsComeInOrderWithTheirTexts) {
    TestTenant a = createTenant(), b = createTenant();
    // Belongs to the association but is left out of the selected list below, so membership without
    // eligibility can be tried.
    const TestMember outsider = addMember(a.associationId);
    VoteSetup picked;
    picked.audience = "selectedMembers";
    // The member is the only eligible voter in every vote here, because the later setups are
    // copies of this one. Changing the list would change what the eligibility cases prove.
    picked.selected = {a.member.id};
    const QString open = createVote(a.associationId, picked);
    const QStringList options = addOptions(a.associationId, open, {"Yes", "No"});
    VoteSetup multi = picked;
    const QString multiple = createVote(a.associationId, multi);
    // createVote does not write option_mode, so the mode is set afterwards, straight in the table.
    adminSql("update public.votes set option_mode = 'multipleChoice' where id = $1",
             {multiple.toUtf8()});
    const QStringList multiOptions = addOptions(a.associationId, multiple, {"A", "B"});
    VoteSetup electionSetup = picked;
    electionSetup.type = "leadershipElection";
    const QString election = createVote(a.associationId, electionSetup);
    const QStringList candidates = addCandidates(a.associationId, election, {"Ada", "Bo"});
    VoteSetup scheduled = picked;
    scheduled.status = "scheduled"; // start in 2090: not yet open
    const QString notYet = createVote(a.associationId, scheduled);
    const QStringList notYetOptions = addOptions(a.associationId, notYet, {"Yes"});
    VoteSetup ended = picked;
    ended.startAt = "2020-01-01T00:00:00Z";
    ended.endAt = "2020-01-02T00:00:00Z";
    ended.status = "closed";
    const QString closed = createVote(a.associationId, ended);
    const QStringList closedOptions = addOptions(a.associationId, closed, {"Yes"});
    VoteSetup draftSetup = picked;
    draftSetup.status = "draft";
    const QString draft = createVote(a.associationId, draftSetup);
    const QStringList draftOptions = addOptions(a.associationId, draft, {"Yes"});
    // This option is real and sits in the same association with the same audience. The only thing
    // wrong with it is that it belongs to another vote.
    const QStringList foreignOption =
        addOptions(a.associationId, createVote(a.associationId, picked), {"Elsewhere"});

    struct Case {
        const char *what;
        TestMember as;
        QByteArray body;
        const char *refusal; // null: accepted
    };
    const QString m = a.member.id;
    // Each row should fail for one reason only. The repeated option is sent to the multiple choice
    // vote, where two choices are allowed, so only the repetition is wrong. The two candidates are
    // ranked exactly as selected, so only their number is wrong. An unpicked manager is told of
    // ineligibility, while an unpicked member gets the same text as for a vote that does not
    // exist.
    const QList<Case> cases = {
        {"another's voter id", a.admin, ballot(a.associationId, open, m, {options[0]}), "own name"},
        {"manager not picked", a.admin, ballot(a.associationId, open, a.admin.id, {options[0]}),
         "You are not eligible to vote on this item."},
        {"ineligible member", outsider, ballot(a.associationId, open, outsider.id, {options[0]}),
         "Vote not found."},
        {"other association", b.admin, ballot(a.associationId, open, b.admin.id, {options[0]}),
         "Vote not found."},
        {"association id not the vote's", a.member, ballot(b.associationId, open, m, {options[0]}),
         "Vote not found."},
        {"scheduled, not started", a.member, ballot(a.associationId, notYet, m, notYetOptions),
         "Voting is not currently open."},
        {"closed", a.member, ballot(a.associationId, closed, m, closedOptions),
         "Voting is not currently open."},
        {"draft", a.member, ballot(a.associationId, draft, m, draftOptions), "Vote not found."},
        {"no option", a.member, ballot(a.associationId, open, m, {}),
         "Please select at least one option."},
        {"no candidate", a.member, ballot(a.associationId, election, m, {}),
         "Please select at least one candidate."},
        {"two options, single choice", a.member, ballot(a.associationId, open, m, options),
         "This selection is not valid for this ballot."},
        {"repeated option", a.member,
         ballot(a.associationId, multiple, m, {multiOptions[0], multiOptions[0]}),
         "This selection is not valid for this ballot."},
        {"another vote's option", a.member, ballot(a.associationId, open, m, foreignOption),
         "This selection is not valid for this ballot."},
        {"not a uuid", a.member, ballot(a.associationId, open, m, {"x"}), "invalid input"},
        {"two candidates, single winner", a.member,
         ballot(a.associationId, election, m, {}, candidates, candidates),
         "This selection is not valid for this ballot."},
        {"ranking not the selection", a.member,
         ballot(a.associationId, election, m, {}, {candidates[0]}, {candidates[1]}),
         "This selection is not valid for this ballot."},
        {"option on an election", a.member,
         ballot(a.associationId, election, m, {options[0]}, {candidates[0]}, {candidates[0]}),
         "This selection is not valid for this ballot."},
        {"two options, multiple choice", a.member,
         ballot(a.associationId, multiple, m, multiOptions), nullptr},
        {"one candidate", a.member,
         ballot(a.associationId, election, m, {}, {candidates[1]}, {candidates[1]}), nullptr},
        {"anonymous caller", TestMember{}, ballot(a.associationId, open, m, {options[0]}), ""},
    };
    for (const Case &c : cases) {
        const HttpResult r = cast(c.as, c.body);
        if (!c.refusal) {
            EXPECT_EQ(r.status, 201) << c.what << ' ' << r.body.constData();
            continue;
        }
        // Integer division keeps just the class of the status, so 400, 403 and 404 all pass as
        // refusals, and the text check tells them apart.
        EXPECT_NE(r.status / 100, 2) << c.what;
        // The text is looked for inside the body because an error arrives wrapped in JSON, and
        // some cases give only a fragment, such as "own name".
        EXPECT_TRUE(r.body.contains(c.refusal)) << c.what << ' ' << r.body.constData();
    }
    // The open vote received only refused ballots, so no row may remain. The other two votes had
    // one accepted ballot each, and two options chosen together still make one row.
    EXPECT_EQ(ballotsOf(open), 0);
    EXPECT_EQ(ballotsOf(multiple), 1);
    EXPECT_EQ(ballotsOf(election), 1);
}

// Compares a vote that allows editing with one that does not. Both start from the default setup,
// and the second relies on the column's own default for allow_vote_editing, since createVote never
// writes it.
TEST(VotingBallots, OneRowPerVoterChangedOnlyWhenEditingIsAllowed) {
    TestTenant a = createTenant();
    const QString fixed = createVote(a.associationId, {});
    const QStringList fixedOptions = addOptions(a.associationId, fixed, {"Yes", "No"});
    const QString editable = createVote(a.associationId, {});
    adminSql("update public.votes set allow_vote_editing = true where id = $1",
             {editable.toUtf8()});
    const QStringList options = addOptions(a.associationId, editable, {"Yes", "No"});

    // The stamps are the server's, not the sent ones.
    const HttpResult first =
        cast(a.member, ballot(a.associationId, editable, a.member.id, {options[0]}));
    // A failure stops the test here, because the requests further down address the ballot by the
    // id taken from this answer.
    ASSERT_EQ(first.status, 201) << first.body.constData();
    const QJsonObject row = first.array()[0].toObject();
    EXPECT_FALSE(row["id"].toString().isEmpty());
    EXPECT_FALSE(row["responded_at"].toString().startsWith("2001"))
        << row["responded_at"].toString().toStdString();

    // A second insert (another window) changes the same row; so does a PATCH.
    ASSERT_EQ(cast(a.member, ballot(a.associationId, editable, a.member.id, {options[1]})).status,
              201);
    // The second insert was answered with 201 like the first, so only the count shows that it
    // changed the existing row instead of adding one.
    EXPECT_EQ(ballotsOf(editable), 1);
    // The ballot holds options[1] after the second insert, so patching it to options[0] is a real
    // change and not a repeat of the stored value.
    const HttpResult patched = api(
        "PATCH", "/rest/v1/vote_responses?id=eq." + row["id"].toString(),
        toJson(QJsonObject{{"selected_option_ids", QJsonArray{options[0]}}}), a.member.token, back);
    ASSERT_EQ(patched.status, 200) << patched.body.constData();
    ASSERT_EQ(patched.array().size(), 1);
    EXPECT_EQ(patched.array()[0].toObject()["selected_option_ids"].toArray(),
              QJsonArray{options[0]});

    // A ballot keeps its vote and voter.
    for (const auto &[column, value] : QList<std::pair<QString, QString>>{
             {"voter_user_id", a.treasurer.id}, {"vote_id", fixed}}) {
        // Both targets are plausible ones: the treasurer has not voted here, and the other vote
        // has no ballot yet. A clash with an existing row therefore cannot be what stops the move.
        const HttpResult moved =
            api("PATCH", "/rest/v1/vote_responses?id=eq." + row["id"].toString(),
                toJson(QJsonObject{{column, value}}), a.member.token, back);
        EXPECT_TRUE(moved.body.contains("A ballot stays with its vote and voter."))
            << moved.body.constData();
    }
    // Another member's PATCH of that ballot changes nothing; an invalid change is refused.
    const HttpResult foreign =
        api("PATCH", "/rest/v1/vote_responses?id=eq." + row["id"].toString(),
            toJson(QJsonObject{{"selected_option_ids", QJsonArray{options[1]}}}), a.treasurer.token,
            back);
    // Two outcomes count as unchanged: an error status, or a success with an empty array, which is
    // how PostgREST answers when row security leaves no row to update.
    EXPECT_TRUE(foreign.status / 100 != 2 || foreign.array().isEmpty()) << foreign.body.constData();
    const HttpResult invalid =
        api("PATCH", "/rest/v1/vote_responses?id=eq." + row["id"].toString(),
            toJson(QJsonObject{{"selected_option_ids", QJsonArray{options[0], options[1]}}}),
            a.member.token, back);
    EXPECT_TRUE(invalid.body.contains("This selection is not valid for this ballot."));
    // The treasurer tried options[1] and the member tried both options. If either had got through,
    // the stored array would no longer equal options[0] alone. PostgreSQL writes true as "t".
    EXPECT_EQ(adminSql("select selected_option_ids = array[$2::uuid] from public.vote_ballots "
                       "where vote_id = $1",
                       {editable.toUtf8(), options[0].toUtf8()})
                  .value(),
              "t");

    // Editing off: neither a second insert nor a PATCH.
    ASSERT_EQ(cast(a.member, ballot(a.associationId, fixed, a.member.id, {fixedOptions[0]})).status,
              201);
    // Sends the other option on purpose, so that an overwrite would show up in the stored array
    // compared below.
    const HttpResult again =
        cast(a.member, ballot(a.associationId, fixed, a.member.id, {fixedOptions[1]}));
    EXPECT_TRUE(again.body.contains("Your vote has already been submitted."))
        << again.body.constData();
    // The first answer for this vote was not kept, so the ballot is addressed by vote and voter
    // instead of by id.
    const HttpResult patchFixed = api(
        "PATCH", "/rest/v1/vote_responses?vote_id=eq." + fixed + "&voter_user_id=eq." + a.member.id,
        toJson(QJsonObject{{"selected_option_ids", QJsonArray{fixedOptions[1]}}}), a.member.token,
        back);
    EXPECT_TRUE(patchFixed.body.contains("Your vote has already been submitted."));
    EXPECT_EQ(adminSql("select selected_option_ids = array[$2::uuid] from public.vote_ballots "
                       "where vote_id = $1",
                       {fixed.toUtf8(), fixedOptions[0].toUtf8()})
                  .value(),
              "t");

    // Clients delete no ballot.
    EXPECT_NE(
        api("DELETE", "/rest/v1/vote_responses?vote_id=eq." + fixed, {}, a.admin.token).status /
            100,
        2);
    // The voter is refused as well as the administrator. A delete that merely matched no row would
    // still be answered with a 2xx status, so this asks for an outright refusal.
    EXPECT_NE(
        api("DELETE", "/rest/v1/vote_responses?vote_id=eq." + fixed, {}, a.member.token).status /
            100,
        2);
    EXPECT_EQ(ballotsOf(fixed), 1);
}

// Editing is off by default, so when two first ballots race, one must be stored and the other
// refused. Two accepted answers would mean that both requests saw no earlier ballot.
TEST(VotingBallots, TwoFirstSubmissionsAtOnceLeaveOneRow) {
    TestTenant a = createTenant();
    const QString voteId = createVote(a.associationId, {});
    const QStringList options = addOptions(a.associationId, voteId, {"Yes", "No"});
    // Whether the requests really overlap is a matter of timing, so several rounds give the race
    // more chances to occur.
    for (int round = 0; round < 3; ++round) {
        // Each round needs a voter without a ballot. With the last round's row left in place, both
        // requests would be refused and accepted would be 0.
        adminSql("delete from public.vote_ballots where vote_id = $1", {voteId.toUtf8()});
        // Raw connections: each thread its own socket.
        std::vector<std::future<int>> sent;
        for (int i = 0; i < 2; ++i) {
            const QByteArray body = ballot(a.associationId, voteId, a.member.id, {options[i]});
            // The whole request is put together before its thread starts, leaving only the sending
            // to overlap. Content-Length has to be the byte size of the body, which
            // QByteArray::size gives.
            const QByteArray request =
                "POST /rest/v1/vote_responses HTTP/1.1\r\n" + hostHeader() +
                "\r\napikey: " + backend().anonKey + "\r\nAuthorization: Bearer " + a.member.token +
                "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body;
            // The async policy forces a separate thread. With the default policy both calls could
            // be deferred until get() and run one after the other, with no race at all. The
            // request is captured by value because the local variable ends with this loop pass.
            sent.push_back(
                std::async(std::launch::async, [request] { return rawHttp(request).status; }));
        }
        int accepted = 0;
        // get() waits for each thread, so both answers are in before the rows are counted. The
        // comparison is made first and adds 1 for a 201 and 0 otherwise.
        for (std::future<int> &f : sent)
            accepted += f.get() == 201;
        EXPECT_EQ(accepted, 1) << "round " << round;
        EXPECT_EQ(ballotsOf(voteId), 1) << "round " << round;
    }
}

TEST(VotingBallots, RerunClearsBallotsAndResultsForManagersOnly) {
    TestTenant a = createTenant(), b = createTenant();
    const TestMember staff = createStaff();
    VoteSetup ended;
    ended.status = "closed";
    ended.startAt = "2020-01-01T00:00:00Z";
    ended.endAt = "2020-01-02T00:00:00Z";
    const QString voteId = createVote(a.associationId, ended);
    const QStringList options = addOptions(a.associationId, voteId, {"Yes", "No"});
    // Puts the vote back to closed with one ballot and its results, whatever the last rerun left.
    // The old ballot goes first because a voter has only one row, and the results are written
    // after the new ballot so that they include it. The dates are reset because an accepted rerun
    // replaces them.
    auto prime = [&] {
        adminSql("delete from public.vote_ballots where vote_id = $1", {voteId.toUtf8()});
        // Inserted directly, since a closed vote accepts no ballot through REST.
        addBallot(a.associationId, voteId, a.member.id, {options[0]});
        adminSql("select kelmar.write_vote_results($1)", {voteId.toUtf8()});
        adminSql("update public.votes set status = 'closed', closed_at = now(), "
                 "start_at = '2020-01-01Z', end_at = '2020-01-02Z' where id = $1",
                 {voteId.toUtf8()});
    };
    // Sums up everything a rerun may touch in one string, so before and after can be compared at
    // once: status, ballots, result rows, and whether closed_at is null.
    auto state = [&] {
        return adminSql("select status, (select count(*) from public.vote_ballots where vote_id "
                        "= v.id), (select count(*) from public.vote_results where vote_id = "
                        "v.id), closed_at is null from public.votes v where id = $1",
                        {voteId.toUtf8()})
            .rows.value(0)
            .join(' ');
    };
    auto rerun = [&](const QByteArray &token, const QString &start, const QString &end) {
        return api(
            "POST", "/rest/v1/rpc/rerun_vote",
            toJson(QJsonObject{{"p_vote_id", voteId}, {"p_start_at", start}, {"p_end_at", end}}),
            token);
    };
    prime();
    const QString untouched = state();
    // Read as closed, one ballot, two result rows for the two options, and closed_at set.
    EXPECT_EQ(untouched, "closed 1 2 f");
    // Two members without the manager's right and an administrator of another association all get
    // the same text, so the answer does not reveal whether the vote exists.
    for (const TestMember &m : {a.member, a.treasurer, b.admin}) {
        const HttpResult r = rerun(m.token, "2030-01-01T00:00:00Z", "2030-01-02T00:00:00Z");
        EXPECT_TRUE(r.body.contains("Vote not found.")) << r.body.constData();
    }
    EXPECT_NE(rerun({}, "2030-01-01T00:00:00Z", "2030-01-02T00:00:00Z").status, 200);
    // Equal times are refused as well as reversed ones, so the end must be strictly later. The
    // secretary may rerun votes, which lets the request get as far as the time check.
    for (const auto &[start, end] :
         QList<std::pair<QString, QString>>{{"2030-01-02T00:00:00Z", "2030-01-02T00:00:00Z"},
                                            {"2030-01-03T00:00:00Z", "2030-01-02T00:00:00Z"}}) {
        const HttpResult r = rerun(a.secretary.token, start, end);
        EXPECT_TRUE(r.body.contains("End time must be after the start time."))
            << r.body.constData();
    }
    EXPECT_EQ(state(), untouched) << "a refused rerun changes nothing";

    struct Case {
        const char *who;
        QByteArray token;
        QString start;
        const char *status;
    };
    // The status follows from the start time: 2030 is still ahead and gives scheduled, while June
    // 2020 with an end in 2090 is under way and gives active. The expectations hold only while the
    // tests run before 2030.
    for (const Case &c :
         QList<Case>{{"secretary", a.secretary.token, "2030-01-01T00:00:00Z", "scheduled"},
                     {"administrator", a.admin.token, "2020-06-01T00:00:00Z", "active"},
                     {"staff", staff.token, "2030-01-01T00:00:00Z", "scheduled"}}) {
        // The previous case has emptied the vote, so without this the zero counts below would
        // prove nothing.
        prime();
        const HttpResult r = rerun(c.token, c.start, "2090-01-01T00:00:00Z");
        ASSERT_EQ(r.status, 200) << c.who << ' ' << r.body.constData();
        EXPECT_EQ(r.object()["status"].toString(), c.status) << c.who;
        EXPECT_FALSE(r.object()["published_at"].isNull()) << c.who;
        // For the secretary this reads "scheduled 0 0 t": ballots and results are gone and
        // closed_at is null again.
        EXPECT_EQ(state(), QString(c.status) + " 0 0 t") << c.who;
    }
}
