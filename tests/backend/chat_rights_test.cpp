// One-to-one chat across two associations and the roles: opening a conversation, writing,
// reading, clearing and the upkeep of its summary, the private attachments bucket, the private
// "chat_<id>" topic, blocks and reports.
#include "realtime_fixture.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"

#include <QJsonArray>
#include <QUrl>

#include <future>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Calls a database function by name over REST, with the arguments matched by key. An empty token
// makes the call anonymous, which the refusal cases below use.
HttpResult rpc(const char *name, const QJsonObject &args, const QByteArray &token) {
    return api("POST", QStringLiteral("/rest/v1/rpc/") + name, toJson(args), token);
}

// A function that returns a single value answers with a bare JSON value, while QJsonDocument
// parses only an array or object at the top level, hence the added brackets. A string loses its
// quotes, a boolean becomes "true" or "false", and null, an error object or a body that does not
// parse becomes an empty string.
QString scalar(const HttpResult &r) {
    return QJsonDocument::fromJson("[" + r.body + "]").array().at(0).toVariant().toString();
}

// Returns the whole answer rather than the id, so that refusal tests can look at the status. The
// association defaults to JSON null, which leaves it unnamed in the call.
HttpResult openConversation(const TestMember &me, const QString &otherId,
                            const QJsonValue &association = QJsonValue::Null) {
    return rpc(
        "get_or_create_conversation",
        {{"p_user_one_id", me.id}, {"p_user_two_id", otherId}, {"p_association_id", association}},
        me.token);
}

// Uses EXPECT because gtest's ASSERT macros work only in functions that return void. After a
// failed opening the caller therefore goes on with whatever scalar() makes of the error body.
QString conversationOf(const TestMember &me, const QString &otherId) {
    const HttpResult r = openConversation(me, otherId);
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return scalar(r);
}

// A row that the server accepts when sender and receiver are the pair of the conversation; refusal
// tests change one thing in it at a time. The creation time is fixed, so a test that depends on
// the order of messages must set its own.
QJsonObject textRow(const QString &conversation, const QString &sender, const QString &receiver,
                    const QString &text = QStringLiteral("hello")) {
    return {{"conversation_id", conversation},
            {"sender_id", sender},
            {"receiver_id", receiver},
            {"message", text},
            {"type", "text"},
            {"created_at", "2026-01-05T10:00:00Z"}};
}

// The Prefer header asks for the inserted row back, so the answer carries the row as well as the
// status.
HttpResult send(const QJsonObject &row, const QByteArray &token) {
    return api("POST", "/rest/v1/messages", toJson(row), token,
               {{"Prefer", "return=representation"}});
}

// Gives last message, its sender, then the unread counts of user one and user two, in that order;
// callers take the counts with mid(2). The '<null>' marker keeps an SQL null apart from an empty
// text. An unknown id gives an empty list, which matches no expected summary.
QStringList conversationSummary(const QString &id) {
    const SqlResult r = adminSql("select coalesce(last_message, '<null>'), "
                                 "  coalesce(last_message_sender_id::text, '<null>'), "
                                 "  unread_count_user_one, unread_count_user_two "
                                 "from public.conversations where id = $1",
                                 {id.toUtf8()});
    return r.rows.value(0);
}

// Counts over the admin connection, so the result does not depend on which rows a user's token may
// see.
int messageCount(const QString &conversation) {
    return adminSql("select count(*) from public.messages where conversation_id = $1",
                    {conversation.toUtf8()})
        .value()
        .toInt();
}

// The body is the same for every upload; only token, key and content type decide the outcome. With
// x-upsert false an existing key is refused rather than replaced, so each upload that should
// succeed needs a fresh key.
HttpResult uploadChat(const QByteArray &token, const QString &key, const QByteArray &type) {
    return api("POST", "/storage/v1/object/chat-media/" + key, "bytes", token,
               {{"Content-Type", type}, {"x-upsert", "false"}});
}

// A private "chat_<id>" join that also hears the inserts of `messages` and the updates of
// `conversations`.
QJsonObject chatJoin(const QString &conversation, const QByteArray &token) {
    // toObject() returns copies, so the changed config has to be stored back into the payload and
    // the payload into the frame, or the subscriptions would be lost.
    QJsonObject frame = plainJoin("chat_" + conversation, "1", false, false, {}, true, token);
    QJsonObject payload = frame["payload"].toObject();
    QJsonObject config = payload["config"].toObject();
    // Neither subscription has a filter on the conversation, so a reader of these changes has to
    // pick out the one it waits for.
    config["postgres_changes"] = QJsonArray{
        QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "messages"}},
        QJsonObject{{"event", "UPDATE"}, {"schema", "public"}, {"table", "conversations"}}};
    payload["config"] = config;
    frame["payload"] = payload;
    return frame;
}

