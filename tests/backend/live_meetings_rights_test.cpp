// Live meetings' rights: who sees a meeting by its audience policy, who may start, lock, end,
// admit, mute and remove, what one's own participant row may say, the waiting room that cannot
// be skipped, chat as oneself, and the attendance the server derives from live participation.
// Across two associations and the roles, through REST and realtime.
#include "realtime_fixture.h"
#include "rooms/room_tokens.h"

#include "support/admin_sql.h"
#include "support/test_meetings.h"
#include "support/test_room_client.h"
#include "support/test_tenants.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Runs a statement as the superuser and returns its first value. An error fails the test with the
// statement's text, but the test goes on; a statement without a result row gives an empty string.
QString sql(const QByteArray &statement, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(statement, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString() << "\n" << statement.toStdString();
    return r.value();
}

QByteArray u8(const QString &s) {
    return s.toUtf8();
}

// A live meeting hosted by `hostId`, made as the superuser; `extra` sets further columns
// ("status = 'live', waiting_room_enabled = true").
QString liveMeeting(const TestTenant &t, const QString &hostId, const QByteArray &extra = {}) {
    // Created as live at once, without the start step that the REST tests exercise. `extra`
    // follows in a second statement and is joined in as SQL text, so it must be a list of column
    // assignments; a status in it replaces 'live'.
    const QString id = sql("insert into public.live_meetings (association_id, title, host_id, "
                           "scheduled_start, status) values ($1, 'Room', $2, now(), 'live') "
                           "returning id",
                           {u8(t.associationId), u8(hostId)});
    if (!extra.isEmpty())
        sql("update public.live_meetings set " + extra + " where id = $1", {u8(id)});
    return id;
}

void addCohost(const TestTenant &t, const QString &meeting, const QString &userId) {
    sql("insert into public.live_meeting_cohosts (association_id, live_meeting_id, user_id) "
        "values ($1, $2, $3)",
        {u8(t.associationId), u8(meeting), u8(userId)});
}

HttpResult post(const QString &target, const QByteArray &token, const QJsonValue &body,
                const QByteArray &prefer = "return=representation") {
    // PostgREST takes one row or a list of rows, so both JSON forms are accepted. With the default
    // Prefer value the answer holds the stored rows, from which tests read what the server made of
    // the request.
    const QByteArray json = body.isArray() ? toJson(body.toArray()) : toJson(body.toObject());
    return api("POST", "/rest/v1/" + target, json, token, {{"Prefer", prefer}});
}

// PATCH answering the number of rows changed, or minus the status on a refusal.
int patch(const QString &target, const QByteArray &token, const QJsonObject &body) {
    const HttpResult r = api("PATCH", "/rest/v1/" + target, toJson(body), token,
                             {{"Prefer", "return=representation"}});
    // A row hidden from the caller is simply not matched, which gives 200 and 0 rows, while a
    // change that is refused outright gives -403. The tests rely on this difference to tell the
    // two kinds of denial apart.
    return r.status == 200 ? int(r.array().size()) : -r.status;
}

// Counts the rows the caller can read, in the same form as patch(): a status other than 200 comes
// back negative.
int visible(const QString &target, const QByteArray &token) {
    const HttpResult r = api("GET", "/rest/v1/" + target, {}, token);
    return r.status == 200 ? int(r.array().size()) : -r.status;
}

// `name` is put into the query as it stands, so it may be an expression. "role ||
// muted_by_host::text" gives both values in one string, such as "speakertrue".
QString column(const QString &table, const QString &id, const char *name) {
    return adminSql(QByteArray("select ") + name + "::text from public." + u8(table) +
                        " where id = $1",
                    {u8(id)})
        .value();
}

// The row a joining user upserts, with the role and media that user claims.
QJsonObject joinRow(const TestTenant &t, const QString &meeting, const QString &userId,
                    const QString &role, bool media) {
    // The row carries each column a client would send, including muted_by_host set to false. That
    // matters when a muted participant joins again, because the row then also asks for the mute to
    // be lifted.
    return QJsonObject{{"association_id", t.associationId},
                       {"live_meeting_id", meeting},
                       {"user_id", userId},
                       {"user_name", "Someone"},
                       {"role", role},
                       {"status", "joined"},
                       {"participation_mode", media ? "interactive" : "watch_only"},
                       {"can_use_media", media},
                       {"camera_enabled", false},
                       {"mic_enabled", false},
                       {"muted_by_host", false},
                       {"raised_hand", false},
                       {"connection_state", "connecting"},
                       {"joined_at", "2020-01-01T00:00:00"},
                       {"left_at", QJsonValue::Null},
                       {"removed_reason", ""},
                       {"provider_participant_id", ""},
                       {"updated_at", "2020-01-01T00:00:00"}};
}

// Inserts the row, or updates the existing one for the same meeting and user, so leaving and
// joining again stays one row. Returns the status, which is 201 in both cases.
int upsertJoin(const TestTenant &t, const QString &meeting, const TestMember &who,
               const QString &role, bool media) {
    const HttpResult r = post("live_meeting_participants?on_conflict=live_meeting_id,user_id",
                              who.token, joinRow(t, meeting, who.id, role, media),
                              "return=representation,resolution=merge-duplicates");
    return r.status;
}

// Read as the superuser, so an empty result means that the row does not exist, not that the caller
// cannot see it.
QString participantRow(const QString &meeting, const QString &userId) {
    return adminSql("select id from public.live_meeting_participants where live_meeting_id = $1 "
                    "and user_id = $2",
                    {u8(meeting), u8(userId)})
        .value();
}

QString participantStatus(const QString &meeting, const QString &userId) {
    return adminSql("select status from public.live_meeting_participants where "
                    "live_meeting_id = $1 and user_id = $2",
                    {u8(meeting), u8(userId)})
        .value();
}

// A plain insert without a conflict target, so asking twice makes two requests. It claims to be
// admitted already and to be interactive, and the tests check that neither claim is kept.
HttpResult requestEntry(const TestTenant &t, const QString &meeting, const TestMember &who) {
    return post("live_meeting_waiting_room", who.token,
                QJsonObject{{"association_id", t.associationId},
                            {"live_meeting_id", meeting},
                            {"user_id", who.id},
                            {"status", "admitted"}, // the server makes it pending
                            {"requested_mode", "interactive"},
                            {"requested_at", "2020-01-01T00:00:00"}});
}

} // namespace

TEST(LiveMeetingsRights, AudiencePolicyDecidesWhoSeesAMeetingAndItsRows) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // The last argument makes this a member who is not active, to show that belonging to the
    // association is not enough.
    const TestMember inactive = addMember(a.associationId, "member", false);
    const QString all = liveMeeting(a, a.secretary.id);
    const QString roles = liveMeeting(a, a.secretary.id, "participant_policy = 'selected_roles'");
    sql("insert into public.live_meeting_audience_roles (association_id, live_meeting_id, "
        "role_slug) values ($1, $2, 'treasurer')",
        {u8(a.associationId), u8(roles)});
    const QString selected =
        liveMeeting(a, a.secretary.id, "participant_policy = 'selected_members'");
    sql("insert into public.live_meeting_selected_members (association_id, live_meeting_id, "
        "member_id) values ($1, $2, $3)",
        {u8(a.associationId), u8(selected), u8(a.member.id)});
    // Hosted by a plain member, so the member's access to it can come from being the host and not
    // from being an executive.
    const QString execs = liveMeeting(a, a.member.id, "participant_policy = 'executives_only'");
    const QString other = liveMeeting(b, b.admin.id);

    struct Case {
        const char *who;
        QByteArray token;
        QString meeting;
        int rows;
    };
    // The expected row counts separate the policies. An administrator does not see a
    // selected-members meeting without being on its list, while the treasurer passes both as a
    // listed role and as an executive.
    const Case cases[] = {
        {"member, all", a.member.token, all, 1},
        {"member, roles", a.member.token, roles, 0},
        {"treasurer, roles", a.treasurer.token, roles, 1},
        {"admin, selected", a.admin.token, selected, 0},
        {"member, selected", a.member.token, selected, 1},
        {"admin, executives", a.admin.token, execs, 1},
        {"member hosts executives", a.member.token, execs, 1},
        {"treasurer, executives", a.treasurer.token, execs, 1},
        {"other association", b.admin.token, all, 0},
        {"own association only", a.admin.token, other, 0},
        {"inactive", inactive.token, all, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(visible("live_meetings?select=id&id=eq." + c.meeting, c.token), c.rows) << c.who;
        // One meeting has an audience role row, so these rows may show for that meeting alone, and
        // then only to callers who see the meeting itself.
        EXPECT_EQ(visible("live_meeting_audience_roles?select=id&live_meeting_id=eq." + c.meeting,
                          c.token) > 0,
                  c.rows > 0 && c.meeting == roles)
            << c.who;
    }
    // nothing for anonymous callers
    EXPECT_LT(visible("live_meetings?select=id&id=eq." + all, {}), 1);
    EXPECT_EQ(visible("live_meetings?select=id&id=eq." + all, createStaff().token), 1);
}

