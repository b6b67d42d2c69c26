// Meetings across two associations and the roles: who reads meetings and their lists (drafts
// only managers), who writes them, a member's own RSVP, the status moves, the status advance
// (its RPC and the periodic step), the dashboard call and realtime.
#include "db/pg_pool.h"
#include "functions/job_steps.h"
#include "jobs/periodic_job.h"
#include "realtime_fixture.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_meetings.h"
#include "support/test_tenants.h"
#include "support/test_tokens.h"

#include <algorithm>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace kelmar::test;

namespace {

// Callers append a table name plus query, or `rpc/` and a function name, so requests through this
// prefix go over HTTP under the token passed with them. Rows that must exist whatever the caller's
// rights are written through adminSql or the support helpers instead.
const QString kRest = QStringLiteral("/rest/v1/");

QByteArray u8(const QString &s) {
    return s.toUtf8();
}

// A meeting starting `starts` from now and lasting `length` (SQL intervals).
QString makeMeeting(const QString &associationId, const QString &status,
                    const QString &starts = QStringLiteral("2 days"),
                    const QString &length = QStringLiteral("2 hours")) {
    // The fixed title matters to the write test: it reads "Rights meeting" back to prove that
    // refused title changes left the row alone.
    return createMeeting(associationId, status, starts, length, QStringLiteral("Rights meeting"));
}

// Returns the participant's id, which the attendance and RSVP rows refer to. An invitation also
// leaves an RSVP in "pending" but no attendance row; tests that need a participant without an RSVP
// insert into meeting_participants directly.
QString invite(const QString &associationId, const QString &meetingId, const QString &userId) {
    return inviteToMeeting(associationId, meetingId, userId);
}

void attend(const QString &associationId, const QString &meetingId, const QString &participantId,
            const QString &status) {
    markAttendance(associationId, meetingId, participantId, status);
}

// Everything one meeting has: a participant (the member) with RSVP and attendance, an agenda
// item and minutes.
struct FullMeeting {
    QString id;
    QString participantId;
    FullMeeting(const TestTenant &t, const QString &status) {
        // The order is fixed by the ids: the meeting comes first because the other rows carry its
        // id, and the participant comes before the attendance row that names it.
        id = makeMeeting(t.associationId, status);
        participantId = invite(t.associationId, id, t.member.id);
        attend(t.associationId, id, participantId, QStringLiteral("pending"));
        adminSql("insert into public.meeting_agenda_items (association_id, meeting_id, title) "
                 "values ($1, $2, 'Item')",
                 {u8(t.associationId), u8(id)});
        adminSql("insert into public.meeting_minutes (association_id, meeting_id, summary) "
                 "values ($1, $2, 'Summary')",
                 {u8(t.associationId), u8(id)});
    }
};

// FullMeeting puts a row for its meeting in each of these tables, so a caller who may see the
// meeting should get the same ids from all six. A table added here needs a row there too.
const char *const kTables[] = {"meetings",           "meeting_participants", "meeting_rsvp",
                               "meeting_attendance", "meeting_agenda_items", "meeting_minutes"};

// The ids of the meetings whose rows of `table` the caller reads, among `ids`.
QStringList visibleMeetings(const char *table, const QStringList &ids, const QByteArray &token) {
    // A meeting is known by its own `id`, a list row by its `meeting_id`. Choosing the column here
    // makes the results comparable across tables, for example
    // `?select=meeting_id&meeting_id=in.(A,B,C)` for the minutes.
    const QString column = QLatin1String(table) == QLatin1String("meetings")
                               ? QStringLiteral("id")
                               : QStringLiteral("meeting_id");
    const HttpResult r = api(
        "GET", kRest + table + "?select=" + column + "&" + column + "=in.(" + ids.join(',') + ")",
        {}, token);
    QStringList seen;
    for (const QJsonValue &row : r.array())
        seen << row.toObject().value(column).toString();
    // A meeting with four participants comes back four times from meeting_participants, so repeats
    // are dropped. Sorting makes the result independent of row order, which means an expected list
    // with more than one id has to be sorted as well.
    seen.removeDuplicates();
    seen.sort();
    return seen;
}

// Reads as the administrator of the database, so the stored status is seen even where the API
// caller under test could not read the row.
QString meetingStatus(const QString &id) {
    return adminSql("select status from public.meetings where id = $1", {u8(id)}).value();
}

// Asking for the representation makes the answer list the rows that were changed. An update whose
// target the caller may not change can then show up as an empty array rather than as an error
// status, which is why many checks look at the array and not at the status.
HttpResult patch(const QString &table, const QString &filter, const QJsonObject &body,
                 const QByteArray &token) {
    return api("PATCH", kRest + table + "?" + filter, toJson(body), token,
               {{"Prefer", "return=representation"}});
}

} // namespace

