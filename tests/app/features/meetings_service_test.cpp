// The meetings service against the shared backend: status moves with their texts, completion's
// absences, reminders, the dashboard load with its cap, fallbacks and failure roads, the
// dashboard provider, the wizard's save, answers and minutes.
#include "meetings_fixture.h"

#include "core/backend/backend_exception.h"
#include "core/providers/provider_scope.h"
#include "features/meetings/providers/meetings_providers.h"

#include <QCoreApplication>
#include <QRegularExpression>

using namespace kelmar;
using namespace kelmar::meetings;
using namespace kelmar::meetingstest;

namespace {

// Reads the status from the table itself, past the service, so a test can hold what a call
// reported against what was really stored. The move tests pair it with errorOf for that reason: a
// refusal must also leave the row as it was.
QString statusOf(const QString &id) {
    return sql("select status from public.meetings where id = $1", {u8(id)});
}

// Turns the outcome of a call into a text that can be compared: the message of a
// MeetingsException, or an empty string when the call went through. Any other exception passes on
// and fails the test, so a backend error can't be mistaken for a refusal. The task is taken by
// value because awaiting it uses it up.
QString errorOf(QCoro::Task<> task) {
    try {
        await(std::move(task));
    } catch (const MeetingsException &e) {
        return e.message();
    }
    return {};
}

// Joins the user's notices about one meeting as "type url", with commas between them, and gives an
// empty string when there are none. Comparing with a single entry therefore also proves that the
// notice was sent just once.
QString noticesTo(const QString &userId, const QString &meetingId) {
    return sql("select coalesce(string_agg(type || ' ' || coalesce(action_url, ''), ','), '') "
               "from public.notifications where user_id = $1 and data->>'meeting_id' = $2",
               {u8(userId), u8(meetingId)});
}

} // namespace

// Moves -------------------------------------------------------------------------------------------

TEST(MeetingsStatusMoves, FollowTheTableAndRefuseWithTheLabels) {
    const TestTenant t = createTenant();
    SignedIn secretary(t.secretary);
    struct Case {
        const char *from;
        MeetingStatus to;
        // The full sentence is kept here because users read it: it must carry the labels, such as
        // "Draft", and not the stored words.
        const char *refusal; // nullptr: applied
    } cases[] = {
        {"draft", MeetingStatus::upcoming, nullptr},
        {"upcoming", MeetingStatus::live, nullptr},
        {"live", MeetingStatus::completed, nullptr},
        {"draft", MeetingStatus::completed,
         "This meeting can no longer move from Draft to Completed."},
        {"completed", MeetingStatus::upcoming,
         "This meeting can no longer move from Completed to Upcoming."},
        {"cancelled", MeetingStatus::live,
         "This meeting can no longer move from Cancelled to Live."},
        {"live", MeetingStatus::draft, "This meeting can no longer move from Live to Draft."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        // Every case gets its own meeting, since an applied move would change the starting status
        // of the next case.
        const QString id = makeMeeting(t.associationId, c.from);
        const QString error = errorOf(secretary.service.updateMeetingStatus(id, c.to));
        EXPECT_EQ(error, c.refusal ? QString::fromLatin1(c.refusal) : QString());
        // Both halves matter: an applied move must store the new word, and a refused one must
        // leave the old word in place.
        EXPECT_EQ(statusOf(id), c.refusal ? QString::fromLatin1(c.from) : statusName(c.to));
    }
}

TEST(MeetingsStatusMoves, NeedAContextAMeetingOfTheAssociationAndTheRight) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const QString theirs = makeMeeting(other.associationId);
    const QString ours = makeMeeting(t.associationId);

    SignedIn secretary(t.secretary);
    // A meeting of another association is answered as if it did not exist, so the caller doesn't
    // learn that the id is in use elsewhere.
    EXPECT_EQ(errorOf(secretary.service.updateMeetingStatus(theirs, MeetingStatus::cancelled)),
              "Meeting not found.");
    EXPECT_EQ(statusOf(theirs), "upcoming");
    // Made without a member, this has no user to take an association from, and the move is refused
    // before the meeting is changed.
    SignedIn nobody;
    EXPECT_EQ(errorOf(nobody.service.updateMeetingStatus(ours, MeetingStatus::cancelled)),
              "Unable to determine user context.");
    // a member's page may offer nothing; the backend refuses all the same
    SignedIn member(t.member);
    EXPECT_EQ(errorOf(member.service.updateMeetingStatus(ours, MeetingStatus::cancelled)),
              "You are not allowed to change this meeting.");
    EXPECT_EQ(statusOf(ours), "upcoming");
}