TEST(LiveMeetingsRights, SchedulingAndTheRoomsMovesByRole) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // only host roles schedule, as themselves; the server keeps the new row scheduled
    auto schedule = [&](const TestMember &who, const QString &host, const QString &assoc) {
        // Asks for a meeting that is live and locked from the start, which the server must not
        // take over; the two column checks further down show what was stored.
        return post("live_meetings", who.token,
                    QJsonObject{{"association_id", assoc},
                                {"title", "Briefing"},
                                {"host_id", host},
                                {"status", "live"},
                                {"locked", true},
                                {"scheduled_start", "2030-01-01T10:00:00"}});
    };
    // Each of the three refusals has one cause: a role that may not host, a host other than the
    // caller, and an association that is not the caller's.
    EXPECT_EQ(schedule(a.member, a.member.id, a.associationId).status, 403);
    EXPECT_EQ(schedule(a.secretary, a.admin.id, a.associationId).status, 403);
    EXPECT_EQ(schedule(b.admin, b.admin.id, a.associationId).status, 403);
    const HttpResult made = schedule(a.secretary, a.secretary.id, a.associationId);
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    const QString m = made.array().at(0).toObject().value("id").toString();
    EXPECT_EQ(column("live_meetings", m, "status"), "scheduled");
    EXPECT_EQ(column("live_meetings", m, "locked"), "false");
    // Added after the meeting is made, so the treasurer's rights below come from this entry and
    // not from having scheduled the meeting.
    addCohost(a, m, a.treasurer.id);

    const QString target = "live_meetings?id=eq." + m;
    // The start and end moves carry times from the year 2000, so the check below can tell the
    // server's clock from the client's.
    const QJsonObject start{{"status", "live"}, {"actual_started_at", "2000-01-01T00:00:00Z"}};
    const QJsonObject lock{{"locked", true}};
    const QJsonObject end{{"status", "ended"}, {"actual_ended_at", "2000-01-01T00:00:00Z"}};
    const QJsonObject retitle{{"title", "Changed"}};
    // member, outsider and anonymous change nothing; a cohost starts and locks but cannot end
    for (const QByteArray &token : {a.member.token, b.admin.token, QByteArray()}) {
        // Either form of denial will do here: 0 when the row is out of the caller's reach, or a
        // negative status when the write is refused.
        EXPECT_LE(patch(target, token, start), 0);
        EXPECT_LE(patch(target, token, lock), 0);
        EXPECT_LE(patch(target, token, end), 0);
    }
    // The answer is -403 and not 0, so the co-host does reach the row, and it is the change of
    // title that is refused.
    EXPECT_EQ(patch(target, a.treasurer.token, retitle), -403);
    EXPECT_EQ(patch(target, a.treasurer.token, start), 1);
    // A start time within the last minute shows that the server replaced the one sent.
    EXPECT_EQ(sql("select actual_started_at > now() - interval '1 minute' from "
                  "public.live_meetings where id = $1",
                  {u8(m)}),
              "t");
    EXPECT_EQ(patch(target, a.treasurer.token, lock), 1);
    // Tried while the meeting is live, just before the host's own end succeeds, so the refusal is
    // about the caller and not about the state of the meeting.
    EXPECT_EQ(patch(target, a.treasurer.token, end), -403);
    EXPECT_EQ(patch(target, a.secretary.token, end), 1);
    EXPECT_EQ(column("live_meetings", m, "status"), "ended");
    // an ended meeting does not start again
    EXPECT_EQ(patch(target, a.secretary.token, start), -403);
}

TEST(LiveMeetingsRights, OwnRowTakesTheDecisionsRoleAndTheWaitingRoomCannotBeSkipped) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // With the waiting room on and media off, the server's decision for a plain member is a viewer
    // without media who must first be let in.
    const QString m = liveMeeting(a, a.admin.id,
                                  "waiting_room_enabled = true, allow_participants_to_use_media "
                                  "= false");
    addCohost(a, m, a.treasurer.id);

    // forged roles and media are refused; a viewer cannot skip the waiting room
    EXPECT_EQ(upsertJoin(a, m, a.member, "host", true), 403);
    // The role and media are what the server would choose here, so the waiting room alone stands
    // in the way. The call before it, by contrast, claims too much.
    EXPECT_EQ(upsertJoin(a, m, a.member, "viewer", false), 403);
    EXPECT_EQ(upsertJoin(b, m, b.member, "viewer", false), 403);
    // Checked directly, so that a refused join is known to have left no row behind that could
    // count as an admission later.
    EXPECT_TRUE(participantRow(m, a.member.id).isEmpty());
    // host and co-host enter with their roles
    EXPECT_EQ(upsertJoin(a, m, a.admin, "host", true), 201);
    EXPECT_EQ(upsertJoin(a, m, a.treasurer, "cohost", true), 201);
    // joinRow() does not send first_joined_at, so a value here was set by the server.
    EXPECT_FALSE(sql("select first_joined_at from public.live_meeting_participants where id = $1",
                     {u8(participantRow(m, a.admin.id))})
                     .isEmpty());

    // two requests, both pending whatever was sent; outsiders cannot ask
    ASSERT_EQ(requestEntry(a, m, a.member).status, 201);
    const HttpResult second = requestEntry(a, m, a.member);
    ASSERT_EQ(second.status, 201);
    EXPECT_EQ(second.array().at(0).toObject().value("status").toString(), "pending");
    // The request asked for interactive; this meeting gives participants no media, so the stored
    // mode becomes watch_only.
    EXPECT_EQ(second.array().at(0).toObject().value("requested_mode").toString(), "watch_only");
    EXPECT_EQ(requestEntry(b, m, b.member).status, 403);
    const QString request = second.array().at(0).toObject().value("id").toString();
    // only the meeting's moderators see and decide the requests
    EXPECT_EQ(visible("live_meeting_waiting_room?live_meeting_id=eq." + m, a.secretary.token), 0);
    // The member sees both of their own requests, and the co-host sees the same two as a
    // moderator, while the secretary saw none although they belong to the association.
    EXPECT_EQ(visible("live_meeting_waiting_room?live_meeting_id=eq." + m, a.member.token), 2);
    EXPECT_EQ(visible("live_meeting_waiting_room?live_meeting_id=eq." + m, a.treasurer.token), 2);
    // The member can read this request, yet the update matches no row, so they cannot admit
    // themselves.
    EXPECT_EQ(patch("live_meeting_waiting_room?id=eq." + request, a.member.token,
                    {{"status", "admitted"}}),
              0);
    EXPECT_EQ(patch("live_meeting_waiting_room?id=eq." + request, b.admin.token,
                    {{"status", "admitted"}}),
              0);
    EXPECT_EQ(patch("live_meeting_waiting_room?id=eq." + request, a.treasurer.token,
                    {{"status", "admitted"}}),
              1);
    // the moderator's admission row lets the member in, as a viewer without media
    QJsonObject admitted = joinRow(a, m, a.member.id, "viewer", true);
    // Asks for media on the member's behalf, which the meeting does not allow, so the stored row
    // can show whether the server corrects a moderator's request too.
    admitted["status"] = "admitted";
    // The secretary sends exactly the row that the co-host sends next, so the different answers
    // come from the caller alone.
    EXPECT_EQ(post("live_meeting_participants?on_conflict=live_meeting_id,user_id",
                   a.secretary.token, admitted, "resolution=merge-duplicates")
                  .status,
              403);
    ASSERT_EQ(post("live_meeting_participants?on_conflict=live_meeting_id,user_id",
                   a.treasurer.token, admitted, "resolution=merge-duplicates")
                  .status,
              201);
    // The two columns are joined into one string: can_use_media is "false" and the mode is
    // "watch_only", although the request sent true and "interactive".
    EXPECT_EQ(sql("select can_use_media::text || participation_mode from "
                  "public.live_meeting_participants where id = $1",
                  {u8(participantRow(m, a.member.id))}),
              "falsewatch_only");
    // The same call was refused at the start of the test; what has changed is the admitted row
    // that the co-host wrote.
    EXPECT_EQ(upsertJoin(a, m, a.member, "viewer", false), 201);
    EXPECT_EQ(participantStatus(m, a.member.id), "joined");
    // One request by the member clears both of their waiting entries, and the count below confirms
    // that none is left.
    EXPECT_EQ(api("DELETE",
                  "/rest/v1/live_meeting_waiting_room?live_meeting_id=eq." + m + "&user_id=eq." +
                      a.member.id,
                  {}, a.member.token)
                  .status,
              204);
    EXPECT_EQ(sql("select count(*) from public.live_meeting_waiting_room where live_meeting_id "
                  "= $1",
                  {u8(m)}),
              "0");

    // a participant's own row: no promotion, no unmute by themselves
    const QString own = "live_meeting_participants?id=eq." + participantRow(m, a.member.id);
    EXPECT_EQ(patch(own, a.member.token, {{"can_use_media", true}}), -403);
    // The same row and the same caller as the refusal before it, so the limit lies on single
    // columns and not on the row.
    EXPECT_EQ(patch(own, a.member.token, {{"raised_hand", true}}), 1);
    // the secretary (no moderator) mutes nobody; the co-host mutes and removes the member
    EXPECT_EQ(patch(own, a.secretary.token, {{"muted_by_host", true}}), 0);
    // Muting sets the host's flag and switches the microphone off in one write. The next check
    // shows that the member cannot take the flag back.
    EXPECT_EQ(patch(own, a.treasurer.token, {{"muted_by_host", true}, {"mic_enabled", false}}), 1);
    EXPECT_EQ(patch(own, a.member.token, {{"muted_by_host", false}}), -403);
    // A moderator may mute and remove, but may not hand out the host's role.
    EXPECT_EQ(patch(own, a.treasurer.token, {{"role", "host"}}), -403);
    EXPECT_EQ(patch(own, a.treasurer.token,
                    {{"status", "removed"},
                     {"removed_reason", "Removed by host"},
                     {"connection_state", "disconnected"}}),
              1);
    // removed stays removed: no join, no new request
    EXPECT_EQ(upsertJoin(a, m, a.member, "viewer", false), 403);
    EXPECT_EQ(requestEntry(a, m, a.member).status, 403);
    EXPECT_EQ(participantStatus(m, a.member.id), "removed");
}