TEST(MeetingsRights, ReadsStayInTheAssociationAndDraftsWithItsManagers) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    const FullMeeting open(a, QStringLiteral("upcoming"));
    const FullMeeting draft(a, QStringLiteral("draft"));
    const FullMeeting other(b, QStringLiteral("upcoming"));
    // All callers ask for the same three ids, including the other association's meeting and the
    // draft, so a shorter answer comes from the caller's rights and not from the query.
    const QStringList ids{open.id, draft.id, other.id};
    QStringList both{open.id, draft.id};
    // Ids have no predictable order, so the expected lists are sorted the way visibleMeetings
    // sorts its result; the single-id lists below need no sorting.
    both.sort();
    QStringList everything = ids;
    everything.sort();

    struct Case {
        const char *who;
        QByteArray token;
        QStringList seen;
    } cases[] = {
        {"administrator", a.admin.token, both},
        {"secretary", a.secretary.token, both},
        {"treasurer", a.treasurer.token, {open.id}},
        {"member", a.member.token, {open.id}},
        {"another association's administrator", b.admin.token, {other.id}},
        {"staff", staff.token, everything},
    };
    for (const char *table : kTables) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(table) + " / " + c.who);
            EXPECT_EQ(visibleMeetings(table, ids, c.token), c.seen);
        }
        // No token and no id filter: a single visible row of any meeting would fail this. Either a
        // 401 or an empty list is accepted as a refusal.
        const HttpResult anonymous = api("GET", kRest + table + "?select=*");
        EXPECT_TRUE(anonymous.status == 401 || anonymous.array().isEmpty())
            << table << ' ' << anonymous.status;
    }
}