TEST(MeetingsStatusMoves, OfTwoMovesAtOnceOnlyOneApplies) {
    const TestTenant t = createTenant();
    const QString id = makeMeeting(t.associationId);
    SignedIn admin(t.admin);
    SignedIn secretary(t.secretary);
    // both read "upcoming" before either writes
    QCoro::Task<> cancel = admin.service.updateMeetingStatus(id, MeetingStatus::cancelled);
    // A QCoro task starts running when it is called, not when it is awaited, so both moves are
    // under way before either is waited for. Awaiting the first before making the second would
    // turn this into two moves in a row.
    QCoro::Task<> complete = secretary.service.updateMeetingStatus(id, MeetingStatus::completed);
    // Braced initialisers are evaluated from left to right, so the cancelling error comes first in
    // the list.
    const QStringList errors{errorOf(std::move(cancel)), errorOf(std::move(complete))};
    const QString final = statusOf(id);
    // Either move may win, so the test takes the stored status as the outcome and works out the
    // expected refusal from it.
    ASSERT_TRUE(final == "cancelled" || final == "completed") << final.toStdString();
    // An empty text means applied, so one empty entry is one winner.
    EXPECT_EQ(errors.count(QString()), 1);
    // The loser's message must start from the winner's status, not from the "upcoming" both had
    // read. If cancelling won, the other is told "from Cancelled to Completed", which shows that
    // the refusal goes by the row as it now stands.
    EXPECT_TRUE(errors.contains(
        final == "cancelled" ? "This meeting can no longer move from Cancelled to Completed."
                             : "This meeting can no longer move from Completed to Cancelled."))
        << errors.join(" | ").toStdString();
}

TEST(MeetingsStatusMoves, CompletionMarksOnlyTheUnmarkedAndCancellingLogsAndNotifiesParticipants) {
    const TestTenant t = createTenant();
    SignedIn secretary(t.secretary);
    const QString done = makeMeeting(t.associationId, "live");
    const QList<const TestMember *> people{&t.admin, &t.treasurer, &t.secretary, &t.member};
    // Matched to people by position. The empty mark means attend is not called for that
    // participant, which is a different case from a stored "pending"; completion must turn both
    // into absent.
    const QStringList marks{"present", "late", "pending", ""};
    QStringList participants;
    for (int i = 0; i < 4; ++i) {
        participants << invite(t.associationId, done, people[i]->id);
        if (!marks[i].isEmpty())
            attend(t.associationId, done, participants.last(), marks[i]);
    }
    ASSERT_EQ(errorOf(secretary.service.updateMeetingStatus(done, MeetingStatus::completed)), "");
    // Participant ids don't sort in the order of the invitations, so array_position puts the marks
    // back in the order of the list above. Without it the joined text could come out in any order.
    EXPECT_EQ(sql("select string_agg(a.status, ',' order by array_position($2::uuid[], "
                  "  a.participant_id)) from public.meeting_attendance a where a.meeting_id = $1",
                  {u8(done), u8("{" + participants.join(',') + "}")}),
              "present,late,absent,absent");

    const QString cancelled = makeMeeting(t.associationId, "upcoming", "Garden day");
    invite(t.associationId, cancelled, t.member.id);
    invite(t.associationId, cancelled, t.admin.id);
    // The secretary makes the move without being invited; the notices checked below belong to the
    // two participants.
    ASSERT_EQ(errorOf(secretary.service.updateMeetingStatus(cancelled, MeetingStatus::cancelled)),
              "");
    const QString url = "meeting_cancelled /meetings/" + cancelled;
    EXPECT_EQ(noticesTo(t.member.id, cancelled), url);
    EXPECT_EQ(noticesTo(t.admin.id, cancelled), url);
    EXPECT_EQ(noticesTo(t.treasurer.id, cancelled), ""); // not invited
    // The log line starts with the name of whoever made the move, read from the users table here
    // because the fixture chooses it.
    EXPECT_EQ(sql("select action || '|' || icon_type || '|' || severity || '|' || description "
                  "from public.activity_logs where entity_id = $1",
                  {u8(cancelled)}),
              "update|alert|warning|" +
                  sql("select first_name || ' ' || last_name from public.users where id = $1",
                      {u8(t.secretary.id)}) +
                  " cancelled Garden day.");
}

// Reminders ------------------------------------------------------------------------------------

