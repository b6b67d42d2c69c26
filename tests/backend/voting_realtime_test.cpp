// Live results over realtime: on a vote's results channel (votes, ballots under the name
// vote_responses, options, candidates and eligibility rules, no filter) each subscriber hears
// only of what its own REST read returns, ballots masked as that read masks them, and of an
// anonymous vote's ballot nobody but its voter learns more than which vote got one.
#include "realtime_fixture.h"
#include "voting_fixture.h"

#include <algorithm>
#include <functional>

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kelmar::test;
using namespace kelmar::test::voting;

namespace {

const QStringList kLiveTables{"votes", "vote_responses", "vote_options", "vote_candidates",
                              "vote_eligibility_rules"};

// The results page's channel: every change of the five tables, no filter.
QJsonObject liveJoin(const QString &voteId, const QByteArray &token) {
    QJsonArray bindings;
    for (const QString &t : kLiveTables)
        bindings.append(QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", t}});
    QJsonObject frame =
        tableChangesJoin(unique("vote_results_live_" + voteId + "_"), "votes", token);
    QJsonObject payload = frame["payload"].toObject();
    QJsonObject config = payload["config"].toObject();
    config["postgres_changes"] = bindings;
    payload["config"] = config;
    frame["payload"] = payload;
    return frame;
}

// The changes (of `table`, when given) that name one of `ids` as their own id or their vote, in
// the new or the old row. Other tests' deletes reach every subscriber with only a key; they
// never name our rows. The set-up's own writes may still be arriving after a join.
QList<QJsonObject> about(const QList<QJsonObject> &changes, const QStringList &ids,
                         const QString &table = {}) {
    QList<QJsonObject> out;
    for (const QJsonObject &c : changes) {
        if (!table.isEmpty() && c["table"].toString() != table)
            continue;
        for (const char *row : {"record", "old_record"}) {
            const QJsonObject r = c[row].toObject();
            if (ids.contains(r["id"].toString()) || ids.contains(r["vote_id"].toString())) {
                out.append(c);
                break;
            }
        }
    }
    return out;
}

struct Listener {
    TestSocket socket;
    explicit Listener(const QString &voteId, const QByteArray &token) {
        QString error;
        EXPECT_GE(joinAndSettle(socket, liveJoin(voteId, token), &error), 0) << error.toStdString();
    }
    // The `data` of the changes that arrive until the socket has been quiet for a while.
    QList<QJsonObject> changes() {
        return changesUntil([](const QList<QJsonObject> &) { return true; });
    }
    // Every change until one about `ids` (of `table`, when given) has arrived, 20 s at most, and
    // those that follow until the socket has been quiet for a while.
    QList<QJsonObject> changesUntil(const QStringList &ids, const QString &table = {}) {
        return changesUntil(
            [&](const QList<QJsonObject> &seen) { return !about(seen, ids, table).isEmpty(); });
    }
    // Every change until `done` holds of those heard so far, 20 s at most, and those that
    // follow until the socket has been quiet for a while.
    QList<QJsonObject> changesUntil(const std::function<bool(const QList<QJsonObject> &)> &done) {
        const auto data = [](const QList<QJsonObject> &frames) {
            QList<QJsonObject> out;
            for (const QJsonObject &f : frames)
                out.append(f["payload"]["data"].toObject());
            return out;
        };
        return data(changeFramesUntil(
            socket, [&](const QList<QJsonObject> &frames) { return done(data(frames)); }));
    }
};

QStringList keysOf(const QJsonObject &o) {
    QStringList k = o.keys();
    k.sort();
    return k;
}

QStringList columnNames(const QJsonObject &change) {
    QStringList out;
    for (const QJsonValue &c : change["columns"].toArray())
        out.append(c["name"].toString());
    return out;
}

HttpResult cast(const TestMember &as, const QString &associationId, const QString &voteId,
                const QString &optionId) {
    return api("POST", "/rest/v1/vote_responses",
               toJson(QJsonObject{{"association_id", associationId},
                                  {"vote_id", voteId},
                                  {"voter_user_id", as.id},
                                  {"selected_option_ids", QJsonArray{optionId}}}),
               as.token, {{"Prefer", "return=representation"}});
}

// The caller's REST row of `voteId`'s ballots whose voter is `voterId`.
QJsonObject restBallot(const TestMember &as, const QString &voteId, const QString &voterId) {
    for (const QJsonValue &row : readAs(as.token, "vote_responses?vote_id=eq." + voteId)) {
        if (row["voter_user_id"].toString() == voterId)
            return row.toObject();
    }
    return {};
}

} // namespace

TEST(VotingRealtime, BallotsReachEachSubscriberAsTheirOwnReadMasksThem) {
    TestTenant a = createTenant(), b = createTenant();
    VoteSetup named; // results only after close: others' selections stay hidden from members
    const QString namedVote = createVote(a.associationId, named);
    const QStringList namedOptions = addOptions(a.associationId, namedVote, {"Yes", "No"});
    VoteSetup anonymous;
    anonymous.anonymous = true;
    anonymous.resultVisibility = "visibleImmediately";
    const QString anonVote = createVote(a.associationId, anonymous);
    const QStringList anonOptions = addOptions(a.associationId, anonVote, {"Yes", "No"});
    adminSql("update public.votes set allow_vote_editing = true where id in ($1, $2)",
             {namedVote.toUtf8(), anonVote.toUtf8()});

    for (const QString &vote : {namedVote, anonVote}) {
        SCOPED_TRACE(vote == namedVote ? "named vote" : "anonymous vote");
        Listener member(vote, a.member.token), manager(vote, a.secretary.token),
            voter(vote, a.treasurer.token), outsider(vote, b.admin.token),
            publicKey(vote, QByteArray());
        const QStringList &options = vote == namedVote ? namedOptions : anonOptions;
        const HttpResult r = cast(a.treasurer, a.associationId, vote, options[1]);
        ASSERT_EQ(r.status, 201) << r.body.toStdString();
        const QString ballotId = r.array().at(0)["id"].toString();

        const QList<QJsonObject> toVoter = about(voter.changesUntil({ballotId}, "vote_responses"),
                                                 {vote, ballotId}, "vote_responses");
        ASSERT_EQ(toVoter.size(), 1);
        EXPECT_EQ(toVoter[0]["table"].toString(), "vote_responses");
        EXPECT_EQ(toVoter[0]["type"].toString(), "INSERT");
        EXPECT_EQ(toVoter[0]["record"].toObject(), restBallot(a.treasurer, vote, a.treasurer.id));
        EXPECT_EQ(toVoter[0]["record"]["selected_option_ids"].toArray(), QJsonArray{options[1]});

        const QList<QJsonObject> toMember =
            about(member.changesUntil({vote, ballotId}, "vote_responses"), {vote, ballotId},
                  "vote_responses");
        const QList<QJsonObject> toManager =
            about(manager.changesUntil({vote, ballotId}, "vote_responses"), {vote, ballotId},
                  "vote_responses");
        ASSERT_EQ(toMember.size(), 1);
        ASSERT_EQ(toManager.size(), 1);
        EXPECT_EQ(columnNames(toMember[0]),
                  QStringList({"id", "association_id", "vote_id", "voter_user_id",
                               "selected_option_ids", "selected_candidate_ids", "ranking",
                               "responded_at", "created_at", "updated_at"}));
        if (vote == namedVote) {
            // As REST gives it: the voter named, the choice withheld from the member until
            // results may be seen, shown to the manager.
            EXPECT_EQ(toMember[0]["record"].toObject(), restBallot(a.member, vote, a.treasurer.id));
            EXPECT_EQ(toMember[0]["record"]["selected_option_ids"].toArray(), QJsonArray());
            EXPECT_EQ(toManager[0]["record"].toObject(),
                      restBallot(a.secretary, vote, a.treasurer.id));
            EXPECT_EQ(toManager[0]["record"]["selected_option_ids"].toArray(),
                      QJsonArray{options[1]});
        } else {
            // Anyone but the voter, managers included, learns only which vote got a ballot.
            for (const QJsonObject &c : {toMember[0], toManager[0]}) {
                EXPECT_EQ(keysOf(c["record"].toObject()),
                          QStringList({"association_id", "vote_id"}));
                EXPECT_EQ(c["record"]["vote_id"].toString(), vote);
                EXPECT_FALSE(c.contains("old_record"));
            }
        }
        EXPECT_TRUE(about(outsider.changes(), {vote, ballotId}).isEmpty());
        EXPECT_TRUE(about(publicKey.changes(), {vote, ballotId}).isEmpty());

        // A change of the ballot: the voter hears it whole, the others as before, and the old
        // row shows no more than the record.
        const HttpResult changed =
            api("PATCH", "/rest/v1/vote_responses?id=eq." + ballotId,
                toJson(QJsonObject{{"selected_option_ids", QJsonArray{options[0]}}}),
                a.treasurer.token);
        ASSERT_LT(changed.status, 300) << changed.body.toStdString();
        const QList<QJsonObject> updateToMember =
            about(member.changesUntil({vote, ballotId}, "vote_responses"), {vote, ballotId},
                  "vote_responses");
        ASSERT_EQ(updateToMember.size(), 1);
        EXPECT_EQ(updateToMember[0]["type"].toString(), "UPDATE");
        if (vote == namedVote) {
            EXPECT_EQ(updateToMember[0]["old_record"].toObject(), (QJsonObject{{"id", ballotId}}));
        } else {
            EXPECT_EQ(keysOf(updateToMember[0]["record"].toObject()),
                      QStringList({"association_id", "vote_id"}));
            EXPECT_EQ(updateToMember[0]["old_record"].toObject(), QJsonObject());
        }
        const QList<QJsonObject> updateToVoter = about(
            voter.changesUntil({ballotId}, "vote_responses"), {vote, ballotId}, "vote_responses");
        ASSERT_EQ(updateToVoter.size(), 1);
        EXPECT_EQ(updateToVoter[0]["record"]["selected_option_ids"].toArray(),
                  QJsonArray{options[0]});
    }
}

TEST(VotingRealtime, ChangesOfAVoteReachOnlyThoseWhoMayReadIt) {
    TestTenant a = createTenant(), b = createTenant();
    VoteSetup open;
    const QString visible = createVote(a.associationId, open);
    VoteSetup draftSetup;
    draftSetup.status = "draft";
    const QString draft = createVote(a.associationId, draftSetup);
    VoteSetup pickedSetup;
    pickedSetup.audience = "selectedMembers";
    pickedSetup.selected = {a.treasurer.id};
    const QString picked = createVote(a.associationId, pickedSetup);

    Listener member(visible, a.member.token), manager(visible, a.admin.token),
        outsider(visible, b.admin.token), outsiderMember(visible, b.member.token);
    for (const QString &vote : {visible, draft, picked}) {
        const QStringList extra = addOptions(a.associationId, vote, {"Extra"});
        addCandidates(a.associationId, vote, {"Ada"});
        addBallot(a.associationId, vote, a.treasurer.id, extra);
        adminSql("update public.votes set title = 'Renamed' where id = $1", {vote.toUtf8()});
        adminSql("update public.vote_eligibility_rules set requires_attendance = true "
                 "where vote_id = $1",
                 {vote.toUtf8()});
    }

    // Per vote, the tables whose changes arrived.
    const auto byVote = [&](const QList<QJsonObject> &changes) {
        QHash<QString, QStringList> out;
        for (const QJsonObject &c : about(changes, {visible, draft, picked})) {
            const QJsonObject r = c["record"].toObject();
            const QString vote =
                c["table"].toString() == "votes" ? r["id"].toString() : r["vote_id"].toString();
            out[vote].append(c["table"].toString());
        }
        for (QStringList &t : out) {
            t.removeDuplicates(); // a rule row per picked member, a vote touched by its choices
            t.sort();
        }
        return out;
    };
    const QStringList all{"vote_candidates", "vote_eligibility_rules", "vote_options",
                          "vote_responses", "votes"};
    // Every table's change of each of `votes`, then what follows until the socket is quiet.
    const auto tablesByVote = [&](Listener &l, const QStringList &votes) {
        return byVote(l.changesUntil([&](const QList<QJsonObject> &seen) {
            const QHash<QString, QStringList> got = byVote(seen);
            return std::all_of(votes.begin(), votes.end(),
                               [&](const QString &v) { return got.value(v) == all; });
        }));
    };
    const QHash<QString, QStringList> toManager = tablesByVote(manager, {visible, draft, picked});
    EXPECT_EQ(toManager.value(visible), all);
    EXPECT_EQ(toManager.value(draft), all);
    EXPECT_EQ(toManager.value(picked), all);
    const QHash<QString, QStringList> toMember = tablesByVote(member, {visible});
    EXPECT_EQ(toMember.value(visible), all);
    EXPECT_FALSE(toMember.contains(draft));
    EXPECT_FALSE(toMember.contains(picked));
    EXPECT_TRUE(byVote(outsider.changes()).isEmpty());
    EXPECT_TRUE(byVote(outsiderMember.changes()).isEmpty());
}

TEST(VotingRealtime, ARerunIsHeardAsTheVoteReopenedAndBallotsGoneByKeyOnly) {
    TestTenant a = createTenant(), b = createTenant();
    VoteSetup closedSetup;
    closedSetup.status = "closed";
    closedSetup.anonymous = true;
    const QString vote = createVote(a.associationId, closedSetup);
    const QStringList options = addOptions(a.associationId, vote, {"Yes", "No"});
    addBallot(a.associationId, vote, a.member.id, {options[0]});
    addBallot(a.associationId, vote, a.treasurer.id, {options[1]});
    const QStringList ballots =
        adminSql("select string_agg(id::text, ',' order by id) from public.vote_ballots "
                 "where vote_id = $1",
                 {vote.toUtf8()})
            .value()
            .split(',');

    Listener member(vote, a.member.token), outsider(vote, b.admin.token);
    const HttpResult r = api("POST", "/rest/v1/rpc/rerun_vote",
                             toJson(QJsonObject{{"p_vote_id", vote},
                                                {"p_start_at", "2090-02-01T10:00:00Z"},
                                                {"p_end_at", "2090-02-01T12:00:00Z"}}),
                             a.secretary.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();

    // The set-up's own changes of the vote may still be arriving: wait for the reopening itself
    // and for every ballot's delete.
    const auto deletesOf = [&](const QList<QJsonObject> &seen) {
        QStringList ids;
        for (const QJsonObject &c : about(seen, ballots, "vote_responses"))
            if (c["type"].toString() == "DELETE")
                ids.append(c["old_record"]["id"].toString());
        ids.sort();
        return ids;
    };
    const QList<QJsonObject> heard = member.changesUntil([&](const QList<QJsonObject> &seen) {
        const QList<QJsonObject> votes = about(seen, {vote}, "votes");
        return std::any_of(votes.begin(), votes.end(),
                           [](const QJsonObject &c) {
                               return c["record"]["status"].toString() == "scheduled";
                           }) &&
               deletesOf(seen) == ballots;
    });
    const QList<QJsonObject> reopened = about(heard, {vote}, "votes");
    ASSERT_FALSE(reopened.isEmpty());
    EXPECT_EQ(reopened.last()["type"].toString(), "UPDATE");
    EXPECT_EQ(reopened.last()["record"]["status"].toString(), "scheduled");
    QStringList deleted;
    for (const QJsonObject &c : about(heard, ballots, "vote_responses")) {
        if (c["type"].toString() != "DELETE")
            continue; // the member's own ballot of the set-up, still arriving
        EXPECT_EQ(c["table"].toString(), "vote_responses");
        EXPECT_FALSE(c.contains("record"));
        EXPECT_EQ(keysOf(c["old_record"].toObject()), QStringList{"id"});
        deleted.append(c["old_record"]["id"].toString());
    }
    deleted.sort();
    EXPECT_EQ(deleted, ballots);
    // Deletes reach every subscriber of the table with their key; the vote's reopening does
    // not reach another association.
    EXPECT_TRUE(about(outsider.changes(), {vote}).isEmpty());
}