// The refused writes come first and the stored values are checked right after them. The
// secretary's rename must stay below that check, because it replaces the title the check compares.
TEST(MeetingsRights, OnlyTheAssociationsManagersWriteMeetingsAndTheirLists) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const FullMeeting m(a, QStringLiteral("upcoming"));
    const FullMeeting other(b, QStringLiteral("upcoming"));
    const QJsonObject newMeeting{
        {"association_id", a.associationId}, {"title", "Planning"}, {"status", "draft"}};

    // members, treasurers and outsiders create and change nothing
    for (const QByteArray &token : {a.member.token, a.treasurer.token, b.admin.token}) {
        // A refused insert answers 403, while a refused update or delete further down is
        // recognised by an empty list of changed rows.
        EXPECT_EQ(api("POST", kRest + "meetings", toJson(newMeeting), token).status, 403);
        const HttpResult changed =
            patch("meetings", "id=eq." + m.id, {{"title", "Hijacked"}}, token);
        EXPECT_TRUE(changed.array().isEmpty()) << changed.body.toStdString();
        // Each body names the caller's target association and meeting consistently, unlike the
        // crossed row near the end of the test, so what is tried here is the caller's right to add
        // to the list. RSVPs have different rules and their own test.
        const QList<std::pair<const char *, QJsonObject>> children = {
            {"meeting_participants",
             {{"association_id", a.associationId}, {"meeting_id", m.id}, {"user_id", a.member.id}}},
            {"meeting_agenda_items",
             {{"association_id", a.associationId}, {"meeting_id", m.id}, {"title", "x"}}},
            {"meeting_attendance",
             {{"association_id", a.associationId},
              {"meeting_id", m.id},
              {"participant_id", m.participantId},
              {"status", "present"}}},
            {"meeting_minutes",
             {{"association_id", a.associationId}, {"meeting_id", m.id}, {"summary", "x"}}},
        };
        for (const auto &[table, body] : children)
            EXPECT_EQ(api("POST", kRest + table, toJson(body), token).status, 403) << table;
        // FullMeeting has already stored an attendance row and minutes for this meeting, so an
        // empty answer means the change was withheld, not that the filter matched nothing.
        EXPECT_TRUE(patch("meeting_attendance", "participant_id=eq." + m.participantId,
                          {{"status", "present"}}, token)
                        .array()
                        .isEmpty());
        EXPECT_TRUE(
            patch("meeting_minutes", "meeting_id=eq." + m.id, {{"summary", "Forged"}}, token)
                .array()
                .isEmpty());
        // With the representation requested, the answer would list the deleted rows; FullMeeting's
        // agenda item is there to be deleted, so size 0 means it was kept.
        EXPECT_EQ(api("DELETE", kRest + "meeting_agenda_items?meeting_id=eq." + m.id, {}, token,
                      {{"Prefer", "return=representation"}})
                      .array()
                      .size(),
                  0);
    }
    EXPECT_EQ(adminSql("select title from public.meetings where id = $1", {u8(m.id)}).value(),
              "Rights meeting");
    // One string checks two tables: "pending" is the attendance mark and "Summary" the minutes
    // text, both as FullMeeting wrote them. A "present" or "Forged" that got through would change
    // it.
    EXPECT_EQ(
        adminSql("select status || '/' || (select summary from public.meeting_minutes "
                 "where meeting_id = $1) from public.meeting_attendance where meeting_id = $1",
                 {u8(m.id)})
            .value(),
        "pending/Summary");

    // the secretary creates and edits; the creator is the caller, whatever the body says
    QJsonObject forged = newMeeting;
    // The body names the administrator while the token is the secretary's, so the two possible
    // sources of `created_by` give different ids and the check below can tell them apart.
    forged.insert("created_by", a.admin.id);
    const HttpResult created = api("POST", kRest + "meetings", toJson(forged), a.secretary.token,
                                   {{"Prefer", "return=representation"}});
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    EXPECT_EQ(created.array().at(0).toObject().value("created_by").toString(), a.secretary.id);
    // platform staff manage every association's meetings; they have no users row to name
    const HttpResult byStaff = api("POST", kRest + "meetings", toJson(newMeeting),
                                   createStaff().token, {{"Prefer", "return=representation"}});
    ASSERT_EQ(byStaff.status, 201) << byStaff.body.toStdString();
    EXPECT_TRUE(byStaff.array().at(0).toObject().value("created_by").isNull());
    EXPECT_EQ(patch("meetings", "id=eq." + m.id, {{"title", "Renamed"}}, a.secretary.token)
                  .array()
                  .size(),
              1);
    // nobody deletes a meeting (cancel is a status); rows never point across associations
    api("DELETE", kRest + "meetings?id=eq." + m.id, {}, a.admin.token);
    // The answer to the delete is not examined; reading "upcoming" back proves that the row still
    // exists and was not turned into a cancelled one either.
    EXPECT_EQ(meetingStatus(m.id), "upcoming");
    // The administrator may write agenda items for association A, so rights do not stop this one.
    // The row pairs A's id with B's meeting, and that mismatch is refused as a conflict, 409,
    // instead of 403.
    const HttpResult crossed =
        api("POST", kRest + "meeting_agenda_items",
            toJson(QJsonObject{
                {"association_id", a.associationId}, {"meeting_id", other.id}, {"title", "x"}}),
            a.admin.token);
    EXPECT_EQ(crossed.status, 409) << crossed.body.toStdString();
    // Here the meeting itself would be handed to the other association. The same administrator may
    // edit the meeting, yet changing its association is answered with 403.
    EXPECT_EQ(
        patch("meetings", "id=eq." + m.id, {{"association_id", b.associationId}}, a.admin.token)
            .status,
        403);
    // outside input is bounded where it enters
    const HttpResult huge = api("POST", kRest + "meetings",
                                toJson(QJsonObject{{"association_id", a.associationId},
                                                   {"title", QString(201, QLatin1Char('x'))},
                                                   {"status", "draft"}}),
                                a.admin.token);
    EXPECT_EQ(huge.status, 400) << huge.body.toStdString();
}

