// Many callers writing under one parent row at the same moment, each on a database connection of
// its own, as requests on the server's connections are: every write is stored (none fails on a
// lock another writer holds) and what the parent keeps of its children ends true.
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_meetings.h"
#include "support/test_tenants.h"
#include "voting_fixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kelmar::test;

namespace {

// Builds ready-made SQL statements for each writer, passes them to writeAtOnce as SessionWrites,
// and afterwards reads the parent's state through adminSql as one line of text to compare with a
// literal. The first test runs sixteen sessions of thirty messages over four conversations. The
// second runs a table of cases in turn, each with sixteen sessions of one statement under a single
// parent. Parents and their first rows are set up before the writers start, so the expected
// numbers follow from the writes alone.
constexpr int kWriters = 16;

// SessionWrites carries whole statements with no parameter list, so values have to be written into
// the SQL. Doubling quotes keeps a value inside its literal: O'Neil becomes 'O''Neil'.
QByteArray literal(const QString &text) {
    return "'" + text.toUtf8().replace('\'', "''") + "'";
}

// The first member calls with their own token and is sent as user one, which fixes whose unread
// count conversationState prints first. EXPECT is used because a fatal assertion cannot return
// from a function with a result.
QString conversationBetween(const TestMember &one, const TestMember &two) {
    const HttpResult r = api("POST", "/rest/v1/rpc/get_or_create_conversation",
                             toJson(QJsonObject{{"p_user_one_id", one.id},
                                                {"p_user_two_id", two.id},
                                                {"p_association_id", QJsonValue::Null}}),
                             one.token);
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    // The id arrives as a JSON string with its quotes, and a uuid holds none itself, so removing
    // them all leaves the bare id.
    return QString::fromUtf8(r.body).remove('"');
}

// `count` messages from `from` to `to`, one statement each.
QList<QByteArray> messages(const QString &conversation, const TestMember &from,
                           const TestMember &to, int count) {
    QList<QByteArray> statements;
    for (int i = 0; i < count; ++i)
        statements << "insert into public.messages (conversation_id, sender_id, receiver_id, "
                      "message, type) values (" +
                          literal(conversation) + ", " + literal(from.id) + ", " + literal(to.id) +
                          ", " + literal(QStringLiteral("%1 #%2").arg(from.id).arg(i)) +
                          ", 'text')";
    return statements;
}

// A conversation's stored summary against its messages: "<messages> <unread of one> <unread
// of two> <whether the last message is the newest>".
QString conversationState(const QString &conversation) {
    // One statement reads count, summary and newest message, so they come from the same snapshot.
    // "is not distinct from" yields true or false even where a column is null, whereas a null
    // would turn the whole concatenated line into null. The id settles which message is newest
    // when two share a created_at.
    const SqlResult r = adminSql(
        "select (select count(*) from public.messages m where m.conversation_id = c.id)"
        " || ' ' || c.unread_count_user_one || ' ' || c.unread_count_user_two || ' ' ||"
        " ((c.last_message, c.last_message_sender_id) is not distinct from"
        "  (select (m.message, m.sender_id) from public.messages m"
        "    where m.conversation_id = c.id order by m.created_at desc, m.id desc limit 1))"
        " from public.conversations c where c.id = $1",
        {conversation.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

QString failuresText(const QStringList &failures) {
    return QStringLiteral("%1 failed, first: %2").arg(failures.size()).arg(failures.value(0));
}

} // namespace

TEST(ConcurrentWriters, SixteenSessionsChattingIntoFourConversationsStoreEveryMessage) {
    const TestTenant t = createTenant();
    QList<TestMember> people;
    for (int i = 0; i < 8; ++i)
        people << addMember(t.associationId);
    constexpr int kEach = 30;
    QStringList conversations;
    QList<SessionWrites> sessions;
    // Pairs are people 0 and 1, 2 and 3, up to 6 and 7, so no two conversations share a member and
    // each one's counts stand alone.
    for (int c = 0; c < 4; ++c) {
        const TestMember &one = people[2 * c];
        const TestMember &two = people[2 * c + 1];
        conversations << conversationBetween(one, two);
        // Both of them answering at once, each on two devices.
        for (int device = 0; device < 2; ++device) {
            sessions << SessionWrites{one.id, messages(conversations.last(), one, two, kEach)};
            sessions << SessionWrites{two.id, messages(conversations.last(), two, one, kEach)};
        }
    }
    ASSERT_EQ(sessions.size(), kWriters);

    const QStringList failures = writeAtOnce(sessions);
    EXPECT_TRUE(failures.isEmpty()) << failuresText(failures).toStdString();
    // Four sessions write 30 messages each into a conversation, 120 in all. Each member receives
    // 60 from the other's two devices and nobody reads them, hence 60 unread on both sides. The
    // text is fixed, so it must change along with kEach.
    for (const QString &c : conversations)
        EXPECT_EQ(conversationState(c), "120 60 60 true") << c.toStdString();
}

TEST(ConcurrentWriters, SixteenWritersUnderOneParentAllSucceed) {
    namespace voting = kelmar::test::voting;
    const TestTenant t = createTenant();
    QList<TestMember> members;
    for (int i = 0; i < kWriters; ++i)
        members << addMember(t.associationId);

    const QString conversation = conversationBetween(t.member, t.admin);
    const QString post =
        adminSql("insert into public.community_posts (association_id, author_user_id, body) "
                 "values ($1, $2, 'hello') returning id",
                 {t.associationId.toUtf8(), t.admin.id.toUtf8()})
            .value();
    const QString vote = voting::createVote(t.associationId, {});
    const QStringList options = voting::addOptions(t.associationId, vote, {"Yes", "No"});
    const QString ticket =
        adminSql("insert into public.support_tickets (ticket_number, association_id, "
                 "created_by_user_id, subject) values ('TCK-' || floor(random() * 1e12)::bigint, "
                 "$1, $2, 'Receipts') returning id",
                 {t.associationId.toUtf8(), t.member.id.toUtf8()})
            .value();
    // This opening message is the extra one in the 17 expected after sixteen replies.
    adminSql("insert into public.support_ticket_messages (ticket_id, association_id, "
             "sender_user_id, sender_role, message) values ($1, $2, $3, 'member', 'It fails.')",
             {ticket.toUtf8(), t.associationId.toUtf8(), t.member.id.toUtf8()});
    const QString meeting = createMeeting(t.associationId);
    QList<TestMember> secretaries;
    QStringList participants;
    // Secretary i records participant i, so the sixteen attendance rows differ in both writer and
    // participant.
    for (int i = 0; i < kWriters; ++i) {
        secretaries << addMember(t.associationId, QStringLiteral("secretary"));
        participants << inviteToMeeting(t.associationId, meeting, members[i].id);
    }

    struct Case {
        const char *what;
        // The statement writer `i` runs, and who writer `i` is.
        std::function<QByteArray(int)> write;
        // The lambdas stored here spell out their reference return type. With a deduced type they
        // would return a copy, and the reference handed on by std::function would point to a
        // destroyed object.
        std::function<const TestMember &(int)> writer;
        std::function<QString()> state; // what the parent ends with
        QString expected;
    };
    const auto member = [&](int i) -> const TestMember & {
        return members[i];
    };
    // The inner lambda runs long after this call has ended, so it captures by value and holds its
    // own copy of the parent id. Table and column names cannot be bound as parameters and are
    // joined into the text; only the id is bound.
    const auto count = [](const char *table, const char *parentColumn, const QString &parent) {
        return [=] {
            return adminSql(QByteArray("select count(*) from public.") + table + " where " +
                                parentColumn + " = $1",
                            {parent.toUtf8()})
                .value();
        };
    };
    const Case cases[] = {
        {"messages into one conversation",
         [&](int i) {
             // Even writers are the member and odd ones the administrator, eight each, which gives
             // 8 unread on both sides. The writer function below must use the same parity, or
             // sessions would send in another user's name.
             const TestMember &from = i % 2 ? t.admin : t.member;
             const TestMember &to = i % 2 ? t.member : t.admin;
             return messages(conversation, from, to, 1).first();
         },
         [&](int i) -> const TestMember & { return i % 2 ? t.admin : t.member; },
         [&] { return conversationState(conversation); }, "16 8 8 true"},
        {"comments on one post",
         [&](int) {
             return "select public.community_add_comment(" + literal(post) + ", 'c', null)";
         },
         member, count("community_post_comments", "post_id", post), "16"},
        {"reactions on one post",
         [&](int) {
             return "select public.community_toggle_reaction(" + literal(post) + ", 'like')";
         },
         member, count("community_post_reactions", "post_id", post), "16"},
        {"ballots on one vote",
         [&](int i) {
             // The row goes into vote_responses but the case counts vote_ballots, so it also
             // covers the step that turns a response into a ballot. Options alternate, giving
             // eight ballots to each.
             return "insert into public.vote_responses (association_id, vote_id, voter_user_id, "
                    "selected_option_ids, selected_candidate_ids, ranking, responded_at) values (" +
                    literal(t.associationId) + ", " + literal(vote) + ", " +
                    literal(members[i].id) + ", array[" + literal(options[i % 2]) +
                    "]::uuid[], '{}', '{}', now())";
         },
         member, count("vote_ballots", "vote_id", vote), "16"},
        {"replies on one ticket",
         [&](int i) {
             return "insert into public.support_ticket_messages (ticket_id, sender_user_id, "
                    "sender_role, message) values (" +
                    literal(ticket) + ", " + literal(members[i].id) + ", 'member', 'Any news?')";
         },
         member,
         [&] {
             // The join reaches a single ticket, so min() only lets its status stand beside the
             // aggregate count.
             return adminSql("select count(*) || ' ' || min(t.status) from "
                             "public.support_ticket_messages m join public.support_tickets t "
                             "on t.id = m.ticket_id where m.ticket_id = $1",
                             {ticket.toUtf8()})
                 .value();
         },
         "17 waiting_for_support"},
        {"attendance of one meeting",
         [&](int i) {
             return "insert into public.meeting_attendance (association_id, meeting_id, "
                    "participant_id, status) values (" +
                    literal(t.associationId) + ", " + literal(meeting) + ", " +
                    literal(participants[i]) + ", 'present')";
         },
         [&](int i) -> const TestMember & { return secretaries[i]; },
         count("meeting_attendance", "meeting_id", meeting), "16"},
    };
    // Cases share the tenant but count different tables or parents, so an earlier case does not
    // shift a later one's number. The checks are not fatal, and the remaining cases still run
    // after a failure.
    for (const Case &c : cases) {
        QList<SessionWrites> sessions;
        for (int i = 0; i < kWriters; ++i)
            sessions << SessionWrites{c.writer(i).id, {c.write(i)}};
        const QStringList failures = writeAtOnce(sessions);
        EXPECT_TRUE(failures.isEmpty()) << c.what << ": " << failuresText(failures).toStdString();
        EXPECT_EQ(c.state(), c.expected) << c.what;
    }
}