TEST(LiveMeetingsRights, LockEndStatusAndChat) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString m = liveMeeting(a, a.admin.id, "locked = true");
    addCohost(a, m, a.treasurer.id);
    // locked: refused before writing, except for moderators
    EXPECT_EQ(upsertJoin(a, m, a.member, "speaker", true), 403);
    // A locked meeting takes no waiting requests either, so the lock cannot be got round by asking
    // for entry.
    EXPECT_EQ(requestEntry(a, m, a.member).status, 403);
    EXPECT_TRUE(participantRow(m, a.member.id).isEmpty());
    EXPECT_EQ(upsertJoin(a, m, a.treasurer, "cohost", true), 201);
    // Unlocked as the superuser, because locking by role is tested elsewhere and here the joins
    // are what counts.
    sql("update public.live_meetings set locked = false where id = $1", {u8(m)});
    EXPECT_EQ(upsertJoin(a, m, a.member, "speaker", true), 201);
    EXPECT_EQ(upsertJoin(a, m, a.secretary, "speaker", true), 201);

    // leaving and coming back keeps the first arrival
    const QString first = sql("select first_joined_at::text from public.live_meeting_participants "
                              "where id = $1",
                              {u8(participantRow(m, a.member.id))});
    // Leaving is the member's own update of their row. The row stays, and so does first_joined_at,
    // which the rejoin must not set anew.
    EXPECT_EQ(patch("live_meeting_participants?id=eq." + participantRow(m, a.member.id),
                    a.member.token, {{"status", "left"}, {"connection_state", "disconnected"}}),
              1);
    EXPECT_EQ(upsertJoin(a, m, a.member, "speaker", true), 201);
    EXPECT_EQ(sql("select first_joined_at::text from public.live_meeting_participants where id "
                  "= $1",
                  {u8(participantRow(m, a.member.id))}),
              first);

    // only the host closes everyone's row
    const QString everyone =
        "live_meeting_participants?live_meeting_id=eq." + m + "&status=in.(admitted,joined)";
    const QJsonObject close{{"status", "left"}, {"connection_state", "disconnected"}};
    // The co-host's own row is filtered out, since closing that one could well be allowed; what
    // remains are other people's rows.
    EXPECT_LE(patch(everyone + "&user_id=neq." + a.treasurer.id, a.treasurer.token, close), 0);
    // The three rows are those of the co-host, the member and the secretary. The host has not
    // joined in this test, so there is no fourth.
    EXPECT_EQ(patch(everyone, a.admin.token, close), 3);

    // chat as oneself, while chat is on, for viewers only
    auto chat = [&](const TestMember &who, const QString &as) {
        // The text is padded with spaces and dated 2000, so the stored message shows what the
        // server changes.
        return post("live_meeting_chat_messages", who.token,
                    QJsonObject{{"association_id", a.associationId},
                                {"live_meeting_id", m},
                                {"user_id", as},
                                {"message", "  hello  "},
                                {"message_type", "chat"},
                                {"created_at", "2000-01-01T00:00:00"}})
            .status;
    };
    EXPECT_EQ(chat(a.member, a.admin.id), 403);
    EXPECT_EQ(chat(b.member, b.member.id), 403);
    EXPECT_EQ(chat(a.member, a.member.id), 201);
    // The padded "  hello  " is stored as "hello", and the recent creation time adds "true".
    EXPECT_EQ(sql("select message || (created_at > now() - interval '1 minute')::text from "
                  "public.live_meeting_chat_messages where live_meeting_id = $1",
                  {u8(m)}),
              "hellotrue");
    // The same member wrote a moment ago, so the refusal that follows is due to this switch.
    sql("update public.live_meetings set chat_enabled = false where id = $1", {u8(m)});
    EXPECT_EQ(chat(a.member, a.member.id), 403);

    // provider sessions: moderators only, never with a token
    auto session = [&](const TestMember &who, const QJsonValue &token) {
        // Sends the room id "r", which is not the meeting's room, so the stored value shows whose
        // choice counts.
        return post("live_meeting_provider_sessions", who.token,
                    QJsonObject{{"association_id", a.associationId},
                                {"live_meeting_id", m},
                                {"provider", "livekit"},
                                {"provider_room_id", "r"},
                                {"provider_token", token},
                                {"status", "connecting"},
                                {"metadata", QJsonObject{}}})
            .status;
    };
    EXPECT_EQ(session(a.member, QJsonValue::Null), 403);
    // The co-host may open a session, so a 400 here is about the token in the body and not about
    // the caller's rights.
    EXPECT_EQ(session(a.treasurer, "secret"), 400);
    // The one accepted session. The query below joins the room ids of all the meeting's sessions
    // with commas, so a row left by a refused call would show up in it as well.
    EXPECT_EQ(session(a.treasurer, QJsonValue::Null), 201);
    // the session records the meeting's own room, whatever was sent
    EXPECT_EQ(sql("select string_agg(provider_room_id, ',') from "
                  "public.live_meeting_provider_sessions where live_meeting_id = $1",
                  {u8(m)}),
              "kelmar-" + m);
    EXPECT_EQ(visible("live_meeting_provider_sessions?live_meeting_id=eq." + m, b.admin.token), 0);
}