// A pair A.member / A.admin with a conversation, a third member of A and another association.
struct World {
    // Members are initialised in the order they are declared: the third member needs A's
    // association, and the conversation needs A's member and administrator. Keep that order when
    // adding fields. The conversation starts without messages.
    TestTenant a = createTenant();
    TestTenant b = createTenant();
    TestMember third = addMember(a.associationId);
    QString conversation = conversationOf(a.member, a.admin.id);
};

} // namespace

// Compares the ids that permitted openings return, then checks that each refused opening fails and
// that the refusals leave no conversation behind.
TEST(ChatRights, OpeningAConversationActsOnlyAsTheCallerInTheCallersAssociation) {
    World w;
    ASSERT_FALSE(w.conversation.isEmpty());
    // Either side, in either order, finds the same conversation.
    EXPECT_EQ(conversationOf(w.a.admin, w.a.member.id), w.conversation);
    // Naming one's own association explicitly gives the same result as leaving it null.
    EXPECT_EQ(scalar(openConversation(w.a.member, w.a.admin.id, w.a.associationId)),
              w.conversation);

    // The last argument creates the account already deactivated, so it is tested both as target
    // and as caller.
    const TestMember inactive = addMember(w.a.associationId, "member", false);
    struct Case {
        const char *what;
        HttpResult answer;
    };
    // The calls run while the array is being built, top to bottom, so all of them are over before
    // the loop looks at the first answer.
    const Case refused[] = {
        {"for someone else", rpc("get_or_create_conversation",
                                 {{"p_user_one_id", w.a.admin.id},
                                  {"p_user_two_id", w.third.id},
                                  {"p_association_id", w.a.associationId}},
                                 w.a.member.token)},
        {"with another association's user", openConversation(w.a.member, w.b.member.id)},
        {"naming another association", openConversation(w.a.member, w.third.id, w.b.associationId)},
        {"with a deactivated member", openConversation(w.a.member, inactive.id)},
        {"from a deactivated member", openConversation(inactive, w.a.member.id)},
        {"with oneself", openConversation(w.a.member, w.a.member.id)},
        {"anonymously", rpc("get_or_create_conversation",
                            {{"p_user_one_id", w.a.member.id},
                             {"p_user_two_id", w.third.id},
                             {"p_association_id", QJsonValue::Null}},
                            {})},
        {"with a non-uuid", rpc("get_or_create_conversation",
                                {{"p_user_one_id", w.a.member.id},
                                 {"p_user_two_id", "x"},
                                 {"p_association_id", QJsonValue::Null}},
                                w.a.member.token)},
    };
    for (const Case &c : refused) {
        EXPECT_GE(c.answer.status, 400) << c.what << ": " << c.answer.body.toStdString();
        EXPECT_NE(c.answer.status, 200) << c.what;
    }
    // Neither the third member nor the deactivated one takes part in any permitted opening of this
    // test, so a single row here would mean that a refused call had still written one.
    EXPECT_EQ(adminSql("select count(*) from public.conversations where $1 in (user_one_id, "
                       "user_two_id) or $2 in (user_one_id, user_two_id)",
                       {w.third.id.toUtf8(), inactive.id.toUtf8()})
                  .value(),
              "0");
}

// The two sides open the same new pair at once and in opposite order, so both calls may find no
// conversation yet. Both must still succeed with one shared id.
TEST(ChatRights, ConcurrentOpeningsOfANewPairGiveOneConversation) {
    const TestTenant t = createTenant();
    // launch::async forces a thread of its own; a deferred call would run only inside get(), and
    // the two openings would follow one another.
    auto first =
        std::async(std::launch::async, [&] { return openConversation(t.member, t.secretary.id); });
    auto second =
        std::async(std::launch::async, [&] { return openConversation(t.secretary, t.member.id); });
    const HttpResult one = first.get();
    const HttpResult two = second.get();
    ASSERT_EQ(one.status, 200) << one.body.toStdString();
    ASSERT_EQ(two.status, 200) << two.body.toStdString();
    EXPECT_EQ(scalar(one), scalar(two));
}