TEST(MeetingsReminder, NotifiesOnlyThoseYetToAnswer) {
    const TestTenant t = createTenant();
    const QString id = makeMeeting(t.associationId, "upcoming", "Budget");
    invite(t.associationId, id, t.member.id, "pending");
    invite(t.associationId, id, t.admin.id, "going");
    invite(t.associationId, id, t.treasurer.id, "pending");
    SignedIn secretary(t.secretary);
    // Filled with just an id and a title. Its participant list is empty, so the people notified
    // below can only have come from the backend's answers, not from the record handed in.
    MeetingRecord meeting;
    meeting.id = id;
    meeting.title = "Budget";
    await(secretary.service.sendReminder(meeting));
    const QString reminder = "meeting_reminder /meetings/" + id;
    EXPECT_EQ(noticesTo(t.member.id, id), reminder);
    EXPECT_EQ(noticesTo(t.treasurer.id, id), reminder);
    // The admin has already answered "going", so no reminder is due.
    EXPECT_EQ(noticesTo(t.admin.id, id), "");
    // The text begins with the sender's name, which this test doesn't look up, so only the ending
    // is compared.
    EXPECT_TRUE(sql("select description from public.activity_logs where entity_id = $1 and "
                    "icon_type = 'notification'",
                    {u8(id)})
                    .endsWith(" sent RSVP reminders for Budget."));

    // without a context nothing is sent or logged
    SignedIn nobody;
    // Unlike a status move, a reminder without a user context returns quietly instead of throwing.
    // The count of log lines stays at the 1 left by the secretary's reminder.
    await(nobody.service.sendReminder(meeting));
    EXPECT_EQ(sql("select count(*) from public.activity_logs where entity_id = $1", {u8(id)}), "1");
}

TEST(MeetingsReminder, ASecondPressWhileOneIsUnderWayIsRefusedAndNotifiesNoOneTwice) {
    const TestTenant t = createTenant();
    const QString id = makeMeeting(t.associationId, "upcoming", "Budget");
    invite(t.associationId, id, t.member.id, "pending");
    SignedIn secretary(t.secretary);
    MeetingRecord meeting;
    meeting.id = id;
    meeting.title = "Budget";
    // Started but not awaited: the task runs up to its first wait and leaves the reminder marked
    // as under way. The checks that follow depend on this order.
    QCoro::Task<> first = secretary.service.sendReminder(meeting);
    // Asked of the class, not of a service object, so the mark is shared by all services in the
    // process and is kept per meeting id.
    EXPECT_TRUE(MeetingsService::isReminderUnderWay(id));
    try {
        await(secretary.service.sendReminder(meeting));
        ADD_FAILURE() << "a second reminder was sent while the first ran";
    } catch (const MeetingsException &e) {
        EXPECT_EQ(e.message(), "A reminder for this meeting is already being sent.");
    }
    // The refused second press must not have disturbed the first, which is now allowed to finish;
    // the mark has to be gone afterwards or the meeting could never be reminded again.
    await(std::move(first));
    EXPECT_FALSE(MeetingsService::isReminderUnderWay(id));
    // One notice after two presses: the refusal came before anything was sent.
    EXPECT_EQ(sql("select count(*) from public.notifications where user_id = $1 and "
                  "type = 'meeting_reminder'",
                  {u8(t.member.id)}),
              "1");
    // Once it has ended the next press sends again.
    await(secretary.service.sendReminder(meeting));
    EXPECT_EQ(sql("select count(*) from public.notifications where user_id = $1 and "
                  "type = 'meeting_reminder'",
                  {u8(t.member.id)}),
              "2");
}

TEST(MeetingsReminder, AFailedReadReachesTheCaller) {
    using Action = FaultHttpServer::Action;
    // The answers are handed out in order: the user's own row first, then a 400 for the read of
    // the RSVPs.
    ScriptedBackend backend({Action::respond(200, kUserRow),
                             Action::respond(400, R"({"message":"boom","code":"XX000"})")});
    MeetingRecord meeting;
    meeting.id = "m1";
    // The backend's own exception must come through unchanged. Swallowing it would look to the
    // caller like a reminder sent to nobody.
    EXPECT_THROW(await(backend.service->sendReminder(meeting)), core::PostgrestException);
    // Two requests and no more: after the failed read, nothing is written.
    ASSERT_EQ(backend.targets().size(), 2);
    EXPECT_TRUE(backend.targets()[1].startsWith("/rest/v1/meeting_rsvp?"));
}

// Dashboard
// ----------------------------------------------------------------------------------------