TEST(LiveMeetingsRights, AttendanceIsTheServersAccountOfLiveParticipation) {
    const TestTenant a = createTenant();
    const TestMember late = addMember(a.associationId);
    const TestMember removed = addMember(a.associationId);
    const TestMember never = addMember(a.associationId);
    // The meeting that attendance is kept for. It is a record apart from the live meeting below,
    // and the two are tied together by linked_meeting_id.
    const QString meeting = createMeeting(a.associationId, "live", "-1 hour");
    // Maps a user id to that user's participant id in the meeting, because attendance rows are
    // keyed by participant and live rows by user.
    QHash<QString, QString> participant;
    for (const TestMember *who : {&a.member, &late, &removed, &never, &a.secretary})
        participant[who->id] = inviteToMeeting(a.associationId, meeting, who->id);
    // A fixed start instead of now(), so the arrival times below are exact offsets from it and the
    // result does not hang on how fast the test runs.
    const QString live = liveMeeting(a, a.admin.id, "scheduled_start = '2026-01-01 10:00:00+00'");
    sql("update public.live_meetings set linked_meeting_id = $2 where id = $1",
        {u8(live), u8(meeting)});
    // Seats someone directly at an offset from the scheduled start, as the superuser, since a join
    // through REST could not choose its arrival time.
    auto seat = [&](const TestMember &who, const QByteArray &status, const QByteArray &joined) {
        sql("insert into public.live_meeting_participants (association_id, live_meeting_id, "
            "user_id, role, status, joined_at) values ($1, $2, $3, 'speaker', $4, "
            "'2026-01-01 10:00:00+00'::timestamptz + $5::interval)",
            {u8(a.associationId), u8(live), u8(who.id), status, joined});
    };
    // These two stand on either side of the limit: 600 seconds after the start is still present,
    // and 601 seconds is late.
    seat(a.member, "joined", "600 seconds");
    seat(late, "joined", "601 seconds");
    seat(removed, "joined", "0 seconds");
    // Arrived on time and was then removed. The expected result is absent without an arrival time,
    // so the removal outweighs the arrival.
    sql("update public.live_meeting_participants set status = 'removed' where user_id = $1",
        {u8(removed.id)});
    // Admitted but not joined, so there is no arrival to judge and the result stays pending.
    sql("insert into public.live_meeting_participants (association_id, live_meeting_id, user_id, "
        "role, status) values ($1, $2, $3, 'viewer', 'admitted')",
        {u8(a.associationId), u8(live), u8(never.id)});

    // the hand-over as the leaving member claims every one present
    auto handOver = [&](const TestMember &by, const QString &who) {
        // The status, the arrival time and the marker are all claims of the client; the checks
        // below expect the server to replace each of them.
        return post("meeting_attendance", by.token,
                    QJsonObject{{"meeting_id", meeting},
                                {"association_id", a.associationId},
                                {"participant_id", participant[who]},
                                {"status", "present"},
                                {"arrived_at", "2000-01-01T00:00:00"},
                                {"marked_by", a.admin.id}})
            .status;
    };
    for (const TestMember *who : {&a.member, &late, &removed, &never})
        EXPECT_EQ(handOver(a.member, who->id), 201);
    // Folds status, arrival and marker into one string. "late:true:<id>" means late, with an
    // arrival time, marked by that user.
    auto attendance = [&](const QString &who) {
        return sql("select status || ':' || (arrived_at is not null)::text || ':' || "
                   "marked_by::text from public.meeting_attendance where participant_id = $1",
                   {u8(participant[who])});
    };
    // All four hand-overs claimed "present" and named the administrator as marker. The statuses
    // follow the live rows instead, and the marker is the member who sent them.
    EXPECT_EQ(attendance(a.member.id), "present:true:" + a.member.id);
    EXPECT_EQ(attendance(late.id), "late:true:" + a.member.id);
    EXPECT_EQ(attendance(removed.id), "absent:false:" + a.member.id);
    EXPECT_EQ(attendance(never.id), "pending:false:" + a.member.id);
    // someone without a live row is not theirs to mark; an outsider marks nothing
    EXPECT_EQ(handOver(a.member, a.secretary.id), 403);
    // (an outsider is refused by row security or, first, because the server makes the actor the
    // marker, who is no user of the meeting's association)
    const TestTenant b = createTenant();
    const int outsider = handOver(b.admin, late.id);
    EXPECT_TRUE(outsider == 403 || outsider == 409) << outsider;
    EXPECT_EQ(attendance(late.id), "late:true:" + a.member.id);

    // a second hand-over updates the rows, marked by its actor; a rejoin keeps the first arrival
    sql("update public.live_meeting_participants set status = 'left', joined_at = now() where "
        "user_id = $1",
        {u8(a.member.id)});
    // Asks for "late" although the member first arrived within the limit. The result must again be
    // present, even though joined_at has just been moved to now, because the first arrival is what
    // counts.
    EXPECT_EQ(patch("meeting_attendance?participant_id=eq." + participant[a.member.id],
                    a.admin.token, {{"status", "late"}}),
              1);
    EXPECT_EQ(attendance(a.member.id), "present:true:" + a.admin.id);
    // Four people were handed over. The refused hand-over for the secretary and the outsider's
    // attempt added no row, and the repeated one updated an existing row.
    EXPECT_EQ(
        sql("select count(*) from public.meeting_attendance where meeting_id = $1", {u8(meeting)}),
        "4");

    // tracking off: the live participants write nothing
    sql("update public.live_meetings set attendance_tracking_enabled = false where id = $1",
        {u8(live)});
    // With tracking off the member's own attendance row is out of their reach, so the update
    // matches nothing and is not a refusal with a status.
    EXPECT_EQ(patch("meeting_attendance?participant_id=eq." + participant[late.id], late.token,
                    {{"status", "present"}}),
              0);
}

TEST(LiveMeetingsRealtime, RoomChangesReachTheMeetingsViewersOnly) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // The executives-only policy lets the treasurer see the meeting, while the plain member of the
    // same association does not.
    const QString m = liveMeeting(a, a.admin.id, "participant_policy = 'executives_only'");
    TestSocket viewer, member, outsider;
    QString error;
    ASSERT_GE(joinAndSettle(viewer,
                            tableChangesJoin("live_room_" + m + "_live_meeting_participants",
                                             "live_meeting_participants", a.treasurer.token),
                            &error),
              0)
        << error.toStdString();
    // Subscribing succeeds for the member and the outsider as well. What they may see is decided
    // for each change, so a successful join says nothing about the rows that follow.
    ASSERT_GE(joinAndSettle(member,
                            tableChangesJoin("live_room_" + m + "_live_meeting_participants",
                                             "live_meeting_participants", a.member.token),
                            &error),
              0)
        << error.toStdString();
    ASSERT_GE(joinAndSettle(outsider,
                            tableChangesJoin("live_room_" + m + "_live_meeting_participants",
                                             "live_meeting_participants", b.admin.token),
                            &error),
              0)
        << error.toStdString();
    // All three sockets have settled by now, so each of them would receive the change if it were
    // entitled to it.
    ASSERT_EQ(upsertJoin(a, m, a.treasurer, "speaker", true), 201);
    const QString id = participantRow(m, a.treasurer.id);
    // Picks out frames about this very row, so changes made by other tests do not disturb the
    // result.
    auto mine = [&](const QJsonObject &frame) {
        const QJsonObject data = frame.value("payload").toObject().value("data").toObject();
        return data.value("record").toObject().value("id").toString() == id;
    };
    // Waiting for the viewer first shows that the change has gone out; only then does silence on
    // the other sockets mean anything.
    const QList<QJsonObject> seen = changeFramesUntil(
        viewer, [&](const QList<QJsonObject> &f) { return std::any_of(f.begin(), f.end(), mine); });
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), mine));
    // Waits up to 400 ms for a first frame and 100 ms for each further one, until a wait brings
    // nothing. Frames may arrive, but none may be about this row.
    for (TestSocket *s : {&member, &outsider})
        for (QJsonObject got = s->next(400); !got.isEmpty(); got = s->next(100))
            EXPECT_FALSE(mine(got)) << toJson(got).toStdString();
}

TEST(LiveMeetingsRealtime, WaitingRequestsReachModeratorsAndTheRequesterOnly) {
    const TestTenant a = createTenant();
    const QString m = liveMeeting(a, a.admin.id, "waiting_room_enabled = true");
    addCohost(a, m, a.treasurer.id);
    const QString topic = "live_room_" + m + "_live_meeting_waiting_room";
    TestSocket cohost, requester, bystander;
    QString error;
    // The same topic and table for all three, so the token is the one difference between them.
    for (auto [socket, token] :
         {std::pair{&cohost, a.treasurer.token}, std::pair{&requester, a.member.token},
          std::pair{&bystander, a.secretary.token}})
        ASSERT_GE(joinAndSettle(
                      *socket, tableChangesJoin(topic, "live_meeting_waiting_room", token), &error),
                  0)
            << error.toStdString();
    const HttpResult made = requestEntry(a, m, a.member);
    ASSERT_EQ(made.status, 201);
    const QString id = made.array().at(0).toObject().value("id").toString();
    auto mine = [&](const QJsonObject &frame) {
        const QJsonObject data = frame.value("payload").toObject().value("data").toObject();
        return data.value("record").toObject().value("id").toString() == id;
    };
    // Collects frames until one concerns the new request, or the wait runs out, and then tells
    // whether it was seen.
    auto hears = [&](TestSocket &s) {
        const QList<QJsonObject> seen = changeFramesUntil(
            s, [&](const QList<QJsonObject> &f) { return std::any_of(f.begin(), f.end(), mine); });
        return std::any_of(seen.begin(), seen.end(), mine);
    };
    EXPECT_TRUE(hears(cohost));
    EXPECT_TRUE(hears(requester));
    // Run after both others have heard of the request, so a frame for the secretary would have had
    // its chance to arrive.
    for (QJsonObject got = bystander.next(400); !got.isEmpty(); got = bystander.next(100))
        EXPECT_FALSE(mine(got)) << toJson(got).toStdString();
}

namespace {

// Shorter than the helper of the same name in the lifecycle tests: the token comes before the
// body, and there are no extra headers.
HttpResult callFunction(const QString &name, const QByteArray &token, const QJsonObject &body) {
    return api("POST", "/functions/v1/" + name, toJson(body), token);
}

// Reads the running server's room key from its data directory, so tests can check the tokens it
// issues and make further ones signed with the same key.
QByteArray roomKey() {
    QFile f(backend().dataDir + "/secrets.json");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(f.readAll()).object().value("room_key").toString().toUtf8();
}

} // namespace