// Sends one accepted message in each direction, then rows that each break one rule, and counts the
// stored messages at the end.
TEST(ChatRights, OnlyTheSenderWritesToTheOtherParticipant) {
    World w;
    const QString c = w.conversation;
    const TestMember &m = w.a.member;
    const TestMember &admin = w.a.admin;

    // These two show that the plain row is acceptable from either side, so a refusal below comes
    // from what the case changes. They are also the 2 messages counted after the loop.
    EXPECT_EQ(send(textRow(c, m.id, admin.id), m.token).status, 201);
    EXPECT_EQ(send(textRow(c, admin.id, m.id), admin.token).status, 201);

    QJsonObject preRead = textRow(c, m.id, admin.id);
    preRead["is_read"] = true;
    // The path starts with the administrator's id while the sender is the member, so the row
    // points into the folder of the other participant.
    QJsonObject foreignMedia = textRow(c, m.id, admin.id);
    foreignMedia["type"] = "image";
    foreignMedia["media_url"] = admin.id + "/" + c + "/1.png";
    QJsonObject oddType = textRow(c, m.id, admin.id);
    oddType["type"] = "sticker";
    // The accepted rows carry no id; this one differs only in choosing its own.
    QJsonObject ownId = textRow(c, m.id, admin.id);
    ownId["id"] = "00000000-0000-4000-8000-000000000001";
    struct Case {
        const char *what;
        QJsonObject row;
        QByteArray token;
    };
    // The NUL text is joined from parts because a QString made from a plain C string literal ends
    // at the first NUL and would hold only "a".
    const Case refused[] = {
        {"a third member as sender", textRow(c, w.third.id, admin.id), w.third.token},
        {"a third member posing as the sender", textRow(c, m.id, admin.id), w.third.token},
        {"to a third member", textRow(c, m.id, w.third.id), m.token},
        {"to oneself", textRow(c, m.id, m.id), m.token},
        {"another association's administrator", textRow(c, w.b.admin.id, admin.id),
         w.b.admin.token},
        {"anonymous", textRow(c, m.id, admin.id), {}},
        {"already read", preRead, m.token},
        {"the other's object", foreignMedia, m.token},
        {"an unknown type", oddType, m.token},
        {"an own id", ownId, m.token},
        {"an empty text", textRow(c, m.id, admin.id, ""), m.token},
        {"a NUL byte", textRow(c, m.id, admin.id, QString("a") + QChar(0) + "b"), m.token},
        {"an overlong text", textRow(c, m.id, admin.id, QString(8001, 'x')), m.token},
    };
    for (const Case &k : refused) {
        const HttpResult r = send(k.row, k.token);
        EXPECT_GE(r.status, 400) << k.what << ": " << r.body.toStdString();
    }
    // Besides the statuses, the count shows that no refused row was stored: one message from each
    // side and nothing more.
    EXPECT_EQ(messageCount(c), 2);

    // A member deactivated after the conversation began can no longer write or be written to.
    adminSql("update public.users set is_active = false where id = $1", {admin.id.toUtf8()});
    // The same row was accepted at the start of the test; only the receiver's is_active flag has
    // changed since.
    EXPECT_GE(send(textRow(c, m.id, admin.id), m.token).status, 400);
    adminSql("update public.users set is_active = true where id = $1", {admin.id.toUtf8()});
}