TEST(MeetingsDashboard, CapsAtEightyByStartWithFallbacksVenuesAndLists) {
    const TestTenant t = createTenant();
    // 81 meetings, the last one furthest out; nine venues, one of them twice
    for (int i = 0; i < 81; ++i) {
        // Starts lie i + 1 hours ahead, so the loop index is also the order by start. Every third
        // meeting is completed, which shows that the list holds more than the upcoming ones. Index
        // 0 has no title, and index 2 repeats "Hall 1" in place of a "Hall 2".
        makeMeeting(t.associationId, i % 3 == 0 ? "completed" : "upcoming",
                    i == 0 ? QString() : QString("Meeting %1").arg(i),
                    QString("%1 hours").arg(i + 1),
                    i < 9 ? QString("Hall %1").arg(i == 2 ? 1 : i) : QString());
    }
    const QString first =
        sql("select id from public.meetings where association_id = $1 order by start_at limit 1",
            {u8(t.associationId)});
    const QString p = invite(t.associationId, first, t.member.id, "going");
    attend(t.associationId, first, p, "late");
    // Stored in reverse, with position 1 before position 0, so the order checked below must come
    // from the position. The null title tries the fallback "Agenda item".
    sql("insert into public.meeting_agenda_items (association_id, meeting_id, title, position) "
        "values ($1, $2, 'Second', 1), ($1, $2, null, 0)",
        {u8(t.associationId), u8(first)});
    sql("insert into public.meeting_minutes (association_id, meeting_id, summary, decisions) "
        "values ($1, $2, 'Agreed', '[\"Paint the hall\"]')",
        {u8(t.associationId), u8(first)});

    SignedIn member(t.member);
    const MeetingsDashboardData data = await(member.service.fetchMeetingsDashboard());
    ASSERT_EQ(data.meetings.size(), MeetingsService::dashboardLimit);
    EXPECT_EQ(data.meetings.first().id, first);
    EXPECT_EQ(data.meetings.first().title, "Untitled meeting");
    // Indexes 0 to 79 fill the eighty places, so "Meeting 80", the furthest out, is the one cut
    // off.
    EXPECT_EQ(data.meetings.last().title, "Meeting 79");
    EXPECT_EQ(data.associationName, t.name);
    // The venues are distinct, in order of start, and stop at six. The meetings name eight
    // different halls, 0, 1 and 3 to 8, so halls 7 and 8 are left out and the repeated "Hall 1"
    // takes one place.
    EXPECT_EQ(data.venues,
              (QStringList{"Hall 0", "Hall 1", "Hall 3", "Hall 4", "Hall 5", "Hall 6"}));
    const MeetingRecord &m = data.meetings.first();
    ASSERT_EQ(m.participants.size(), 1);
    EXPECT_EQ(m.participants[0].userId, t.member.id);
    EXPECT_EQ(m.participants[0].rsvpStatus, RsvpStatus::going);
    EXPECT_EQ(m.participants[0].attendanceStatus, AttendanceStatus::late);
    ASSERT_EQ(m.agendaItems.size(), 2);
    EXPECT_EQ(m.agendaItems[0].title, "Agenda item");
    EXPECT_EQ(m.agendaItems[1].title, "Second");
    ASSERT_TRUE(m.minutes);
    EXPECT_EQ(m.minutes->decisions, QStringList{"Paint the hall"});
    // Compares addresses: the invitation found is the participant inside the record itself, not a
    // copy, so it lasts no longer than the record does. It is also why m is a reference into data.
    EXPECT_EQ(data.invitationOf(m), &m.participants[0]);
}

// Meetings that start together are listed, and cut at the limit, in the order of their ids on
// every read.
TEST(MeetingsDashboard, MeetingsStartingTogetherKeepTheOrderOfTheirIds) {
    const TestTenant t = createTenant();
    // Three more than the limit, so the cut falls among meetings that tie on their start and would
    // be arbitrary without a second sort key.
    for (int i = 0; i < MeetingsService::dashboardLimit + 3; ++i)
        makeMeeting(t.associationId, "upcoming", QString("Tied %1").arg(i), "3 days");
    // Meetings made one after another could differ by fractions of a second. This single update
    // gives them all the same start.
    sql("update public.meetings set start_at = date_trunc('hour', now()) + interval '3 days' "
        "where association_id = $1",
        {u8(t.associationId)});
    const QStringList expected =
        sql("select string_agg(id::text, ',' order by id) from (select id from public.meetings "
            "where association_id = $1 order by id limit $2) m",
            {u8(t.associationId), QByteArray::number(MeetingsService::dashboardLimit)})
            .split(',');
    SignedIn member(t.member);
    // Read twice, because an order that is merely stable by luck may hold for one read and change
    // on the next.
    for (int read = 0; read < 2; ++read) {
        QStringList ids;
        for (const MeetingRecord &m : await(member.service.fetchMeetingsDashboard()).meetings)
            ids << m.id;
        EXPECT_EQ(ids, expected) << "read " << read;
    }
}