TEST(LiveMeetingsFunctions, RoomsTokensAndModerationAreTheServersDecision) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString m = liveMeeting(a, a.admin.id, "allow_participants_to_use_media = false");
    addCohost(a, m, a.treasurer.id);
    const QJsonObject body{{"liveMeetingId", m}};

    // only moderators open the room
    EXPECT_EQ(callFunction("create-live-room", a.member.token, body).status, 403);
    // An administrator of another association gets 404, where a plain member of this one gets 403:
    // outsiders are told that the meeting was not found.
    EXPECT_EQ(callFunction("create-live-room", b.admin.token, body).status, 404);
    EXPECT_EQ(callFunction("create-live-room", {}, body).status, 401);
    const HttpResult created = callFunction("create-live-room", a.treasurer.token, body);
    ASSERT_EQ(created.status, 200) << created.body.toStdString();
    const QString room = created.object().value("roomId").toString();
    // Opening the room gives its name and address but no token; even the co-host who opened it has
    // to ask for one separately.
    EXPECT_TRUE(created.object().value("token").toString().isEmpty());
    EXPECT_FALSE(created.object().value("serverUrl").toString().isEmpty());
    // the function records the room, named after the meeting
    EXPECT_EQ(room, "kelmar-" + m);
    EXPECT_EQ(column("live_meetings", m, "provider_room_id"), room);

    // tokens: only for the caller's own joined row
    const HttpResult early = callFunction("generate-live-meeting-token", a.member.token, body);
    // The member may see the meeting, but has no participant row yet. The answer carries both an
    // error and details.
    EXPECT_EQ(early.status, 403);
    EXPECT_FALSE(early.object().value("error").toString().isEmpty());
    EXPECT_FALSE(early.object().value("details").toString().isEmpty());
    ASSERT_EQ(upsertJoin(a, m, a.member, "viewer", false), 201);
    const HttpResult issued = callFunction("generate-live-meeting-token", a.member.token, body);
    ASSERT_EQ(issued.status, 200) << issued.body.toStdString();
    const QByteArray token = issued.object().value("token").toString().toUtf8();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Checks the token with the server's own key, and so reads the grant the service would read
    // instead of trusting the function's answer.
    const auto grant = kelmar::backend::verifyRoomToken(token, roomKey(), now);
    ASSERT_TRUE(grant);
    EXPECT_EQ(grant->room, room);
    // An identity is the meeting id and the user id joined by a colon, which ties it to one person
    // in one meeting.
    EXPECT_EQ(grant->identity, m + ":" + a.member.id);
    EXPECT_FALSE(grant->canPublish); // no media for the audience here
    // a token of another key, an expired one, or an edited grant is refused
    EXPECT_FALSE(kelmar::backend::verifyRoomToken(token, "another key", now));
    // The token was issued about now, so 601 seconds later it must have run out.
    EXPECT_FALSE(kelmar::backend::verifyRoomToken(token, roomKey(), now + 601));
    // Starts from the real grant and changes only the publishing right, the one thing a viewer
    // would gain by editing it.
    kelmar::backend::RoomGrant forged = *grant;
    forged.canPublish = true;
    const QByteArray other = kelmar::backend::mintRoomToken(forged, "another key", now);
    // A token has three parts divided by dots. This one takes the first and last from the real
    // token and the middle from the edited grant, so it passes only if the signature does not
    // cover the middle part.
    EXPECT_FALSE(kelmar::backend::verifyRoomToken(
        token.left(token.indexOf('.') + 1) + other.split('.').at(1) + "." + token.split('.').at(2),
        roomKey(), now));
    // a locked meeting gives no token to the audience
    sql("update public.live_meetings set locked = true where id = $1", {u8(m)});
    EXPECT_EQ(callFunction("generate-live-meeting-token", a.member.token, body).status, 403);
    sql("update public.live_meetings set locked = false where id = $1", {u8(m)});

    // moderation: moderators, members of the meeting, the server's identity
    QJsonObject mute{{"liveMeetingId", m},
                     {"targetUserId", a.member.id},
                     {"targetParticipantIdentity", m + ":" + a.member.id},
                     {"action", "mute"},
                     {"muted", true}};
    EXPECT_EQ(callFunction("moderate-live-meeting-participant", a.member.token, mute).status, 403);
    // The same call as the member's, so the 200 comes from the co-host's right to moderate.
    EXPECT_EQ(callFunction("moderate-live-meeting-participant", a.treasurer.token, mute).status,
              200);
    // The secretary belongs to the association but has not joined this meeting, so there is nobody
    // to mute: 404 even for the host.
    QJsonObject stranger = mute;
    stranger["targetUserId"] = a.secretary.id;
    stranger["targetParticipantIdentity"] = m + ":" + a.secretary.id;
    EXPECT_EQ(callFunction("moderate-live-meeting-participant", a.admin.token, stranger).status,
              404);
    // Reuses the mute call with another action. The "muted" value goes with muting, so it is taken
    // out.
    QJsonObject remove = mute;
    remove["action"] = "remove";
    remove.remove("muted");
    EXPECT_EQ(callFunction("moderate-live-meeting-participant", a.admin.token, remove).status, 200);
    // The member had received a token before; after the removal the function issues no new one.
    EXPECT_EQ(callFunction("generate-live-meeting-token", a.member.token, body).status, 403);

    // the host alone ends the room, once
    EXPECT_EQ(callFunction("end-live-room", a.treasurer.token, body).status, 403);
    EXPECT_EQ(callFunction("end-live-room", a.admin.token, body).status, 200);
    // The room is already closed, so a repeated end finds nothing and must not answer as if it had
    // closed it again.
    const HttpResult again = callFunction("end-live-room", a.admin.token, body);
    EXPECT_EQ(again.status, 404);
    EXPECT_EQ(again.object().value("error").toString(), "Room not found");
    // Sets the meeting's status directly, so that the 409 below stands for an ended meeting and
    // not merely for a closed room.
    sql("update public.live_meetings set status = 'ended' where id = $1", {u8(m)});
    const HttpResult ended = callFunction("create-live-room", a.admin.token, body);
    EXPECT_EQ(ended.status, 409);
    EXPECT_EQ(ended.object().value("details").toString(), "This live meeting has already ended.");
}

namespace {

// Whether `value` has the shape of golden `pattern`: "${...}" stands for any value; objects have
// exactly the pattern's keys.
bool matchesShape(const QJsonValue &pattern, const QJsonValue &value) {
    // A placeholder accepts any value, null included, but not a missing key. With the pattern
    // {"type": "joined", "room": "${room}"}, the frame {"type": "joined", "room": "x"} matches and
    // {"type": "joined"} does not.
    if (pattern.isString() && pattern.toString().startsWith("${"))
        return !value.isUndefined();
    if (pattern.isObject()) {
        // QJsonObject returns its keys sorted, so comparing the two lists compares the sets of
        // keys. An extra key in the frame fails as much as a missing one.
        const QJsonObject p = pattern.toObject(), v = value.toObject();
        if (!value.isObject() || p.keys() != v.keys())
            return false;
        for (const QString &key : p.keys())
            if (!matchesShape(p.value(key), v.value(key)))
                return false;
        return true;
    }
    // Everything else must be equal, arrays as a whole, so a placeholder inside an array is not
    // treated as one.
    return pattern == value;
}

// `frame`, checked against tests/fixtures/rooms/<name>.json.
QJsonObject golden(const char *name, const QJsonObject &frame) {
    // Returns the frame unchanged, so a call can be checked and read in one expression. The empty
    // frame left by a wait that ran out fails too, as long as the pattern has keys.
    QFile f(qEnvironmentVariable("KELMAR_TEST_FIXTURES") + "/rooms/" + name + ".json");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    const QJsonObject pattern =
        QJsonDocument::fromJson(f.readAll()).object().value("frame").toObject();
    EXPECT_TRUE(matchesShape(pattern, frame)) << name << ": " << toJson(frame).toStdString();
    return frame;
}

// One participant's place in a room. It owns the client, so the connection lasts as long as this
// object, and it keeps the token so that a test can connect with it again.
struct InRoom {
    QString identity;
    QByteArray token;
    RoomClient client;
    QJsonObject joined; // the service's answer to the connection
};

// Joins `who` to the meeting's room: their participant row, a token from the function, and a
// connection that the service has answered with "joined".
void enter(const TestTenant &t, const QString &meeting, const TestMember &who, const QString &role,
           bool media, InRoom &seat) {
    // The participant row has to come first, because the token function answers 403 without one.
    // An ASSERT needs a function that returns nothing, hence the `seat` parameter; when one fails
    // it ends this helper and not the calling test.
    ASSERT_EQ(upsertJoin(t, meeting, who, role, media), 201);
    const HttpResult issued =
        callFunction("generate-live-meeting-token", who.token, {{"liveMeetingId", meeting}});
    ASSERT_EQ(issued.status, 200) << issued.body.toStdString();
    seat.identity = issued.object().value("participantIdentity").toString();
    seat.token = issued.object().value("token").toString().toUtf8();
    // Connects to the address the function gave, so the address is tested along with the token.
    ASSERT_TRUE(seat.client.connect(issued.object().value("serverUrl").toString(), seat.token));
    seat.joined = golden("joined", seat.client.waitFor("joined"));
    ASSERT_FALSE(seat.joined.isEmpty());
}

// The room service is reached at the backend's own address, with the web socket scheme in place of
// http.
QString serverUrl() {
    QString url = backend().url;
    return url.replace("http://", "ws://");
}

} // namespace