// Follows the summary through two messages, one read and a clearing, comparing the stored row
// after each step.
TEST(ChatRights, TheUpkeepKeepsTheLastMessageAndBothCountersTrue) {
    World w;
    const QString c = w.conversation;
    const TestMember &m = w.a.member;
    const TestMember &admin = w.a.admin;
    // The pair is stored as user one and user two, and the test does not assume which of them is
    // the member. PostgreSQL writes a true boolean as "t" in text form.
    const bool memberIsOne =
        adminSql("select user_one_id = $2 from public.conversations where id = $1",
                 {c.toUtf8(), m.id.toUtf8()})
            .value() == "t";
    // Puts the expected counts into column order. If the administrator is user one, counters(0, 2)
    // gives {"2", "0"}; if the member is, it gives {"0", "2"}.
    auto counters = [&](int memberUnread, int adminUnread) {
        return memberIsOne
                   ? QStringList{QString::number(memberUnread), QString::number(adminUnread)}
                   : QStringList{QString::number(adminUnread), QString::number(memberUnread)};
    };

    // "one" keeps the fixed time of 10:00 and "two" is set to 11:00, so which message is last is
    // beyond doubt. With equal times it would be open.
    send(textRow(c, m.id, admin.id, "one"), m.token);
    QJsonObject later = textRow(c, m.id, admin.id, "two");
    later["created_at"] = "2026-01-05T11:00:00Z";
    send(later, m.token);
    // Both messages are unread for the administrator, who receives them; the member's own messages
    // do not count for the member.
    EXPECT_EQ(conversationSummary(c), QStringList({"two", m.id}) + counters(0, 2));

    // The receiver's live read of one message lowers the counter by one.
    const QString first = adminSql("select id from public.messages where conversation_id = $1 "
                                   "and message = 'one'",
                                   {c.toUtf8()})
                              .value();
    // The update names a single message by id, so the other stays unread and the administrator's
    // count goes from 2 to 1.
    EXPECT_EQ(
        api("PATCH", "/rest/v1/messages?id=eq." + first, R"({"is_read":true})", admin.token).status,
        204);
    EXPECT_EQ(conversationSummary(c).mid(2), counters(0, 1));
    // The sender cannot mark it read for the receiver.
    api("PATCH", "/rest/v1/messages?conversation_id=eq." + c, R"({"is_read":true})", m.token);
    // Message "two" is still unread at this point, so an update by its sender that took effect
    // would bring the count down to 0. The request's status is left out because the stored count
    // is what matters.
    EXPECT_EQ(conversationSummary(c).mid(2), counters(0, 1));

    // Clearing empties the summary, so the conversation leaves the lists.
    EXPECT_EQ(api("DELETE", "/rest/v1/messages?conversation_id=eq." + c, {}, admin.token).status,
              204);
    // The administrator's delete also covers messages the member sent: both rows go, the text and
    // sender become null, and the count left at 1 returns to 0.
    EXPECT_EQ(conversationSummary(c), QStringList({"<null>", "<null>"}) + counters(0, 0));
}

// Tries reads and writes with the token of each outsider, then looks at the stored rows over the
// admin connection.
TEST(ChatRights, OutsidersReadChangeAndClearNothingOfThePair) {
    World w;
    const QString c = w.conversation;
    // With one message stored, an empty list below means that it was hidden and not that there was
    // nothing to see.
    ASSERT_EQ(send(textRow(c, w.a.member.id, w.a.admin.id), w.a.member.token).status, 201);

    struct Case {
        const char *who;
        QByteArray token;
    };
    const Case outsiders[] = {{"a third member", w.third.token},
                              {"A's treasurer", w.a.treasurer.token},
                              {"another association's administrator", w.b.admin.token},
                              {"anonymous", {}}};
    for (const Case &o : outsiders) {
        SCOPED_TRACE(o.who);
        const HttpResult msgs =
            api("GET", "/rest/v1/messages?conversation_id=eq." + c, {}, o.token);
        // The size is checked rather than the status, since row-level rules can answer a read with
        // an empty list instead of an error.
        EXPECT_EQ(msgs.array().size(), 0) << msgs.body.toStdString();
        const HttpResult conv = api("GET", "/rest/v1/conversations?id=eq." + c, {}, o.token);
        EXPECT_EQ(conv.array().size(), 0) << conv.body.toStdString();
        // The answers to these writes are not examined: an update or delete whose rows are all
        // filtered out may still report success. The counts after the loop decide.
        api("PATCH", "/rest/v1/messages?conversation_id=eq." + c, R"({"is_read":true})", o.token);
        api("DELETE", "/rest/v1/messages?conversation_id=eq." + c, {}, o.token);
        api("PATCH", "/rest/v1/conversations?id=eq." + c,
            R"({"unread_count_user_one":0,"unread_count_user_two":0})", o.token);
        const HttpResult blocks = api("GET", "/rest/v1/community_member_blocks", {}, o.token);
        EXPECT_EQ(blocks.array().size(), 0);
    }
    // Four outsiders have each tried to delete the message by now; the query after this one shows
    // that none of them marked it read either.
    EXPECT_EQ(messageCount(c), 1);
    EXPECT_EQ(adminSql("select count(*) from public.messages where conversation_id = $1 "
                       "and is_read",
                       {c.toUtf8()})
                  .value(),
              "0");
    // Participants never insert or delete conversations directly.
    EXPECT_GE(api("POST", "/rest/v1/conversations",
                  toJson(QJsonObject{{"user_one_id", w.a.member.id}, {"user_two_id", w.third.id}}),
                  w.a.member.token)
                  .status,
              400);
    api("DELETE", "/rest/v1/conversations?id=eq." + c, {}, w.a.member.token);
    // The delete was sent by a participant with no check on its answer, so the row's survival is
    // the evidence.
    EXPECT_EQ(
        adminSql("select count(*) from public.conversations where id = $1", {c.toUtf8()}).value(),
        "1");
}