TEST(MeetingsDashboard, NeutralWithoutAContextAndWhenTheMeetingsReadFails) {
    SignedIn nobody;
    const MeetingsDashboardData none = await(nobody.service.fetchMeetingsDashboard());
    EXPECT_TRUE(none.meetings.isEmpty());
    EXPECT_EQ(none.associationName, "Association");
    // Signed in, but with no association to load: the neutral name appears here too, and not an
    // error.
    const TestMember lone = createLoneUser();
    SignedIn alone(lone);
    EXPECT_EQ(await(alone.service.fetchMeetingsDashboard()).associationName, "Association");

    using Action = FaultHttpServer::Action;
    // A failed call leaves the lists empty; the name still comes from the own row and the
    // association's; a failed own row reaches the caller.
    const struct { bool userRowFails; } cases[] = {{false}, {true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.userRowFails ? "the own row fails" : "the call fails");
        ScriptedBackend failing({});
        // Answers by target and not by turn, so the case doesn't depend on the order in which the
        // requests go out. Whatever is not named here, the dashboard call included, fails with a
        // 500.
        failing.server.setResponder([&c](const FaultHttpServer::Received &r) {
            if (r.target.startsWith("/rest/v1/associations?"))
                return Action::respond(200, R"([{"name":"Harbourview"}])");
            if (r.target.startsWith("/rest/v1/users?") && !c.userRowFails)
                return Action::respond(200, kUserRow);
            return Action::respond(500, R"({"message":"down"})");
        });
        if (c.userRowFails) {
            // Without the own row there is no association to show, so the failure is not hidden
            // behind empty lists.
            EXPECT_THROW(await(failing.service->fetchMeetingsDashboard()), core::BackendException);
            continue;
        }
        const MeetingsDashboardData empty = await(failing.service->fetchMeetingsDashboard());
        EXPECT_TRUE(empty.meetings.isEmpty());
        EXPECT_TRUE(empty.venues.isEmpty());
        EXPECT_EQ(empty.associationName, "Harbourview");
        const QStringList sent = failing.targets();
        // The three are the dashboard call, the own row and the association's name.
        ASSERT_EQ(sent.size(), 3);
        EXPECT_EQ(sent.filter(QRegularExpression("^/rest/v1/rpc/meetings_dashboard")).size(), 1);
        // A call that fails is not replaced by reading the tables; that road is kept for a backend
        // that lacks the call.
        EXPECT_TRUE(sent.filter(QRegularExpression("^/rest/v1/meetings\\?")).isEmpty());
    }
}

