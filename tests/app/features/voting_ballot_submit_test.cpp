// A ballot through the voting service against the shared backend: each refusal reaches the
// caller as the service's own message whichever side made it, nothing is stored on a refusal,
// and an election's choice is stored as its selection and its ranking.
#include "app/backend/client_fixture.h"
#include "support/test_tenants.h"

#include "core/backend/backend_exception.h"
#include "core/services/activity_log_service.h"
#include "core/services/notification_service.h"
#include "features/voting/services/voting_service.h"

using namespace kelmar;
using namespace kelmar::clienttest;
using namespace kelmar::voting;

namespace {

// One signed-in user with a voting service of their own. The order of the members matters: the
// services take raw pointers to the client and to each other, members are built from top to
// bottom, and they are destroyed in reverse, so the client outlives its users.
struct BallotSession {
    TestClient client;
    NotificationService notifications{client.client.get()};
    ActivityLogService activity{client.client.get()};
    VotingService service{client.client.get(), &notifications, &activity};
    explicit BallotSession(const TestMember &m) {
        await(client->auth().signInWithPassword(m.email, m.password));
    }
};

// The starts argument is interval text added to the current time: "-1 day" gives a vote already
// begun, "2 days" one still ahead. The end is 30 days away in each case, so no vote here is
// refused for having ended.
QString insertVote(const TestTenant &t, const char *type, const char *status, const char *audience,
                   const char *starts) {
    return adminSql("insert into public.votes (association_id, title, type, status, audience, "
                    "start_at, end_at) values ($1, 'Ballot', $2, $3, $4, now() + $5::interval, "
                    "now() + interval '30 days') returning id",
                    {t.associationId.toUtf8(), type, status, audience, starts})
        .value();
}

// Adds one choice to a vote and returns its id. Options keep their text in label and candidates in
// name, so the column follows the table. Both names are joined into the statement because
// identifiers cannot be bound.
QString choiceOf(const TestTenant &t, const QString &voteId, const char *table) {
    const QByteArray column = QByteArray(table) == "vote_options" ? "label" : "name";
    return adminSql("insert into public." + QByteArray(table) + " (association_id, vote_id, " +
                        column + ", order_index) values ($1, $2, 'Choice', 0) returning id",
                    {t.associationId.toUtf8(), voteId.toUtf8()})
        .value();
}

// The message of a refusal that is the service's own (not a backend error), else a marker.
std::string ownRefusal(const std::function<void()> &run) {
    // Catch clauses are tried in order, so a backend error is taken first and gets a prefix that
    // no expected message has. A refusal passed through raw from the backend therefore fails its
    // case, as does a ballot that is "accepted".
    try {
        run();
    } catch (const core::BackendException &e) {
        return "backend error: " + e.text().toStdString();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "accepted";
}

} // namespace

TEST(VotingBallotSubmit, RefusalsArriveAsTheServicesOwnMessagesAndStoreNothing) {
    const TestTenant t = createTenant(), other = createTenant();
    const QString picked = insertVote(t, "formalVote", "active", "selectedMembers", "-1 day");
    // The rule names only the ordinary member, which leaves the secretary outside the vote.
    adminSql("insert into public.vote_eligibility_rules (association_id, vote_id, audience, "
             "selected_member_id) values ($1, $2, 'selectedMembers', $3)",
             {t.associationId.toUtf8(), picked.toUtf8(), t.member.id.toUtf8()});
    const QString pickedOption = choiceOf(t, picked, "vote_options");
    const QString draft = insertVote(t, "formalVote", "draft", "allMembers", "-1 day");
    // The draft has begun and has a valid option, so its status is the only reason left for a
    // refusal.
    const QString draftOption = choiceOf(t, draft, "vote_options");
    const QString ahead = insertVote(t, "formalVote", "scheduled", "allMembers", "2 days");
    const QString aheadOption = choiceOf(t, ahead, "vote_options");
    const QString open = insertVote(t, "formalVote", "active", "allMembers", "-1 day");
    // This option's id is not kept, since the cases on the open vote send either nothing or an
    // option of another vote.
    choiceOf(t, open, "vote_options");
    const QString election = insertVote(t, "leadershipElection", "active", "allMembers", "-1 day");
    const QString foreign = insertVote(other, "formalVote", "active", "allMembers", "-1 day");
    const QString foreignOption = choiceOf(other, foreign, "vote_options");

    BallotSession member(t.member), secretary(t.secretary);
    struct Case {
        const char *what;
        // Points at one of the two sessions above, which must outlive the list of cases.
        BallotSession *voter;
        QString voteId;
        QStringList options;
        QStringList candidates;
        std::string message;
    };
    // A draft and another association's vote give the same "Vote not found.", so the caller cannot
    // tell from the message that either exists.
    const QList<Case> cases{
        {"a manager not among the picked",
         &secretary,
         picked,
         {pickedOption},
         {},
         "You are not eligible to vote on this item."},
        {"a draft", &member, draft, {draftOption}, {}, "Vote not found."},
        {"another association's vote", &member, foreign, {foreignOption}, {}, "Vote not found."},
        {"not open yet", &member, ahead, {aheadOption}, {}, "Voting is not currently open."},
        {"no option", &member, open, {}, {}, "Please select at least one option."},
        {"another vote's option",
         &member,
         open,
         {pickedOption},
         {},
         "This selection is not valid for this ballot."},
        {"no candidate", &member, election, {}, {}, "Please select at least one candidate."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            ownRefusal([&] {
                // The candidates are passed twice, as the selection and as the ranking.
                await(c.voter->service.submitVote(c.voteId, c.options, c.candidates, c.candidates));
            }),
            c.message)
            << c.what;
    // Both associations are counted, so a ballot stored with the foreign vote would show too. This
    // must run before the accepted ballot below.
    EXPECT_EQ(adminSql("select count(*) from public.vote_ballots where association_id in ($1, $2)",
                       {t.associationId.toUtf8(), other.associationId.toUtf8()})
                  .value(),
              "0");

    // An election stores the choice as its selection and its ranking, and no option.
    const QString candidate = choiceOf(t, election, "vote_candidates");
    await(member.service.submitVote(election, {}, {candidate}, {candidate}));
    // The three parts are joined into one string for a single comparison: the candidate's id twice
    // and then 0. That also proves the option list is an empty array, because a null part would
    // make the whole result null.
    EXPECT_EQ(adminSql("select array_to_string(selected_candidate_ids, ',') || '|' || "
                       "array_to_string(ranking, ',') || '|' || cardinality(selected_option_ids) "
                       "from public.vote_ballots where vote_id = $1",
                       {election.toUtf8()})
                  .value(),
              candidate + "|" + candidate + "|0");
    // The actions are joined with commas, so a second entry would read "voted,voted" and fail.
    EXPECT_EQ(adminSql("select string_agg(action, ',') from public.vote_audit_logs "
                       "where vote_id = $1",
                       {election.toUtf8()})
                  .value(),
              "voted");
}