TEST(MeetingsRights, AMemberAnswersOnlyTheirOwnInvitationWhileTheMeetingTakesAnswers) {
    const TestTenant a = createTenant();
    const QString id = makeMeeting(a.associationId, QStringLiteral("upcoming"));
    // Both invitations belong to the same meeting, so the two RSVP rows differ in whose they are
    // and not in whether the meeting takes answers.
    const QString mine = invite(a.associationId, id, a.member.id);
    const QString theirs = invite(a.associationId, id, a.treasurer.id);
    auto rsvpOf = [](const QString &participant) {
        return adminSql("select status from public.meeting_rsvp where participant_id = $1",
                        {u8(participant)})
            .value();
    };

    EXPECT_EQ(
        patch("meeting_rsvp", "participant_id=eq." + mine, {{"status", "going"}}, a.member.token)
            .array()
            .size(),
        1);
    EXPECT_EQ(rsvpOf(mine), "going");
    // Someone else's RSVP gives an empty result, and the stored answer is still the "pending" that
    // the invitation left.
    EXPECT_TRUE(patch("meeting_rsvp", "participant_id=eq." + theirs, {{"status", "notAttending"}},
                      a.member.token)
                    .array()
                    .isEmpty());
    EXPECT_EQ(rsvpOf(theirs), "pending");
    // only the answer changes, and only to a known word
    EXPECT_EQ(patch("meeting_rsvp", "participant_id=eq." + mine, {{"participant_id", theirs}},
                    a.member.token)
                  .status,
              403);
    EXPECT_EQ(
        patch("meeting_rsvp", "participant_id=eq." + mine, {{"status", "yes"}}, a.member.token)
            .status,
        400);
    // a first answer is an insert of one's own row
    const QString fresh = adminSql("insert into public.meeting_participants (association_id, "
                                   "meeting_id, user_id) values ($1, $2, $3) returning id",
                                   {u8(a.associationId), u8(id), u8(a.secretary.id)})
                              .value();
    // The participant was inserted directly, without the invite helper, so no RSVP exists yet and
    // this body can be a true first answer.
    const QJsonObject answer{{"association_id", a.associationId},
                             {"meeting_id", id},
                             {"participant_id", fresh},
                             {"status", "maybe"}};
    // The same body is sent twice. The member is refused because the participant is the secretary;
    // the secretary then succeeds. The refused attempt has to come first, since afterwards the row
    // would already exist.
    EXPECT_EQ(api("POST", kRest + "meeting_rsvp", toJson(answer), a.member.token).status, 403);
    EXPECT_EQ(api("POST", kRest + "meeting_rsvp", toJson(answer), a.secretary.token).status, 201);
    // a cancelled meeting takes no more answers
    adminSql("update public.meetings set status = 'cancelled' where id = $1", {u8(id)});
    // The same kind of change to the same row worked above, so the cancelled status is what makes
    // the difference. The stored answer stays "going", the last one accepted.
    EXPECT_TRUE(
        patch("meeting_rsvp", "participant_id=eq." + mine, {{"status", "maybe"}}, a.member.token)
            .array()
            .isEmpty());
    EXPECT_EQ(rsvpOf(mine), "going");
}