// With the dashboard call the lists come in its one answer; a backend without it is read table by
// table, the meetings again only when the advance moved some.
TEST(MeetingsDashboard, OneCallOrTheTablesWithTheMeetingsReadAgainOnlyWhenTheAdvanceMovedSome) {
    using Action = FaultHttpServer::Action;
    const char *const lists =
        R"({"meetings":[{"id":"m1","association_id":"a0000000-0000-4000-8000-000000000001",)"
        R"("title":"Budget","status":"upcoming","venue_name":"Hall"}],)"
        R"("participants":[{"id":"p1","meeting_id":"m1","user_id":"u1","display_name":"Ada"}],)"
        R"("rsvp":[{"participant_id":"p1","status":"going"}],"attendance":[],"agenda":[],)"
        R"("minutes":[],"activity":[],"documents":[]})";
    // The call that names the association is the whole load; one that does not (an older
    // backend) is followed by the own row and the name.
    const QByteArray named =
        QByteArray(R"({"association_id":"a0000000-0000-4000-8000-000000000001",)"
                   R"("association_name":"Harbourview",)") +
        QByteArray(lists + 1);
    const struct {
        const char *call; // the call's answer; none: the backend lacks it
        const char *counts;
        // Counts reads of the meetings table alone. The first read is always needed without the
        // call; the second is due when either count of the advance is above zero, as in the last
        // two cases.
        int meetingsReads;
        // The tables' road takes five: the refused call, the own row, the advance, the meetings
        // and the name. A second meetings read makes six. No further tables are read, since the
        // meetings come back empty.
        int requests;
    } cases[] = {{named.constData(), nullptr, 0, 1},
                 {lists, nullptr, 0, 3},
                 {nullptr, R"({"live":0,"completed":0})", 1, 5},
                 {nullptr, R"({"live":0,"completed":2})", 2, 6},
                 {nullptr, R"({"live":1,"completed":0})", 2, 6}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.counts ? c.counts : c.call);
        ScriptedBackend backend({});
        backend.server.setResponder([&c](const FaultHttpServer::Received &r) {
            // Must be tested before the general rpc branch below, whose prefix matches this target
            // as well.
            if (r.target.startsWith("/rest/v1/rpc/meetings_dashboard"))
                return c.call ? Action::respond(200, c.call)
                              : Action::respond(404, R"({"code":"PGRST202","message":"none"})");
            if (r.target.startsWith("/rest/v1/rpc/"))
                return Action::respond(200, c.counts);
            if (r.target.startsWith("/rest/v1/users?"))
                return Action::respond(200, kUserRow);
            if (r.target.startsWith("/rest/v1/associations?"))
                return Action::respond(200, R"([{"name":"Harbourview"}])");
            return Action::respond(200, "[]");
        });
        const MeetingsDashboardData data = await(backend.service->fetchMeetingsDashboard());
        const QStringList sent = backend.targets();
        EXPECT_EQ(sent.size(), c.requests) << sent.join(' ').toStdString();
        EXPECT_EQ(sent.filter(QRegularExpression("^/rest/v1/meetings\\?")).size(), c.meetingsReads);
        // With the call answered, the client doesn't ask for the advance itself; without it, it
        // asks once.
        EXPECT_EQ(sent.filter(QRegularExpression("^/rest/v1/rpc/advance")).size(), c.call ? 0 : 1);
        EXPECT_EQ(data.associationName, "Harbourview");
        EXPECT_EQ(data.associationId, "a0000000-0000-4000-8000-000000000001");
        // On the tables' road the meetings come back as an empty list, so there is nothing in it
        // to check.
        if (c.call) {
            ASSERT_EQ(data.meetings.size(), 1);
            ASSERT_EQ(data.meetings[0].participants.size(), 1);
            // The answer names only the participant's id, "p1", so "going" here proves that the
            // separate lists were joined by that id.
            EXPECT_EQ(data.meetings[0].participants[0].rsvpStatus, RsvpStatus::going);
            EXPECT_EQ(data.venues, QStringList{"Hall"});
        }
    }
}

TEST(MeetingsDashboard, UpcomingAndAttendanceRateCountTheirStatuses) {
    auto meeting = [](MeetingStatus status, QList<AttendanceStatus> marks) {
        MeetingRecord m;
        m.status = status;
        for (AttendanceStatus a : marks) {
            MeetingParticipant p;
            p.attendanceStatus = a;
            m.participants << p;
        }
        return m;
    };
    using A = AttendanceStatus;
    MeetingsDashboardData data;
    EXPECT_EQ(data.attendanceRate(), 0);
    data.meetings = {
        meeting(MeetingStatus::completed, {A::present, A::late, A::absent, A::pending}), // 0.5
        meeting(MeetingStatus::live, {A::present}),                                      // 1
        meeting(MeetingStatus::completed, {}),                                           // 0
        meeting(MeetingStatus::upcoming, {A::absent}),
        meeting(MeetingStatus::cancelled, {A::present}),
        meeting(MeetingStatus::draft, {}),
    };
    // The mean of the meetings' own rates, over live and completed ones: (0.5 + 1 + 0) / 3 = 0.5.
    // Counting people across those meetings instead would give 3 / 5 = 0.6. The completed meeting
    // with no participants adds 0 but still counts in the divisor.
    EXPECT_DOUBLE_EQ(data.attendanceRate(), 0.5);
    QList<MeetingStatus> upcoming;
    for (const MeetingRecord &m : data.upcomingMeetings())
        upcoming << m.status;
    // Live meetings count as upcoming, and the list keeps the order of the records.
    EXPECT_EQ(upcoming, (QList<MeetingStatus>{MeetingStatus::live, MeetingStatus::upcoming}));
}