// Uploads to permitted and forbidden places first, then takes one stored object through reading,
// signing and deleting with different tokens.
TEST(ChatRights, AttachmentsArePrivateToThePair) {
    World w;
    const QString c = w.conversation;
    // Accepted keys have the form uploader id, conversation id, file name. The refused keys below
    // depart from it in the folder's owner, the conversation part or the depth.
    const QString own = w.a.member.id + "/" + c + "/";

    struct Upload {
        const char *what;
        QByteArray token;
        QString key;
        QByteArray type;
        bool stored;
    };
    // Every key ends in a different file name, so a refusal cannot come from an object stored by
    // an earlier case.
    const Upload uploads[] = {
        {"a picture in one's own folder", w.a.member.token, own + "1.png", "image/png", true},
        {"a voice note", w.a.member.token, own + "2.m4a", "audio/mp4", true},
        {"a file", w.a.member.token, own + "3", "application/octet-stream", true},
        {"an unlisted type", w.a.member.token, own + "4.html", "text/html", false},
        {"into the other's folder", w.a.member.token, w.a.admin.id + "/" + c + "/5.png",
         "image/png", false},
        {"into a conversation of others", w.third.token, w.third.id + "/" + c + "/6.png",
         "image/png", false},
        {"into the temporary folder", w.a.member.token, w.a.member.id + "/temp/7.png", "image/png",
         false},
        {"one level too deep", w.a.member.token, own + "x/8.png", "image/png", false},
        {"another association", w.b.admin.token, w.b.admin.id + "/" + c + "/9.png", "image/png",
         false},
        {"anonymous", {}, own + "10.png", "image/png", false},
    };
    for (const Upload &u : uploads) {
        const HttpResult r = uploadChat(u.token, u.key, u.type);
        EXPECT_EQ(r.status == 200, u.stored)
            << u.what << ": " << r.status << ' ' << r.body.toStdString();
    }

    const QString key = own + "1.png";
    struct Reader {
        const char *who;
        QByteArray token;
        bool reads;
    };
    // The order matters, because each reader also tries to delete the object at the end of its
    // turn. The sender goes first, so the receiver's successful read already shows that the
    // sender's delete removed nothing.
    const Reader readers[] = {{"the sender", w.a.member.token, true},
                              {"the receiver", w.a.admin.token, true},
                              {"a third member", w.third.token, false},
                              {"another association's administrator", w.b.admin.token, false},
                              {"anonymous", {}, false}};
    for (const Reader &r : readers) {
        SCOPED_TRACE(r.who);
        EXPECT_EQ(
            api("GET", "/storage/v1/object/authenticated/chat-media/" + key, {}, r.token).status ==
                200,
            r.reads);
        // Signing is tested next to reading because a signed link would otherwise be a way round
        // the read rule: whoever may not read may not create one either.
        const HttpResult sign = api("POST", "/storage/v1/object/sign/chat-media/" + key,
                                    R"({"expiresIn":1800})", r.token);
        EXPECT_EQ(sign.status == 200, r.reads) << sign.body.toStdString();
        api("DELETE", "/storage/v1/object/chat-media/" + key, {}, r.token);
    }
    // Nothing is served by public address, and nobody removed the object.
    EXPECT_NE(api("GET", "/storage/v1/object/public/chat-media/" + key).status, 200);
    // All five delete attempts are over at this point, and their answers were not examined; a
    // successful read by the receiver shows that the object is still there.
    EXPECT_EQ(api("GET", "/storage/v1/object/authenticated/chat-media/" + key, {}, w.a.admin.token)
                  .status,
              200);
}