TEST(MeetingsRights, StatusMovesOnlyAlongTheAllowedRoads) {
    const TestTenant a = createTenant();
    // `from` is the status the meeting is created in and `to` the one asked for; `allowed` decides
    // both the expected answer and which of the two must be stored afterwards.
    struct Case {
        const char *from;
        const char *to;
        bool allowed;
    } cases[] = {
        {"draft", "upcoming", true},       {"draft", "cancelled", true},
        {"draft", "live", false},          {"draft", "completed", false},
        {"upcoming", "live", true},        {"upcoming", "completed", true},
        {"upcoming", "cancelled", true},   {"upcoming", "draft", false},
        {"live", "completed", true},       {"live", "cancelled", true},
        {"live", "upcoming", false},       {"completed", "upcoming", false},
        {"completed", "cancelled", false}, {"cancelled", "upcoming", false},
        {"cancelled", "draft", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        // A new meeting is made for each pair, because an accepted move would change the starting
        // point of the next one. The helper can start a meeting as live, completed or cancelled,
        // which the API insert below refuses.
        const QString id = makeMeeting(a.associationId, QString::fromLatin1(c.from));
        const HttpResult r =
            patch("meetings", "id=eq." + id, {{"status", c.to}}, a.secretary.token);
        if (c.allowed) {
            EXPECT_EQ(r.status, 200) << r.body.toStdString();
        } else {
            // The secretary may edit meetings, so a forbidden move is a bad request, 400, and not
            // a rights refusal. For draft to live the message reads "This meeting can no longer
            // move from draft to live."
            EXPECT_EQ(r.status, 400) << r.body.toStdString();
            EXPECT_EQ(
                r.object().value("message").toString(),
                QStringLiteral("This meeting can no longer move from %1 to %2.").arg(c.from, c.to));
        }
        EXPECT_EQ(meetingStatus(id), c.allowed ? c.to : c.from);
    }
    // a new meeting starts as a draft or published, never further on
    for (const char *status : {"live", "completed", "cancelled", "finished"}) {
        // "finished" is not among the statuses used by the moves above; it is refused with the
        // same 400 as the known statuses that come too late for a new meeting.
        const HttpResult r =
            api("POST", kRest + "meetings",
                toJson(QJsonObject{{"association_id", a.associationId}, {"status", status}}),
                a.admin.token);
        EXPECT_EQ(r.status, 400) << status;
    }
}

namespace {

// An ended meeting still stored as upcoming with four participants: present, late, pending and
// one never marked.
struct EndedMeeting {
    QString id;
    QStringList participants;
    EndedMeeting(const TestTenant &t, const QString &status = QStringLiteral("upcoming")) {
        // Starting three hours ago with the default length of two hours, the meeting ended an hour
        // ago, whatever status it is stored with.
        id = makeMeeting(t.associationId, status, QStringLiteral("-3 hours"));
        // Marks and people are paired by position: administrator present, treasurer late,
        // secretary pending, and the member with an empty mark. Both lists must keep the same
        // length and order, since the expected strings follow it.
        const QStringList marks{"present", "late", "pending", ""};
        const QList<const TestMember *> who{&t.admin, &t.treasurer, &t.secretary, &t.member};
        for (int i = 0; i < 4; ++i) {
            participants << invite(t.associationId, id, who[i]->id);
            // An empty mark writes no attendance row at all, which is a different starting point
            // from a row that says "pending".
            if (!marks[i].isEmpty())
                attend(t.associationId, id, participants.last(), marks[i]);
        }
    }
    // Lists the marks in invitation order, each with whether the row names the participant's own
    // user. For a participant without an attendance row the left join gives null, and string_agg
    // skips nulls, so a fresh meeting yields three entries, "present:true,late:true,pending:true",
    // and a fourth appears once the missing row has been added.
    QString attendance() const {
        return adminSql("select string_agg(a.status || ':' || (a.member_id = p.user_id), ',' "
                        "  order by array_position($2::uuid[], p.id)) "
                        "from public.meeting_participants p "
                        "left join public.meeting_attendance a on a.participant_id = p.id "
                        "where p.meeting_id = $1",
                        {u8(id), u8("{" + participants.join(',') + "}")})
            .value();
    }
};

// The attendance after completion: present and late are kept, the pending mark becomes absent, and
// the participant with no row gets one, also absent. Each "true" shows that the row carries the
// right user.
const char *const kMarked = "present:true,late:true,absent:true,absent:true";

// The returned object holds counts of the meetings moved, read by the caller under the keys
// "completed" and "live".
QJsonObject callAdvance(const QByteArray &token) {
    const HttpResult r = api("POST", kRest + "rpc/advance_meeting_statuses", "{}", token);
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return r.object();
}

} // namespace

TEST(MeetingsAdvance, CompletesEndedMeetingsOfTheCallersAssociationOnceAndMarksOnlyTheUnmarked) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const EndedMeeting ended(a);
    const EndedMeeting elsewhere(b);
    // Started ten minutes ago and lasting two hours, it still has an hour and fifty minutes to
    // run, so it should become live and not completed.
    const QString started =
        makeMeeting(a.associationId, QStringLiteral("upcoming"), QStringLiteral("-10 minutes"));
    const QString future = makeMeeting(a.associationId, QStringLiteral("upcoming"));
    // Its time has passed just like that of the ended meeting, so the draft status alone must keep
    // it from being moved.
    const QString draft =
        makeMeeting(a.associationId, QStringLiteral("draft"), QStringLiteral("-3 hours"));

    // any member may ask; the effect is the same whoever does
    callAdvance(a.member.token);
    EXPECT_EQ(meetingStatus(ended.id), "completed");
    EXPECT_EQ(meetingStatus(started), "live");
    EXPECT_EQ(meetingStatus(future), "upcoming");
    EXPECT_EQ(meetingStatus(draft), "draft");
    EXPECT_EQ(ended.attendance(), kMarked);
    EXPECT_EQ(meetingStatus(elsewhere.id), "upcoming");
    // Three entries and a remaining "pending" show that the other association's attendance was
    // left alone along with its meeting status.
    EXPECT_EQ(elsewhere.attendance(), "present:true,late:true,pending:true");

    // A second call finds nothing left to move: both counts are 0, and the attendance string would
    // show a repeated absence or a changed mark if the marking ran again.
    const QJsonObject again = callAdvance(a.secretary.token);
    EXPECT_EQ(again.value("completed").toInt(), 0);
    EXPECT_EQ(again.value("live").toInt(), 0);
    EXPECT_EQ(ended.attendance(), kMarked);
    EXPECT_EQ(api("POST", kRest + "rpc/advance_meeting_statuses", "{}").status, 401);
}

