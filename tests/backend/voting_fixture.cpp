/*
 * Sets up votes, their choices and ballots by direct SQL, which lets a test start from states that
 * clients could not create, such as a ballot in a closed vote. The id from createVote goes into
 * addOptions or addCandidates, and the ids these return go into addBallot or a request body.
 * Reading goes the other way, through REST with a caller's token, so the caller's own rights
 * apply. A failed insert of a vote, choice or ballot is reported to the running test but does not
 * stop it.
 */
#include "voting_fixture.h"

#include <gtest/gtest.h>

namespace kelmar::test::voting {

// Builds a PostgreSQL array literal, so two ids become {a,b} and an empty list becomes {}, an
// empty array and not null. Nothing is quoted, so it suits ids but not text with commas or braces.
QString sqlArray(const QStringList &ids) {
    return "{" + ids.join(',') + "}";
}

QString createVote(const QString &associationId, const VoteSetup &setup) {
    const SqlResult r = adminSql(
        "insert into public.votes (association_id, title, type, status, audience, "
        "  result_visibility, is_anonymous, start_at, end_at, timezone) "
        "values ($1, $2, $3, $4, $5, $6, $7::boolean, $8, $9, 'Europe/London') returning id",
        {associationId.toUtf8(), setup.title.toUtf8(), setup.type.toUtf8(), setup.status.toUtf8(),
         setup.audience.toUtf8(), setup.resultVisibility.toUtf8(),
         setup.anonymous ? "true" : "false", setup.startAt.toUtf8(), setup.endAt.toUtf8()});
    // EXPECT is needed here because the ASSERT macros return without a value, which does not
    // compile in a function returning QString.
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    const QString id = r.value();
    int order = 0;
    // One rule without a member always comes first, at sort_order 0. Two selected members then
    // follow at 1 and 2, because order is raised before it is used.
    adminSql("insert into public.vote_eligibility_rules (association_id, vote_id, audience, "
             "sort_order) values ($1, $2, $3, 0)",
             {associationId.toUtf8(), id.toUtf8(), setup.audience.toUtf8()});
    for (const QString &member : setup.selected) {
        const SqlResult s = adminSql(
            "insert into public.vote_eligibility_rules (association_id, vote_id, audience, "
            "selected_member_id, sort_order) values ($1, $2, $3, $4, $5::int)",
            {associationId.toUtf8(), id.toUtf8(), setup.audience.toUtf8(), member.toUtf8(),
             QByteArray::number(++order)});
        EXPECT_TRUE(s.ok) << s.error.toStdString();
    }
    return id;
}

// Table and column names cannot be bound as parameters, so they are put into the SQL text and must
// stay literals from the callers below. Labels are bound as values.
static QStringList addChoices(const char *table, const char *column, const QString &associationId,
                              const QString &voteId, const QStringList &labels) {
    QStringList ids;
    for (int i = 0; i < labels.size(); ++i) {
        const SqlResult r = adminSql(
            QStringLiteral("insert into public.%1 (association_id, vote_id, %2, "
                           "order_index) values ($1, $2, $3, $4::int) returning id")
                .arg(table, column)
                .toUtf8(),
            {associationId.toUtf8(), voteId.toUtf8(), labels[i].toUtf8(), QByteArray::number(i)});
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        // Ids are collected in the order of the labels, which is also their order_index, so ids[0]
        // belongs to labels[0]. Callers rely on this when they pick a choice by position.
        ids << r.value();
    }
    return ids;
}

QStringList addOptions(const QString &associationId, const QString &voteId,
                       const QStringList &labels) {
    return addChoices("vote_options", "label", associationId, voteId, labels);
}

QStringList addCandidates(const QString &associationId, const QString &voteId,
                          const QStringList &names) {
    return addChoices("vote_candidates", "name", associationId, voteId, names);
}

// Writes to the table without going through REST, and takes the voting time from the database. The
// casts to uuid[] make a malformed id fail the insert.
void addBallot(const QString &associationId, const QString &voteId, const QString &voterId,
               const QStringList &optionIds, const QStringList &candidateIds,
               const QStringList &ranking) {
    const SqlResult r = adminSql(
        "insert into public.vote_ballots (association_id, vote_id, voter_user_id, "
        "selected_option_ids, selected_candidate_ids, ranking, responded_at) "
        "values ($1, $2, $3, $4::uuid[], $5::uuid[], $6::uuid[], now())",
        {associationId.toUtf8(), voteId.toUtf8(), voterId.toUtf8(), sqlArray(optionIds).toUtf8(),
         sqlArray(candidateIds).toUtf8(), sqlArray(ranking).toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
}

// Any status but 200 gives an empty array, just as a query without matches does. Pass status when
// a test must tell a refusal from no rows.
QJsonArray readAs(const QByteArray &token, const QString &path, int *status) {
    const HttpResult r = api("GET", "/rest/v1/" + path, {}, token);
    if (status)
        *status = r.status;
    return r.status == 200 ? r.array() : QJsonArray();
}

} // namespace kelmar::test::voting