// Checks who may join the private topic, then that a public channel with the same name stays apart
// from it in both directions.
TEST(ChatRights, TheChatTopicAdmitsOnlyTheTwoParticipants) {
    World w;
    const QString c = w.conversation;
    struct Case {
        const char *who;
        QByteArray token;
        bool admitted;
    };
    const Case cases[] = {{"the member", w.a.member.token, true},
                          {"the administrator", w.a.admin.token, true},
                          {"a third member", w.third.token, false},
                          {"another association's administrator", w.b.admin.token, false},
                          {"anonymous", {}, false}};
    // Each case gets a new socket, so an earlier join cannot affect the next answer.
    for (const Case &k : cases) {
        TestSocket s;
        const QString answer = joinAnswer(s, chatJoin(c, k.token));
        EXPECT_EQ(answer == "ok", k.admitted) << k.who << ": " << answer.toStdString();
    }
    // A public join of the same name hears neither the typing nor the messages of the pair.
    TestSocket member, admin, eavesdropper;
    ASSERT_EQ(joinAnswer(member, chatJoin(c, w.a.member.token)), "ok");
    ASSERT_EQ(joinAnswer(admin, chatJoin(c, w.a.admin.token)), "ok");
    // The third member's join differs from a private one only in the private flag. It has to
    // succeed, otherwise the silence checked later would prove nothing.
    QJsonObject open = chatJoin(c, w.third.token);
    QJsonObject payload = open["payload"].toObject();
    QJsonObject config = payload["config"].toObject();
    config["private"] = false;
    payload["config"] = config;
    open["payload"] = payload;
    ASSERT_EQ(joinAnswer(eavesdropper, open), "ok");

    const QJsonObject typing{{"sender_id", w.a.member.id},
                             {"receiver_id", w.a.admin.id},
                             {"conversation_id", c},
                             {"is_typing", true},
                             {"at", "2026-01-05T10:00:00Z"}};
    // join_ref repeats the "1" that chatJoin passes for the join, tying the broadcast to that
    // joined channel; ref numbers the message itself.
    member.send(
        {{"topic", "realtime:chat_" + c},
         {"event", "broadcast"},
         {"payload", QJsonObject{{"type", "broadcast"}, {"event", "typing"}, {"payload", typing}}},
         {"ref", "2"},
         {"join_ref", "1"}});
    // The outer payload is the broadcast envelope with its type and event name; the typing data
    // sits in the payload inside it.
    const QJsonObject heard = admin.waitFor("broadcast", "realtime:chat_" + c);
    EXPECT_EQ(heard["payload"].toObject()["payload"].toObject()["is_typing"].toBool(), true);

    // The third member's own broadcast on the public channel reaches no participant.
    eavesdropper.send(
        {{"topic", "realtime:chat_" + c},
         {"event", "broadcast"},
         {"payload", QJsonObject{{"type", "broadcast"}, {"event", "typing"}, {"payload", typing}}},
         {"ref", "2"},
         {"join_ref", "1"}});
    // This insert gives the database subscriptions something to report. Its text is textRow's
    // default, "hello", which the loop below looks for.
    ASSERT_EQ(send(textRow(c, w.a.member.id, w.a.admin.id), w.a.member.token).status, 201);
    // The set-up's own rows of the conversation may still be arriving before it.
    bool hello = false;
    // Reads up to 20 changes, since updates of the conversation row arrive on the same topic.
    // Their record has no message field, so they compare unequal and are passed over. An empty
    // object means that nothing more came in time.
    for (int i = 0; i < 20 && !hello; ++i) {
        const QJsonObject change = admin.waitFor("postgres_changes", "realtime:chat_" + c);
        if (change.isEmpty())
            break;
        hello = change["payload"]["data"]["record"]["message"] == "hello";
    }
    EXPECT_TRUE(hello);
    // Runs after the administrator has received the message, so a leak has had time to arrive.
    // Other frames are allowed; only database changes and broadcasts count as failures. It stops
    // at the first empty wait of 300 or after five frames.
    for (int i = 0; i < 5; ++i) {
        const QJsonObject next = eavesdropper.next(300);
        if (next.isEmpty())
            break;
        EXPECT_NE(next["event"].toString(), "postgres_changes")
            << QJsonDocument(next).toJson().toStdString();
        EXPECT_NE(next["event"].toString(), "broadcast");
    }
    // Nor does the participant hear the eavesdropper's typing.
    for (QJsonObject next = admin.next(300); !next.isEmpty(); next = admin.next(300))
        EXPECT_NE(next["event"].toString(), "broadcast")
            << QJsonDocument(next).toJson().toStdString();
}