// The dashboard call gives each caller its own association's meetings and lists as that caller's
// table reads give them, after the advance; nothing without an association or a session.
TEST(MeetingsDashboardCall, GivesTheCallersOwnReadsOfItsAssociationAfterTheAdvance) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember lone = createLoneUser();
    const FullMeeting open(a, QStringLiteral("upcoming"));
    const FullMeeting draft(a, QStringLiteral("draft"));
    const EndedMeeting ended(a);
    const FullMeeting other(b, QStringLiteral("upcoming"));
    const QStringList ids{open.id, draft.id, ended.id, other.id};
    auto call = [](const QByteArray &token, const char *body = R"({"p_limit":80})") {
        const HttpResult r = api("POST", kRest + "rpc/meetings_dashboard", body, token);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.object();
    };
    // The meeting ids of a list (participant rows are matched back to their meetings).
    auto meetingsOf = [](const QJsonObject &lists, const char *key,
                         const QJsonArray &participants) {
        // Some lists hold rows that name a participant but no meeting. This map, built from the
        // participants list of the same answer, leads from such a row back to its meeting.
        QHash<QString, QString> meetingOfParticipant;
        for (const QJsonValue &p : participants)
            meetingOfParticipant.insert(p.toObject().value("id").toString(),
                                        p.toObject().value("meeting_id").toString());
        QStringList seen;
        for (const QJsonValue &v : lists.value(QLatin1String(key)).toArray()) {
            const QJsonObject row = v.toObject();
            // The order of the tests matters: a `meeting_id` is used first, then a
            // `participant_id` through the map, and the row's own `id` is a meeting id only when
            // neither is present. A participant missing from the map gives an empty string, which
            // makes the comparison with the table reads fail.
            seen << (row.contains("meeting_id") ? row.value("meeting_id").toString()
                     : row.contains("participant_id")
                         ? meetingOfParticipant.value(row.value("participant_id").toString())
                         : row.value("id").toString());
        }
        seen.removeDuplicates();
        seen.sort();
        return seen;
    };
    // Pairs each table with the key its rows have in the dashboard's answer, for instance
    // meeting_attendance with "attendance".
    const struct {
        const char *table, *key;
    } lists[] = {{"meetings", "meetings"},           {"meeting_participants", "participants"},
                 {"meeting_rsvp", "rsvp"},           {"meeting_attendance", "attendance"},
                 {"meeting_agenda_items", "agenda"}, {"meeting_minutes", "minutes"}};
    const struct {
        const char *who;
        QByteArray token;
    } callers[] = {{"administrator", a.admin.token},
                   {"secretary", a.secretary.token},
                   {"treasurer", a.treasurer.token},
                   {"member", a.member.token},
                   {"another association's administrator", b.admin.token}};
    bool first = true;
    for (const auto &c : callers) {
        SCOPED_TRACE(c.who);
        const QJsonObject got = call(c.token);
        // The caller from the other association is recognised by token; the remaining callers
        // belong to `a`.
        const TestTenant &own = c.token == b.admin.token ? b : a;
        EXPECT_EQ(got.value("association_id").toString(), own.associationId);
        EXPECT_EQ(got.value("association_name").toString(), own.name);
        // The ended meeting is still stored as upcoming until the first call, so this is where the
        // advance can be observed. Later callers find it already completed.
        if (first) {
            // the first call has moved the ended meeting on before reading it
            EXPECT_EQ(meetingStatus(ended.id), "completed");
            // Looks in the answer itself and not in the table: the status could be stored
            // correctly while the lists had been read before the advance.
            bool shownCompleted = false;
            for (const QJsonValue &m : got.value("meetings").toArray())
                shownCompleted = shownCompleted || (m.toObject().value("id") == ended.id &&
                                                    m.toObject().value("status") == "completed");
            EXPECT_TRUE(shownCompleted);
            first = false;
        }
        const QJsonArray participants = got.value("participants").toArray();
        for (const auto &l : lists) {
            SCOPED_TRACE(l.table);
            // The expected ids are the caller's own table reads, so drafts and missing lists need
            // no special cases. The dashboard is not filtered by `ids`, which works because the
            // tenants are new and these are their meetings; a meeting added to either tenant must
            // be added to `ids` too.
            EXPECT_EQ(meetingsOf(got, l.key, participants), visibleMeetings(l.table, ids, c.token));
        }
    }
    // Association `a` has three meetings that its administrator can see, so a single returned row
    // shows the limit at work.
    EXPECT_EQ(call(a.admin.token, R"({"p_limit":1})").value("meetings").toArray().size(), 1);
    const QJsonObject none = call(lone.token);
    // An absent key would be undefined and not null in Qt's JSON, so these checks require the keys
    // to be sent even when there is no association. The lists below must likewise be present as
    // empty arrays.
    EXPECT_TRUE(none.value("association_id").isNull());
    EXPECT_TRUE(none.value("association_name").isNull());
    for (const char *key : {"meetings", "participants", "rsvp", "attendance", "agenda", "minutes",
                            "activity", "documents"})
        EXPECT_TRUE(none.value(QLatin1String(key)).isArray() &&
                    none.value(QLatin1String(key)).toArray().isEmpty())
            << key;
    EXPECT_EQ(api("POST", kRest + "rpc/meetings_dashboard", "{}").status, 401);
}