TEST(MeetingsDashboard, TheProviderKeepsItsValueUnwatchedAndShowsItWhileReloading) {
    const TestTenant t = createTenant();
    makeMeeting(t.associationId, "upcoming", "First");
    SignedIn secretary(t.secretary);
    // Borrows the client and the two helpers as raw pointers from secretary, which therefore has
    // to outlive the service and the scope that holds it.
    auto service = std::make_shared<MeetingsService>(secretary.client.client.get(),
                                                     &secretary.notifications, &secretary.activity);
    core::ProviderScope scope({meetingsServiceProvider.overrideWithValue(service)});
    const auto &provider = meetingsDashboardProvider(MeetingsRole::secretary);
    const MeetingsDashboardData loaded = await(provider.future(scope));
    ASSERT_EQ(loaded.meetings.size(), 1);
    // nobody watches it now: still there after the event loop has turned
    QCoreApplication::processEvents();
    // Lets the scope do any clean-up it has put off. A provider that dropped its value when
    // unwatched would have lost it by now, and the read below would find no data.
    scope.flush();
    ASSERT_TRUE(scope.read(provider).isData());

    makeMeeting(t.associationId, "upcoming", "Second", "3 days");
    // Held in a variable because the watch ends with the subscription; the provider has to be
    // watched while it reloads.
    core::Subscription watching = scope.watch(provider, [] {});
    // Names the provider without a role, so the entries of every role are invalidated together.
    scope.invalidate(meetingsDashboardProvider);
    const auto &reloading = scope.read(provider);
    EXPECT_TRUE(reloading.isRefreshing());
    // The second meeting is already stored, but the old value with one meeting stays on show until
    // the reload ends.
    EXPECT_EQ(reloading.value().meetings.size(), 1);
    EXPECT_EQ(await(provider.future(scope)).meetings.size(), 2);
}

// Saving, answering and minutes -------------------------------------------------------------------

namespace {

// A record that passes every check of the save, so each test can spoil or change one thing. It has
// no id, which makes the save create a new meeting, and its start is reckoned from now so that it
// always lies ahead.
MeetingRecord draftRecord(const QString &title) {
    MeetingRecord m;
    m.title = title;
    m.timezone = "Europe/London";
    m.startAt = QDateTime::currentDateTimeUtc().addDays(5);
    m.endAt = m.startAt.addSecs(3600);
    m.venueName = "Hall";
    MeetingAgendaItem a, b;
    a.title = "Welcome";
    b.title = "Budget";
    m.agendaItems = {a, b};
    return m;
}

} // namespace

TEST(MeetingsSave, RefusesInvalidInputBeforeWriting) {
    const TestTenant t = createTenant();
    SignedIn secretary(t.secretary);
    MeetingRecord untitled = draftRecord("  ");
    MeetingRecord backwards = draftRecord("Backwards");
    // An end equal to the start is the edge of the rule: a meeting of no length is refused as
    // well.
    backwards.endAt = backwards.startAt;
    MeetingRecord nobodyChosen = draftRecord("Closed");
    // Inviting selected members while the list of ids passed to the save is empty.
    nobodyChosen.visibility = MeetingVisibility::selectedMembers;
    const std::pair<MeetingRecord, const char *> cases[] = {
        {untitled, "Please enter a meeting title."},
        {backwards, "The meeting must end after it starts."},
        {nobodyChosen, "Please choose at least one member to invite."},
    };
    for (const auto &[meeting, message] : cases) {
        try {
            await(secretary.service.saveMeeting({meeting, {}, true}));
            ADD_FAILURE() << message;
        } catch (const MeetingsException &e) {
            EXPECT_EQ(e.message(), message);
        }
    }
    // Counted once after all the cases: a refusal that came after the first write would leave a
    // row behind.
    EXPECT_EQ(sql("select count(*) from public.meetings where association_id = $1",
                  {u8(t.associationId)}),
              "0");
}