// Takes one pair from open to blocked and back, checking the permission function and the real
// writes at each stage.
TEST(ChatRights, ABlockClosesThePairBothWaysAndOnlyTheBlockerSeesIt) {
    World w;
    const TestMember &m = w.a.member;
    const QString c = w.conversation;
    // Gives "true" or "false" as text. A failed call gives neither, so it cannot pass for a
    // refusal.
    auto allowed = [](const TestMember &who, const QString &target) {
        return scalar(rpc("community_chat_allowed", {{"p_target_user_id", target}}, who.token));
    };
    // Fixes the answers before any block exists: a fellow member is allowed, while another
    // association's member and oneself are not.
    EXPECT_EQ(allowed(m, w.a.treasurer.id), "true");
    EXPECT_EQ(allowed(m, w.b.member.id), "false");
    EXPECT_EQ(allowed(m, m.id), "false");

    // Blocks are made only through the procedure, only of one's own association's members.
    EXPECT_GE(api("POST", "/rest/v1/community_member_blocks",
                  toJson(QJsonObject{{"blocker_user_id", m.id},
                                     {"blocked_user_id", w.a.treasurer.id},
                                     {"association_id", w.a.associationId}}),
                  m.token)
                  .status,
              400);
    EXPECT_GE(rpc("community_set_member_block",
                  {{"p_target_user_id", w.b.member.id}, {"p_blocked", true}}, m.token)
                  .status,
              400);
    EXPECT_GE(rpc("community_set_member_block",
                  {{"p_target_user_id", w.a.treasurer.id}, {"p_blocked", true}}, {})
                  .status,
              400);

    const HttpResult block =
        rpc("community_set_member_block", {{"p_target_user_id", w.a.admin.id}, {"p_blocked", true}},
            m.token);
    ASSERT_EQ(block.status, 200) << block.body.toStdString();
    // Only the member has blocked, yet the answer is the same asked from either side.
    EXPECT_EQ(allowed(m, w.a.admin.id), "false");
    EXPECT_EQ(allowed(w.a.admin, m.id), "false");
    // The function's answer alone would not stop a client that posts directly, so the insert
    // itself is tried from both sides.
    EXPECT_GE(send(textRow(c, m.id, w.a.admin.id), m.token).status, 400);
    EXPECT_GE(send(textRow(c, w.a.admin.id, m.id), w.a.admin.token).status, 400);
    // The conversation already exists, but the blocked side cannot fetch it through the opening
    // call either.
    EXPECT_GE(openConversation(w.a.admin, m.id).status, 400);
    // Exactly one row also shows that the member's refused attempts above, the direct insert and
    // the block across associations, stored nothing.
    EXPECT_EQ(api("GET", "/rest/v1/community_member_blocks?select=blocked_user_id", {}, m.token)
                  .array()
                  .size(),
              1);
    EXPECT_EQ(api("GET", "/rest/v1/community_member_blocks", {}, w.a.admin.token).array().size(),
              0);

    rpc("community_set_member_block", {{"p_target_user_id", w.a.admin.id}, {"p_blocked", false}},
        m.token);
    EXPECT_EQ(allowed(m, w.a.admin.id), "true");
    // The row is the one refused to the administrator during the block, so lifting it restores
    // writing in the existing conversation.
    EXPECT_EQ(send(textRow(c, w.a.admin.id, m.id), w.a.admin.token).status, 201);
}