TEST(LiveRooms, TheServiceRelaysWithinOneRoomOnTheFunctionsWord) {
    const TestTenant a = createTenant();
    // In a watch-only meeting the member joins as a viewer without media, which gives the test a
    // participant who may not publish.
    const QString m = liveMeeting(a, a.admin.id, "watch_only_mode = true");
    addCohost(a, m, a.treasurer.id);
    const QJsonObject body{{"liveMeetingId", m}};
    const HttpResult created = callFunction("create-live-room", a.admin.token, body);
    ASSERT_EQ(created.status, 200);
    const QString room = created.object().value("roomId").toString();

    // The order matters: the host enters first and so hears the two others arrive, the co-host and
    // then the viewer, as the checks below expect.
    InRoom host, cohost, viewer;
    enter(a, m, a.admin, "host", true, host);
    enter(a, m, a.treasurer, "cohost", true, cohost);
    enter(a, m, a.member, "viewer", false, viewer);
    EXPECT_EQ(golden("participant_joined", host.client.waitFor("participant_joined"))
                  .value("identity")
                  .toString(),
              cohost.identity);
    EXPECT_EQ(host.client.waitFor("participant_joined").value("identity").toString(),
              viewer.identity);

    // tokens: expired, of another key, or for a room that is not open are refused
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The fields are the room, the identity, a name and the right to publish. The identity is a
    // real participant's, so that is not what gets the tokens refused.
    kelmar::backend::RoomGrant grant{room, viewer.identity, "Mo", false};
    // A made-up room name with the usual prefix, for which no room was opened; the token is
    // otherwise correctly signed.
    kelmar::backend::RoomGrant elsewhere{"kelmar-" + unique("x"), viewer.identity, "Mo", false};
    // Each token has one thing wrong. The first was issued 700 seconds ago, which is past the
    // lifetime that the token test above checks at 601 seconds.
    for (const QByteArray &token : {kelmar::backend::mintRoomToken(grant, roomKey(), now - 700),
                                    kelmar::backend::mintRoomToken(grant, "another key", now),
                                    kelmar::backend::mintRoomToken(elsewhere, roomKey(), now)}) {
        RoomClient refused;
        // The connection itself succeeds even for a refused token; the service then sends an error
        // frame and closes the socket.
        ASSERT_TRUE(refused.connect(serverUrl(), token));
        EXPECT_FALSE(golden("error", refused.waitFor("error")).isEmpty());
        EXPECT_TRUE(refused.waitClosed());
    }

    // the front's host check guards the room service's upgrades too
    const QByteArray port = QUrl(backend().url).port() > 0
                                ? QByteArray::number(QUrl(backend().url).port())
                                : QByteArray();
    // The token and the upgrade headers are in order, so the foreign host name is what the 421
    // answers. The request is written by hand because a normal client would fill in the real host.
    const HttpResult foreign = rawHttp(
        "GET /rtc?access_token=" + viewer.token + " HTTP/1.1\r\nHost: attacker.example:" + port +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    EXPECT_EQ(foreign.status, 421);

    // publishing needs the grant; the sender of a signal is the service's word
    viewer.client.send({{"type", "publish"}, {"track", "camera"}});
    // The viewer's token was issued without the right to publish, and the service goes by the
    // token.
    EXPECT_EQ(viewer.client.waitFor("error").value("message").toString(), "not allowed to publish");
    cohost.client.send({{"type", "publish"}, {"track", "microphone"}});
    // The co-host's message named no sender; the identity that the others receive is added by the
    // service.
    EXPECT_EQ(golden("track_published", viewer.client.waitFor("track_published"))
                  .value("identity")
                  .toString(),
              cohost.identity);
    cohost.client.send({{"type", "speaking"}, {"speaking", true}});
    EXPECT_TRUE(golden("speakers", host.client.waitFor("speakers")).value("speaking").toBool());
    // Claims to come from the co-host. The host must see the viewer as the sender, while the data
    // passes through as it was sent.
    viewer.client.send({{"type", "signal"},
                        {"to", host.identity},
                        {"from", cohost.identity},
                        {"kind", "offer"},
                        {"data", QJsonObject{{"sdp", "v=0"}}}});
    const QJsonObject offer = golden("signal", host.client.waitFor("signal"));
    EXPECT_EQ(offer.value("from").toString(), viewer.identity);
    EXPECT_EQ(offer.value("data").toObject().value("sdp").toString(), "v=0");

    // limits: refused with an error frame, the socket stays
    viewer.client.sendText(QString(70 * 1024, QLatin1Char('x')));
    // The text is 71680 characters long. It is refused by an error frame, and the socket must stay
    // open for the next two limits.
    EXPECT_EQ(viewer.client.waitFor("error").value("message").toString(), "frame too large");
    // A raw zero character inside an otherwise well-formed JSON string, so the refusal is about
    // that character.
    viewer.client.sendText(QStringLiteral("{\"type\":\"speaking\",\"x\":\"a") + QChar(0) + "\"}");
    EXPECT_EQ(viewer.client.waitFor("error").value("message").toString(),
              "frames may not hold U+0000");
    // Sends 110 small frames in quick succession. Each would be accepted alone, so the error that
    // follows is about their number.
    for (int i = 0; i < 110; ++i)
        viewer.client.send({{"type", "speaking"}, {"speaking", true}});
    EXPECT_EQ(viewer.client.waitFor("error").value("message").toString(), "too many frames");
    EXPECT_TRUE(viewer.client.isOpen());

    // a dropped socket resumes without the others hearing it leave
    viewer.client.drop();
    RoomClient back;
    // Uses the same token again, which still holds, so the service can recognise the participant
    // and answer "resumed" instead of "joined".
    ASSERT_TRUE(back.connect(serverUrl(), viewer.token));
    EXPECT_FALSE(golden("resumed", back.waitFor("resumed")).isEmpty());
    // The host is given half a second to hear of a departure, and hearing nothing is the expected
    // outcome.
    EXPECT_TRUE(host.client.waitFor("participant_left", 500).isEmpty());

    // mute and removal on the moderation function's word; the removed stay out
    QJsonObject mute{{"liveMeetingId", m},
                     {"targetUserId", a.treasurer.id},
                     {"action", "mute"},
                     {"muted", true}};
    ASSERT_EQ(callFunction("moderate-live-meeting-participant", a.admin.token, mute).status, 200);
    // The notice goes to the whole room, not just to the person muted: here the viewer's new
    // connection learns of the co-host's mute.
    const QJsonObject muted = golden("muted", back.waitFor("muted"));
    EXPECT_EQ(muted.value("identity").toString(), cohost.identity);
    EXPECT_TRUE(muted.value("muted").toBool());
    // The call is reused for the removal. It names no participant identity, unlike the calls in
    // the functions test, so the user id is enough.
    mute["action"] = "remove";
    mute.remove("muted");
    ASSERT_EQ(callFunction("moderate-live-meeting-participant", a.admin.token, mute).status, 200);
    // The removed person is told before the socket closes, and the host hears of the departure as
    // an ordinary "participant_left".
    EXPECT_FALSE(golden("removed", cohost.client.waitFor("removed")).isEmpty());
    EXPECT_TRUE(cohost.client.waitClosed());
    EXPECT_EQ(golden("participant_left", host.client.waitFor("participant_left"))
                  .value("identity")
                  .toString(),
              cohost.identity);
    RoomClient again;
    // The token was issued before the removal and has not run out, so a valid signature is not
    // enough: the service itself has to remember who was removed.
    ASSERT_TRUE(again.connect(serverUrl(), cohost.token));
    EXPECT_EQ(again.waitFor("error").value("message").toString(), "removed from this room");

    // the end closes every connection
    ASSERT_EQ(callFunction("end-live-room", a.admin.token, body).status, 200);
    EXPECT_FALSE(golden("room_ended", host.client.waitFor("room_ended")).isEmpty());
    // The viewer's resumed connection counts as a full member of the room, so it must hear of the
    // end as well.
    EXPECT_FALSE(back.waitFor("room_ended").isEmpty());
    EXPECT_TRUE(host.client.waitClosed());
    EXPECT_TRUE(back.waitClosed());
}

// A meeting's room is named after the meeting alone. Hosts and co-hosts, of the target's
// association and of another, cannot point their meeting at another meeting's room; and a room
// name stored before (written here as the superuser) leads no room function elsewhere.
TEST(LiveMeetingsRights, AMeetingsRoomIsNamedAfterTheMeetingAlone) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // The room that the others will try to reach. It is opened, and a member sits in it as a
    // listener, so that anything leaking into it can be noticed.
    const QString target = liveMeeting(a, a.secretary.id);
    ASSERT_EQ(
        callFunction("create-live-room", a.secretary.token, {{"liveMeetingId", target}}).status,
        200);
    InRoom inTarget;
    enter(a, target, a.member, "speaker", true, inTarget);
    const QString targetRoom = "kelmar-" + target;

    struct Case {
        const char *who;
        const TestTenant &tenant;
        const TestMember &host;
        const TestMember &writer;
    };
    // The cases hold references to the two tenants and their members, which live until the end of
    // the test. The writer is the one who makes the calls; in the co-host cases that is the
    // treasurer.
    const Case cases[] = {
        {"host, same association", a, a.admin, a.admin},
        {"co-host, same association", a, a.admin, a.treasurer},
        {"host, another association", b, b.admin, b.admin},
        {"co-host, another association", b, b.admin, b.treasurer},
    };
    for (const Case &c : cases) {
        const QString own = liveMeeting(c.tenant, c.host.id, "status = 'scheduled'");
        // Compares addresses, not ids: the writer is the host when both references name the same
        // member object.
        const bool hosts = &c.writer == &c.host;
        if (!hosts)
            addCohost(c.tenant, own, c.writer.id);
        const QString row = "live_meetings?id=eq." + own;
        // The room name is sent along with an allowed change, the start, and then by itself. Both
        // are refused as a whole, so the meeting must still be scheduled afterwards.
        EXPECT_EQ(
            patch(row, c.writer.token, {{"status", "live"}, {"provider_room_id", targetRoom}}),
            -403)
            << c.who;
        EXPECT_EQ(patch(row, c.writer.token, {{"provider_room_id", targetRoom}}), -403) << c.who;
        EXPECT_EQ(column("live_meetings", own, "status"), "scheduled") << c.who;

        // Puts the other room's name in as the superuser, since REST has just refused it, to see
        // what the functions do with such a stored value.
        sql("update public.live_meetings set status = 'live', provider_room_id = $2 where id = $1",
            {u8(own), u8(targetRoom)});
        const QJsonObject body{{"liveMeetingId", own}};
        const HttpResult created = callFunction("create-live-room", c.writer.token, body);
        ASSERT_EQ(created.status, 200) << c.who;
        EXPECT_EQ(created.object().value("roomId").toString(), "kelmar-" + own) << c.who;
        // Opening the room also corrects the stored name, so the wrong value does not outlast the
        // call.
        EXPECT_EQ(column("live_meetings", own, "provider_room_id"), "kelmar-" + own) << c.who;
        // Stored once more, because opening the room has just corrected it and the functions that
        // follow must face the wrong name too.
        sql("update public.live_meetings set provider_room_id = $2 where id = $1",
            {u8(own), u8(targetRoom)});
        InRoom seat;
        enter(c.tenant, own, c.writer, hosts ? "host" : "cohost", true, seat);
        // The room name is checked in the token and again in the service's answer, since the two
        // are produced by different steps.
        const auto grant = kelmar::backend::verifyRoomToken(seat.token, roomKey(),
                                                            QDateTime::currentSecsSinceEpoch());
        ASSERT_TRUE(grant) << c.who;
        EXPECT_EQ(grant->room, "kelmar-" + own) << c.who;
        EXPECT_EQ(seat.joined.value("room").toString(), "kelmar-" + own) << c.who;
        // The member is sitting in the target room, so a connection that had ended up there would
        // list them here.
        EXPECT_TRUE(seat.joined.value("participants").toArray().isEmpty()) << c.who;
        // Aims at that member from the writer's own meeting, where they have no participant row,
        // so the answer is 404.
        QJsonObject mute{{"liveMeetingId", own},
                         {"targetUserId", a.member.id},
                         {"action", "mute"},
                         {"muted", true}};
        EXPECT_EQ(callFunction("moderate-live-meeting-participant", c.writer.token, mute).status,
                  404)
            << c.who;
        // Only a host may end a room, so a co-host gets 403. In neither case may the target's room
        // close, which is checked after the loop.
        EXPECT_EQ(callFunction("end-live-room", c.writer.token, body).status, hosts ? 200 : 403)
            << c.who;
    }
    // the target's room heard none of it and is still open
    EXPECT_TRUE(inTarget.client.waitFor("participant_joined", 300).isEmpty());
    // A wait of 0 looks through what has arrived so far; the 300 ms before it gave stray frames
    // the time to come in.
    EXPECT_TRUE(inTarget.client.waitFor("muted", 0).isEmpty());
    EXPECT_TRUE(inTarget.client.waitFor("room_ended", 0).isEmpty());
    EXPECT_TRUE(inTarget.client.isOpen());
    EXPECT_EQ(callFunction("end-live-room", a.secretary.token, {{"liveMeetingId", target}}).status,
              200);
    // Ending the target's room through its own meeting is heard at once, which shows that the
    // listener was still connected and that the silence above was real.
    EXPECT_FALSE(inTarget.client.waitFor("room_ended").isEmpty());
}