TEST(MeetingsSave, PublishingInvitesEveryoneAndAnEditOrADuplicateKeepsWhatItShould) {
    const TestTenant t = createTenant();
    SignedIn secretary(t.secretary);
    // The last argument publishes the meeting. The id list is empty, yet everyone is invited,
    // since the record's visibility was left at its default.
    const QString id = await(secretary.service.saveMeeting({draftRecord("AGM"), {}, true}));
    EXPECT_EQ(statusOf(id), "upcoming");
    // every active member invited, pending
    EXPECT_EQ(sql("select count(*) || '/' || count(*) filter (where r.status = 'pending') "
                  "from public.meeting_participants p join public.meeting_rsvp r "
                  "on r.participant_id = p.id where p.meeting_id = $1",
                  {u8(id)}),
              "4/4");
    EXPECT_EQ(noticesTo(t.member.id, id), "meeting_upcoming /meetings/" + id);
    EXPECT_EQ(sql("select string_agg(title, ',' order by position) from "
                  "public.meeting_agenda_items where meeting_id = $1",
                  {u8(id)}),
              "Welcome,Budget");

    // the member answers; the edit narrows the audience to the member and the admin
    SignedIn member(t.member);
    // Answered before the edit, so the test can tell a kept answer from one that was reset.
    await(member.service.respondToInvitation(id, RsvpStatus::going));
    std::optional<MeetingRecord> stored = await(secretary.service.fetchMeeting(id));
    ASSERT_TRUE(stored);
    MeetingRecord edited = *stored;
    edited.title = "Annual General Meeting";
    edited.visibility = MeetingVisibility::selectedMembers;
    edited.agendaItems.removeFirst();
    // Saved without publishing, which must not turn a published meeting back into a draft.
    await(secretary.service.saveMeeting({edited, {t.member.id, t.admin.id}, false}));
    EXPECT_EQ(statusOf(id), "upcoming");
    // The member's "going" survives the edit and the admin stays pending, while the treasurer and
    // the secretary, no longer chosen, are gone. Sorting by role gives the joined text a fixed
    // order.
    EXPECT_EQ(sql("select string_agg(u.role_slug || ':' || r.status, ',' order by u.role_slug) "
                  "from public.meeting_participants p join public.users u on u.id = p.user_id "
                  "join public.meeting_rsvp r on r.participant_id = p.id where p.meeting_id = $1",
                  {u8(id)}),
              "assoc_admin:pending,member:going");
    EXPECT_EQ(sql("select string_agg(title, ',') from public.meeting_agenda_items "
                  "where meeting_id = $1",
                  {u8(id)}),
              "Budget");

    // a duplicate is a new draft with fresh answers and nothing else
    sql("update public.meetings set status = 'completed' where id = $1", {u8(id)});
    // Gives the original a completed status and minutes, so that the duplicate has something it
    // must not take over.
    await(secretary.service.saveMinutes(id, {{}, {}, "Held", {}, {}, {}}));
    MeetingRecord copy = *await(secretary.service.fetchMeeting(id));
    // Clearing the id is what makes the save treat the record as new. Everything else, status,
    // participants and minutes included, is still that of the original.
    copy.id.clear();
    const QString copyId = await(secretary.service.saveMeeting({copy, {t.member.id}, false}));
    EXPECT_NE(copyId, id);
    EXPECT_EQ(statusOf(copyId), "draft");
    // One pending answer for the one member chosen, though the same member had answered "going" on
    // the original, and neither attendance nor minutes.
    EXPECT_EQ(sql("select (select string_agg(r.status, ',') from public.meeting_rsvp r "
                  "  where r.meeting_id = $1) || '|' || (select count(*) from "
                  "  public.meeting_attendance where meeting_id = $1) || '|' || (select count(*) "
                  "  from public.meeting_minutes where meeting_id = $1)",
                  {u8(copyId)}),
              "pending|0|0");
    EXPECT_EQ(noticesTo(t.member.id, copyId), ""); // a draft tells nobody
}

TEST(MeetingsMinutes, OneRecordPerMeetingAndTheNewestFirst) {
    const TestTenant t = createTenant();
    SignedIn secretary(t.secretary);
    const QString older = makeMeeting(t.associationId, "completed", "Older");
    const QString newer = makeMeeting(t.associationId, "completed", "Newer");
    await(secretary.service.saveMinutes(older, {{}, {}, "First", {"A"}, {"Do it"}, {}}));
    await(secretary.service.saveMinutes(newer, {{}, {}, "Second", {}, {}, {}}));
    // Saving again replaces the record instead of adding a second, and also makes it the latest
    // one saved, which the order below relies on.
    await(secretary.service.saveMinutes(older, {{}, {}, "First, revised", {"A", "B"}, {}, {}}));
    EXPECT_EQ(sql("select count(*) from public.meeting_minutes where meeting_id = $1", {u8(older)}),
              "1");
    const QList<MinutesEntry> entries = await(secretary.service.fetchRecentMinutes(5));
    ASSERT_EQ(entries.size(), 2);
    // "Older" comes first because its minutes were saved last; neither the first save nor the
    // order in which the meetings were made decides it.
    EXPECT_EQ(entries[0].meetingTitle, "Older");
    EXPECT_EQ(entries[0].minutes.summary, "First, revised");
    EXPECT_EQ(entries[0].minutes.decisions, (QStringList{"A", "B"}));
    EXPECT_EQ(entries[1].meetingTitle, "Newer");

    SignedIn member(t.member);
    // The refusal comes from the backend as a PostgrestException, not from the service as a
    // MeetingsException with a text for the user.
    EXPECT_THROW(await(member.service.saveMinutes(newer, {{}, {}, "Forged", {}, {}, {}})),
                 core::PostgrestException);
}