// Reports the administrator, compares the notices with the expected receivers, then goes through
// the refused reports.
TEST(ChatRights, AReportNotifiesTheActiveAdministratorsOnly) {
    World w;
    // Both have the administrator role and differ in the active flag; only the first may appear
    // among the receivers.
    const TestMember secondAdmin = addMember(w.a.associationId, "assoc_admin");
    const TestMember formerAdmin = addMember(w.a.associationId, "assoc_admin", false);
    const HttpResult r =
        rpc("chat_report_user",
            {{"p_reported_user_id", w.a.admin.id}, {"p_conversation_id", w.conversation}},
            w.a.member.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const SqlResult notices = adminSql(
        "select user_id, type, title, data ->> 'reported_user_id', data ->> 'conversation_id' "
        "from public.notifications where type = 'user_reported' and association_id = $1 "
        "order by user_id",
        {w.a.associationId.toUtf8()});
    QStringList receivers;
    for (const QStringList &row : notices.rows) {
        receivers << row[0];
        EXPECT_EQ(row[2], "User reported");
        EXPECT_EQ(row[3], w.a.admin.id);
        EXPECT_EQ(row[4], w.conversation);
    }
    // The reported administrator is notified too, being active. Sorting the ids as text gives the
    // order of the query's uuid sort, as both compare the same lowercase hex digits from the left.
    // Comparing whole lists also rules out a second notice to the same person.
    QStringList expected{w.a.admin.id, secondAdmin.id};
    expected.sort();
    EXPECT_EQ(receivers, expected);
    EXPECT_FALSE(receivers.contains(formerAdmin.id));

    // Refused: a conversation that is not the reporter's, another association's member, anonymous.
    EXPECT_GE(rpc("chat_report_user",
                  {{"p_reported_user_id", w.a.admin.id}, {"p_conversation_id", w.conversation}},
                  w.third.token)
                  .status,
              400);
    EXPECT_GE(rpc("chat_report_user",
                  {{"p_reported_user_id", w.b.member.id}, {"p_conversation_id", QJsonValue::Null}},
                  w.a.member.token)
                  .status,
              400);
    EXPECT_GE(rpc("chat_report_user",
                  {{"p_reported_user_id", w.a.admin.id}, {"p_conversation_id", QJsonValue::Null}},
                  {})
                  .status,
              400);

    // With no administrator who could read it, the report fails and says why.
    const TestTenant lone = createTenant();
    // A new tenant is used so that the administrators added above do not count. Switching off its
    // administrator leaves nobody to notify, although reporter and reported are valid.
    adminSql("update public.users set is_active = false where id = $1", {lone.admin.id.toUtf8()});
    const HttpResult none =
        rpc("chat_report_user",
            {{"p_reported_user_id", lone.treasurer.id}, {"p_conversation_id", QJsonValue::Null}},
            lone.member.token);
    EXPECT_GE(none.status, 400);
    EXPECT_TRUE(none.body.contains("no administrator can receive reports"))
        << none.body.toStdString();
}

// Covers what a block does to channels that are already open, to new joins and to uploads, and
// that lifting it undoes the last two.
TEST(ChatRights, ABlockedPairNeitherJoinsNorSpeaksOnItsTopicNorWritesItsFolder) {
    World w;
    const QString c = w.conversation;
    const QString topic = "realtime:chat_" + c;
    TestSocket blocked, blocker;
    // Both sides have to be joined before the block is made, because the first check is about
    // channels that were open at that moment.
    ASSERT_EQ(joinAnswer(blocked, chatJoin(c, w.a.admin.token)), "ok");
    ASSERT_EQ(joinAnswer(blocker, chatJoin(c, w.a.member.token)), "ok");

    ASSERT_EQ(rpc("community_set_member_block",
                  {{"p_target_user_id", w.a.admin.id}, {"p_blocked", true}}, w.a.member.token)
                  .status,
              200);
    // The open channels are checked again: each side's is closed with the refusal.
    for (TestSocket *s : {&blocked, &blocker}) {
        // Reads up to ten system frames and passes over those with another status until an error
        // comes. If none does, payload stays empty and the check on the message text fails.
        QJsonObject closed, payload;
        for (int i = 0; i < 10 && closed.isEmpty(); ++i) {
            const QJsonObject m = s->waitFor("system", topic);
            if (m.isEmpty())
                break;
            if (m["payload"]["status"] == "error") {
                closed = m;
                payload = m["payload"].toObject();
            }
        }
        EXPECT_TRUE(payload["message"].toString().contains("do not have permissions"))
            << QJsonDocument(closed).toJson().toStdString();
    }
    struct Attempt {
        const char *who;
        // A reference suffices here, as the members belong to w, which outlives the loop.
        const TestMember &member;
    };
    for (const Attempt &a :
         {Attempt{"the blocked member", w.a.admin}, Attempt{"the blocker", w.a.member}}) {
        SCOPED_TRACE(a.who);
        TestSocket s;
        EXPECT_NE(joinAnswer(s, chatJoin(c, a.member.token)), "ok");
        // The folder is the uploader's own and the file name is new each time, so neither a wrong
        // place nor an existing key can explain the refusal.
        EXPECT_NE(uploadChat(a.member.token, a.member.id + "/" + c + "/" + unique("b") + ".png",
                             "image/png")
                      .status,
                  200);
    }
    // A third member stays out as before; the end of the block opens the pair again.
    rpc("community_set_member_block", {{"p_target_user_id", w.a.admin.id}, {"p_blocked", false}},
        w.a.member.token);
    // A new socket is needed because the channels on the first two were closed by the block.
    TestSocket again;
    EXPECT_EQ(joinAnswer(again, chatJoin(c, w.a.admin.token)), "ok");
    // The key has the same form as those refused during the block, which ties that refusal to the
    // block and not to the path.
    EXPECT_EQ(
        uploadChat(w.a.admin.token, w.a.admin.id + "/" + c + "/after.png", "image/png").status,
        200);
}