TEST(MeetingsAdvance, ThePeriodicStepAdvancesEveryOpenAssociationAndAManualCompletionMarksToo) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestTenant paused = createTenant();
    adminSql("update public.associations set is_paused = true where id = $1",
             {u8(paused.associationId)});
    // One ended meeting starts out live and the other upcoming, so the step is tested from both
    // statuses.
    const EndedMeeting first(a, QStringLiteral("live"));
    const EndedMeeting second(b);
    const EndedMeeting asleep(paused);

    kelmar::backend::PgPool pool;
    ASSERT_EQ(pool.open(adminConninfo(), 2), QString());
    kelmar::backend::PeriodicJob job(pool);
    // The steps are registered before the pass runs, since runPass picks the step by its name,
    // "meetings".
    kelmar::backend::registerJobSteps(job);
    // runPass is a coroutine; waitFor holds the test here until it has finished, so the statuses
    // below are read after the pass.
    const kelmar::backend::PeriodicPassResult r = QCoro::waitFor(job.runPass("meetings"));
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(meetingStatus(first.id), "completed");
    EXPECT_EQ(first.attendance(), kMarked);
    EXPECT_EQ(meetingStatus(second.id), "completed");
    // This meeting ended at the same time as the other two; its paused association is the reason
    // it keeps its status.
    EXPECT_EQ(meetingStatus(asleep.id), "upcoming");

    // a manager's completion marks the absences the same way
    const EndedMeeting manual(a);
    // Moving the end to tomorrow means the meeting is no longer over by the clock, so the
    // completion and the absences below come from the manager's change and not from an advance.
    adminSql("update public.meetings set end_at = now() + interval '1 day' where id = $1",
             {u8(manual.id)});
    ASSERT_EQ(
        patch("meetings", "id=eq." + manual.id, {{"status", "completed"}}, a.admin.token).status,
        200);
    EXPECT_EQ(manual.attendance(), kMarked);
}