TEST(LiveMeetingsRights, AParticipantRowStaysWithItsMeetingAndTheHostsMuteHolds) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString open = liveMeeting(a, a.admin.id);
    // A stricter meeting of the same host. Moving a row from the open one into it would pass by
    // its waiting room and keep the media right.
    const QString guarded = liveMeeting(a, a.admin.id,
                                        "waiting_room_enabled = true, "
                                        "allow_participants_to_use_media = false");
    // The treasurer moderates both meetings, so the refused move below cannot be put down to
    // missing rights in either of them.
    addCohost(a, open, a.treasurer.id);
    addCohost(a, guarded, a.treasurer.id);
    ASSERT_EQ(upsertJoin(a, open, a.member, "speaker", true), 201);
    const QString row = "live_meeting_participants?id=eq." + participantRow(open, a.member.id);
    const QString joinedAt = "2020-01-01T00:00:00";

    // a row moves to no other meeting, association or user, by its owner or a moderator
    struct Move {
        const char *what;
        const TestMember &by;
        QJsonObject body;
    };
    // Each target is a real meeting, user or association, and every answer is -403: the row is
    // found, but its place may not change.
    const Move moves[] = {
        {"into a waiting-room meeting", a.member, {{"live_meeting_id", guarded}}},
        {"into it, rejoining",
         a.member,
         {{"live_meeting_id", guarded}, {"status", "joined"}, {"joined_at", joinedAt}}},
        {"to another user", a.member, {{"user_id", a.secretary.id}}},
        {"to another association", a.member, {{"association_id", b.associationId}}},
        {"by a co-host of both meetings", a.treasurer, {{"live_meeting_id", guarded}}},
    };
    for (const Move &m : moves)
        EXPECT_EQ(patch(row, m.by.token, m.body), -403) << m.what;
    EXPECT_TRUE(participantRow(guarded, a.member.id).isEmpty());
    EXPECT_EQ(participantStatus(open, a.member.id), "joined");
    // No row arrived in the guarded meeting, so there is no token for it either.
    EXPECT_EQ(
        callFunction("generate-live-meeting-token", a.member.token, {{"liveMeetingId", guarded}})
            .status,
        403);

    // the host's mute, and the role and media, are checked whatever else the write holds
    ASSERT_EQ(patch(row, a.treasurer.token, {{"muted_by_host", true}, {"mic_enabled", false}}), 1);
    struct Write {
        const char *what;
        QJsonObject body;
    };
    // The forbidden changes are tried alone and together with joined_at or a whole rejoin, so a
    // write that looks like joining cannot carry them through. Even giving up one's own media
    // right is refused, as it differs from the server's decision.
    const Write writes[] = {
        {"unmute", {{"muted_by_host", false}}},
        {"unmute with joined_at", {{"muted_by_host", false}, {"joined_at", joinedAt}}},
        {"unmute rejoining",
         {{"muted_by_host", false},
          {"status", "joined"},
          {"joined_at", joinedAt},
          {"connection_state", "connecting"}}},
        {"co-host role with joined_at", {{"role", "cohost"}, {"joined_at", joinedAt}}},
        {"watch-only with joined_at",
         {{"can_use_media", false}, {"participation_mode", "watch_only"}, {"joined_at", joinedAt}}},
    };
    for (const Write &w : writes)
        EXPECT_EQ(patch(row, a.member.token, w.body), -403) << w.what;
    // the join as the client sent it before, lifting the mute
    EXPECT_EQ(upsertJoin(a, open, a.member, "speaker", true), 403);
    // "speakertrue" reads as the role speaker with the mute still set, so neither the writes nor
    // the refused join changed anything.
    EXPECT_EQ(column("live_meeting_participants", participantRow(open, a.member.id),
                     "role || muted_by_host::text"),
              "speakertrue");
    // a rejoin that leaves the mute alone passes, and the mute holds until a moderator lifts it
    ASSERT_EQ(patch(row, a.member.token, {{"status", "left"}}), 1);
    // An upsert changes the columns that were sent. Leaving muted_by_host out therefore keeps the
    // stored mute, where the full row would have asked for false.
    QJsonObject rejoin = joinRow(a, open, a.member.id, "speaker", true);
    rejoin.remove("muted_by_host");
    EXPECT_EQ(post("live_meeting_participants?on_conflict=live_meeting_id,user_id", a.member.token,
                   rejoin, "resolution=merge-duplicates")
                  .status,
              201);
    EXPECT_EQ(participantStatus(open, a.member.id), "joined");
    EXPECT_EQ(
        column("live_meeting_participants", participantRow(open, a.member.id), "muted_by_host"),
        "true");
    // Lifting the mute works for the co-host, on the same row where the member was refused.
    EXPECT_EQ(patch(row, a.treasurer.token, {{"muted_by_host", false}}), 1);
}