TEST(MeetingsRealtime, ChangesReachTheAssociationAndDraftsOnlyItsManagers) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // Builds the channel join message for one table. The subscription asks for all kinds of change
    // without a row filter, so what a socket then receives depends on the access token in the
    // payload.
    auto joinFrame = [](const char *table, const QByteArray &token) {
        return QJsonObject{
            {"topic", QStringLiteral("realtime:%1_changes").arg(table)},
            {"event", "phx_join"},
            {"ref", "1"},
            {"payload",
             QJsonObject{
                 {"access_token", QString::fromUtf8(token)},
                 {"config",
                  QJsonObject{{"broadcast", QJsonObject{{"self", false}, {"ack", false}}},
                              {"presence", QJsonObject{{"key", ""}}},
                              {"postgres_changes",
                               QJsonArray{QJsonObject{
                                   {"event", "*"}, {"schema", "public"}, {"table", table}}}},
                              {"private", false}}}}}};
    };
    // Every subscriber gets other tests' deletes (key only); these collect our rows' ids: every
    // change until each of `expected` has come, then until the socket is quiet.
    auto received = [](TestSocket &s, const char *column, const QStringList &expected) {
        // A change carries its row under payload, data, record. Frames with an empty record, such
        // as deletes that send the key alone, are skipped because they say nothing about the rows
        // of this test.
        const auto idsOf = [column](const QList<QJsonObject> &frames) {
            QStringList ids;
            for (const QJsonObject &got : frames) {
                const QJsonObject record = got.value("payload")
                                               .toObject()
                                               .value("data")
                                               .toObject()
                                               .value("record")
                                               .toObject();
                if (!record.isEmpty())
                    ids << record.value(QLatin1String(column)).toString();
            }
            return ids;
        };
        // The condition is checked against the frames gathered so far. With an empty `expected`
        // list all_of is true at once, leaving the wait for quiet, which is how the outsider's
        // socket is read.
        return idsOf(changeFramesUntil(s, [&](const QList<QJsonObject> &frames) {
            const QStringList ids = idsOf(frames);
            return std::all_of(expected.begin(), expected.end(),
                               [&](const QString &id) { return ids.contains(id); });
        }));
    };
    for (const char *table : {"meetings", "meeting_participants"}) {
        SCOPED_TRACE(table);
        TestSocket manager, member, outsider;
        QString error;
        // All three sockets must have joined and settled before the meetings are made, or a
        // missing change could mean a late subscription. A negative result counts as a failed
        // join.
        ASSERT_GE(joinAndSettle(manager, joinFrame(table, a.secretary.token), &error), 0)
            << error.toStdString();
        ASSERT_GE(joinAndSettle(member, joinFrame(table, a.member.token), &error), 0);
        ASSERT_GE(joinAndSettle(outsider, joinFrame(table, b.admin.token), &error), 0);

        // The same four writes serve both rounds: creating the meetings produces the changes for
        // one table, inviting the member those for the other.
        const QString open = makeMeeting(a.associationId, QStringLiteral("upcoming"));
        const QString draft = makeMeeting(a.associationId, QStringLiteral("draft"));
        invite(a.associationId, open, a.member.id);
        invite(a.associationId, draft, a.member.id);
        const char *column =
            QLatin1String(table) == QLatin1String("meetings") ? "id" : "meeting_id";
        const QStringList toManager = received(manager, column, {open, draft});
        EXPECT_TRUE(toManager.contains(open) && toManager.contains(draft));
        // The member waits for the published meeting alone, because the draft should not come. The
        // draft is written after it, so reading on until the socket is quiet gives a wrongly sent
        // draft the chance to appear.
        const QStringList toMember = received(member, column, {open});
        EXPECT_TRUE(toMember.contains(open));
        EXPECT_FALSE(toMember.contains(draft));
        const QStringList toOutsider = received(outsider, column, {});
        EXPECT_FALSE(toOutsider.contains(open) || toOutsider.contains(draft));
    }
}

TEST(MeetingsRights, EveryUserARowNamesIsAUserOfTheMeetingsAssociation) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    const FullMeeting m(a, QStringLiteral("upcoming"));
    // The secretary is invited but has no attendance row, so the attendance insert below is a
    // first mark and its one foreign element is the user in `marked_by`.
    const QString unmarked = invite(a.associationId, m.id, a.secretary.id);
    struct Write {
        const char *what;
        const char *table;
        QJsonObject row;
        QByteArray token;
        bool stored;
    };
    const QJsonObject ours{{"association_id", a.associationId}, {"meeting_id", m.id}};
    // Takes the object by value, so `ours` stays as it is and calls can be nested to set two keys,
    // as the attendance case does.
    auto with = [&](QJsonObject o, const char *key, const QString &value) {
        o[key] = value;
        return o;
    };
    // The first case is the counterpart that must succeed: the same table and columns with a user
    // of the association. The others differ by naming a user of `b`, and are refused even to the
    // administrator and staff, who may otherwise write here.
    const Write writes[] = {
        {"a member of the association", "meeting_participants",
         with(ours, "user_id", a.treasurer.id), a.secretary.token, true},
        {"another association's user, by the administrator", "meeting_participants",
         with(ours, "user_id", b.member.id), a.admin.token, false},
        {"another association's user, by staff", "meeting_participants",
         with(ours, "user_id", b.admin.id), staff.token, false},
        {"attendance marked in another association's name", "meeting_attendance",
         with(with(ours, "participant_id", unmarked), "marked_by", b.admin.id), a.admin.token,
         false},
    };
    for (const Write &w : writes) {
        const HttpResult r = api("POST", kRest + w.table, toJson(w.row), w.token);
        EXPECT_EQ(r.status == 201, w.stored) << w.what << ": " << r.body.toStdString();
    }
    // Nor is a participant moved to another association's user afterwards.
    EXPECT_NE(patch("meeting_participants", "id=eq." + m.participantId, {{"user_id", b.member.id}},
                    a.admin.token)
                  .status,
              200);
    // Counts participants of the meeting whose user belongs to a different association, directly
    // in the database, so a row stored despite an error answer would still be found.
    EXPECT_EQ(adminSql("select count(*) from public.meeting_participants p join public.users u on "
                       "u.id = p.user_id where p.meeting_id = $1 and u.association_id <> $2",
                       {m.id.toUtf8(), a.associationId.toUtf8()})
                  .value(),
              "0");
}