TEST(LiveMeetingsRights, OnlyTheHostChangesTheHostsRow) {
    const TestTenant a = createTenant();
    const QString m = liveMeeting(a, a.admin.id);
    addCohost(a, m, a.treasurer.id);
    const QJsonObject body{{"liveMeetingId", m}};
    ASSERT_EQ(callFunction("create-live-room", a.admin.token, body).status, 200);
    // The host is connected to the room as well as entered in the table, so a mute or removal that
    // got through would be seen on the socket.
    InRoom host;
    enter(a, m, a.admin, "host", true, host);
    ASSERT_EQ(upsertJoin(a, m, a.treasurer, "cohost", true), 201);
    const QString hostRow = "live_meeting_participants?id=eq." + participantRow(m, a.admin.id);
    const QString refusal = "Co-hosts cannot mute or remove the host.";

    // REST: the co-host's moves on the host's row
    const QJsonObject writes[] = {
        {{"status", "removed"},
         {"removed_reason", "Removed by host"},
         {"connection_state", "disconnected"}},
        {{"muted_by_host", true}, {"mic_enabled", false}},
        {{"status", "left"}, {"connection_state", "disconnected"}},
    };
    for (const QJsonObject &w : writes) {
        // Calls api() directly because patch() would give back the status alone, and the message
        // has to be checked too.
        const HttpResult r = api("PATCH", "/rest/v1/" + hostRow, toJson(w), a.treasurer.token,
                                 {{"Prefer", "return=representation"}});
        EXPECT_EQ(r.status, 403) << toJson(w).toStdString();
        EXPECT_EQ(r.object().value("message").toString(), refusal) << r.body.toStdString();
    }
    // the moderation function, by the host's id in any spelling and with the host's identity
    for (const QString &action : {QString("mute"), QString("remove")})
        for (const QString &target : {a.admin.id, a.admin.id.toUpper()}) {
            // Two actions and two spellings of the host's id make four calls. A UUID means the
            // same in capitals, so a plain text comparison with the stored id must not let the
            // second spelling through.
            QJsonObject call{{"liveMeetingId", m},
                             {"targetUserId", target},
                             {"targetParticipantIdentity", host.identity},
                             {"action", action}};
            // The "muted" value belongs to the mute action, so the removal is sent without it.
            if (action == "mute")
                call["muted"] = true;
            const HttpResult r =
                callFunction("moderate-live-meeting-participant", a.treasurer.token, call);
            EXPECT_EQ(r.status, 403) << action.toStdString() << " " << target.toStdString();
            EXPECT_EQ(r.object().value("details").toString(), refusal);
        }
    // the host stays in, unmuted, and may come back
    EXPECT_EQ(column("live_meeting_participants", participantRow(m, a.admin.id),
                     "status || muted_by_host::text"),
              "joinedfalse");
    // First 300 ms for late frames, then a look without waiting for a removal among what has
    // arrived.
    EXPECT_TRUE(host.client.waitFor("muted", 300).isEmpty());
    EXPECT_TRUE(host.client.waitFor("removed", 0).isEmpty());
    EXPECT_TRUE(host.client.isOpen());
    EXPECT_EQ(callFunction("generate-live-meeting-token", a.admin.token, body).status, 200);
    // the host still moderates the co-host
    EXPECT_EQ(callFunction("moderate-live-meeting-participant", a.admin.token,
                           {{"liveMeetingId", m},
                            {"targetUserId", a.treasurer.id},
                            {"action", "mute"},
                            {"muted", true}})
                  .status,
              200);
    // The same kind of write that the co-host was refused on the host's row, now in the other
    // direction.
    EXPECT_EQ(patch("live_meeting_participants?id=eq." + participantRow(m, a.treasurer.id),
                    a.admin.token, {{"muted_by_host", true}}),
              1);
}

TEST(LiveMeetingsRights, ChatIsForThoseStillInTheRoomWhileTheMeetingLasts) {
    const TestTenant a = createTenant();
    const TestMember removed = addMember(a.associationId);
    const TestMember rejected = addMember(a.associationId);
    const QString m = liveMeeting(a, a.admin.id);
    ASSERT_EQ(upsertJoin(a, m, a.admin, "host", true), 201);
    ASSERT_EQ(upsertJoin(a, m, a.member, "speaker", true), 201);
    // These two rows are written directly, because a joining user cannot give themselves such a
    // status.
    for (const auto &[who, status] : {std::pair{&removed, "removed"}, {&rejected, "rejected"}})
        sql("insert into public.live_meeting_participants (association_id, live_meeting_id, "
            "user_id, role, status) values ($1, $2, $3, 'speaker', $4)",
            {u8(a.associationId), u8(m), u8(who->id), status});
    // Everyone writes under their own name here, so a refusal has to do with their place in the
    // meeting and not with a borrowed identity.
    auto chat = [&](const TestMember &who) {
        return post("live_meeting_chat_messages", who.token,
                    QJsonObject{{"association_id", a.associationId},
                                {"live_meeting_id", m},
                                {"user_id", who.id},
                                {"message", "hello"}})
            .status;
    };
    auto reads = [&](const TestMember &who) {
        return visible("live_meeting_chat_messages?select=id&live_meeting_id=eq." + m, who.token);
    };
    // Puts one message in first, so a caller who reads 0 rows afterwards is being kept out and not
    // looking at an empty chat.
    ASSERT_EQ(chat(a.admin), 201);

    struct Case {
        const char *who;
        const TestMember &member;
        int before, after; // the answers to a chat message before and after the end
        bool reads;
    };
    // Reading and writing are separate rights. The secretary has no participant row and so cannot
    // write, but may read as someone the meeting is open to; those removed or rejected can do
    // neither.
    const Case cases[] = {
        {"admitted", a.member, 201, 403, true},
        {"removed", removed, 403, 403, false},
        {"rejected", rejected, 403, 403, false},
        {"without a participant row", a.secretary, 403, 403, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(chat(c.member), c.before) << c.who;
        EXPECT_EQ(reads(c.member) > 0, c.reads) << c.who;
    }
    // Ended by the host through REST. Reading must go on as before, while even the host can write
    // no more.
    ASSERT_EQ(patch("live_meetings?id=eq." + m, a.admin.token, {{"status", "ended"}}), 1);
    EXPECT_EQ(chat(a.admin), 403);
    for (const Case &c : cases) {
        EXPECT_EQ(chat(c.member), c.after) << c.who;
        EXPECT_EQ(reads(c.member) > 0, c.reads) << c.who;
    }
    // The two messages are the host's first one and the admitted member's; none of the refused
    // calls stored anything.
    EXPECT_EQ(sql("select count(*) from public.live_meeting_chat_messages where live_meeting_id = "
                  "$1",
                  {u8(m)}),
              "2");
}

TEST(LiveRooms, AnOversizedMessageClosesOnlyItsOwnSocket) {
    const TestTenant a = createTenant();
    const TestMember second = addMember(a.associationId);
    // The host stays quiet until the end, as the one whose connection must survive what the others
    // send.
    const QString m = liveMeeting(a, a.admin.id);
    ASSERT_EQ(callFunction("create-live-room", a.admin.token, {{"liveMeetingId", m}}).status, 200);
    InRoom host, one, many;
    enter(a, m, a.admin, "host", true, host);
    enter(a, m, a.member, "speaker", true, one);
    enter(a, m, second, "speaker", true, many);
    // 2 MiB in one frame, and in the client's default frames of 512 KiB
    one.client.setOutgoingFrameSize(4 * 1024 * 1024);
    // Both send 2097152 characters. The first does so in a single frame, as its frame size is 4
    // MiB, and the second in four frames of 512 KiB, so the limit has to hold for the assembled
    // message too.
    for (InRoom *sender : {&one, &many}) {
        sender->client.sendText(QString(2 * 1024 * 1024, QLatin1Char('x')));
        EXPECT_TRUE(sender->client.waitClosed()) << sender->identity.toStdString();
        // 1009 is the web socket close code for a message that is too big, which sets this apart
        // from an ordinary disconnect.
        EXPECT_EQ(sender->client.closeCode(), 1009) << sender->identity.toStdString();
    }
    // a frame announcing 128 MiB is refused on its head, before its body is read
    InRoom third;
    enter(a, m, a.secretary, "speaker", true, third);
    // The client is dropped so that the hand-made connection below can use the same token in its
    // place.
    third.client.drop();
    // 128 shifted left by 20 bits is 134217728 bytes. Only the frame's head is sent, so the close
    // code has to come from the announced length.
    EXPECT_EQ(closeCodeAfterFrameHead("/rtc?access_token=" + third.token, quint64(128) << 20),
              1009);
    // the host's socket keeps working
    EXPECT_TRUE(host.client.isOpen());
    host.client.send({{"type", "publish"}, {"track", "camera"}});
    // The host hears of its own track too, so one socket is enough to show that the room still
    // takes in frames and passes them on.
    EXPECT_EQ(host.client.waitFor("track_published").value("identity").toString(), host.identity);
}
