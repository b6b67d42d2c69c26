// The voting service against the shared backend: what each role's reads hydrate, creating and
// editing votes with their choices, eligibility and notices, the pickers' lists, and the local
// draft that belongs to its saver.
#include "app/backend/client_fixture.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"

#include "core/backend/backend_exception.h"
#include "core/platform/memory_preferences.h"
#include "core/services/activity_log_service.h"
#include "core/services/notification_service.h"
#include "features/voting/services/voting_service.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace kelmar;
using namespace kelmar::clienttest;
using namespace kelmar::voting;
using kelmar::meetings::MeetingsRole;

namespace {

// A signed-in client with its own voting service.
struct VotingSession {
    // Declaration order matters: the services hold raw pointers to the client, and the voting
    // service also to the two before it. Members are destroyed in reverse, so each pointer
    // outlives its user.
    TestClient client;
    NotificationService notifications{client.client.get()};
    ActivityLogService activity{client.client.get()};
    VotingService service{client.client.get(), &notifications, &activity};
    // Signing in is awaited, so every later call runs under this member's own rights and not those
    // of adminSql.
    explicit VotingSession(const TestMember &m) {
        await(client->auth().signInWithPassword(m.email, m.password));
    }
};

// Names are set because audit texts, creator names and the member picker print them.
void setName(const QString &id, const char *first, const char *last) {
    adminSql("update public.users set first_name = $2, last_name = $3 where id = $1",
             {id.toUtf8(), first, last});
}

QString sqlValue(const QByteArray &sql, const QString &id) {
    return adminSql(sql, {id.toUtf8()}).value();
}

// Cells of a row are joined with a bar; a query for one column simply gives one string per row, in
// the order of the query.
QStringList column(const QByteArray &sql, const QString &id) {
    QStringList out;
    for (const QStringList &row : adminSql(sql, {id.toUtf8()}).rows)
        out << row.join('|');
    return out;
}

// The window is open now and for decades to come, so the status depends on whether the test
// publishes. Noon in Dubai is 08:00 UTC, which the stored times are checked against.
VoteDraft draftFor(const QString &title) {
    VoteDraft d;
    d.title = title;
    d.description = "Decide it";
    d.timezone = "Asia/Dubai";
    d.startAt = {2020, 1, 1, 12, 0, 0, 0};
    d.endAt = {2091, 1, 1, 12, 0, 0, 0};
    return d;
}

// Keeps local preferences in memory for one test and restores the previous store at the end.
// Declared first in a test, it outlives the sessions that use it.
struct Memory {
    std::unique_ptr<platform::Preferences> previous =
        platform::replacePreferences(std::make_unique<platform::MemoryPreferences>());
    ~Memory() { platform::replacePreferences(std::move(previous)); }
};

} // namespace

TEST(VotingServiceBackend, CreatesPublishedVotesWithChoicesRulesAuditAndNoticesToTheEligible) {
    Memory memory;
    const TestTenant t = createTenant();
    setName(t.secretary.id, "Sade", "Secretary");
    VotingSession secretary(t.secretary);

    // The spaces are deliberate: the stored title is trimmed, while the audit text further down
    // still shows them.
    VoteDraft d = draftFor("  Picked motion ");
    d.publishImmediately = true;
    d.audience = VoteAudience::selectedMembers;
    // The writer is among the picked, which separates eligibility (2) from notices (1).
    d.selectedMemberIds = {t.member.id, t.secretary.id};
    d.options = {{"A", "first"}, {"  ", ""}, {"C", ""}};
    const VoteRecord made = await(secretary.service.createVote(d, MeetingsRole::secretary));
    EXPECT_EQ(made.title, "Picked motion");
    EXPECT_EQ(made.status, VoteStatus::active);
    // Published with a start already past means active, and published_at is set. The time confirms
    // the conversion from Dubai, 12:00 to 08:00 UTC.
    EXPECT_EQ(sqlValue("select status || ' ' || (published_at is not null) || ' ' || "
                       "to_char(start_at at time zone 'UTC', 'YYYY-MM-DD HH24:MI') "
                       "from public.votes where id = $1",
                       made.id),
              "active true 2020-01-01 08:00");
    // The blank option is dropped before numbering, so C moves up from position 2 to order_index 1
    // and leaves no gap.
    EXPECT_EQ(column("select label || ':' || order_index from public.vote_options "
                     "where vote_id = $1 order by order_index",
                     made.id),
              (QStringList{"A:0", "C:1"}));
    // Rule 0 names no member; after it comes one rule per picked member, in the order they were
    // picked.
    EXPECT_EQ(column("select coalesce(selected_member_id::text, '-') || ':' || sort_order "
                     "from public.vote_eligibility_rules where vote_id = $1 order by sort_order",
                     made.id),
              (QStringList{"-:0", t.member.id + ":1", t.secretary.id + ":2"}));
    EXPECT_EQ(column("select user_id || ':' || type from public.notifications "
                     "where data->>'vote_id' = $1",
                     made.id),
              QStringList{t.member.id + ":vote_live"})
        << "the picked member, not the writer, not the others";
    // The description uses the draft's title as typed, which explains the double gap before
    // "Picked" and the space before the full stop.
    EXPECT_EQ(column("select action || ':' || actor_name || ':' || description "
                     "from public.vote_audit_logs where vote_id = $1",
                     made.id),
              QStringList{"created:Sade Secretary:Sade Secretary created   Picked motion ."});
    EXPECT_EQ(made.eligibleCount, 2);
    EXPECT_TRUE(made.isEligibleVoter);

    // Yes/No/Abstain by default; ahead: scheduled; unpublished: a draft announced as created.
    VoteDraft later = draftFor("Later");
    // Same request to publish, but the start lies ahead, so the vote becomes scheduled and its
    // notice is vote_published instead of vote_live.
    later.publishImmediately = true;
    later.startAt = {2090, 6, 1, 9, 0, 0, 0};
    const VoteRecord scheduled =
        await(secretary.service.createVote(later, MeetingsRole::secretary));
    EXPECT_EQ(scheduled.status, VoteStatus::scheduled);
    EXPECT_EQ(
        column("select label from public.vote_options where vote_id = $1 order by order_index",
               scheduled.id),
        (QStringList{"Yes", "No", "Abstain"}));
    // Counting distinct types shows that all recipients got the same kind of notice, whatever
    // their number.
    EXPECT_EQ(sqlValue("select count(distinct type) || ' ' || min(type) from public.notifications "
                       "where data->>'vote_id' = $1",
                       scheduled.id),
              "1 vote_published");
    VoteDraft single = draftFor("Plain");
    // Only the yes/no/abstain mode fills in choices by itself; a single-choice draft without
    // options is stored with none.
    single.optionMode = VoteOptionMode::singleChoice;
    const VoteRecord plain = await(secretary.service.createVote(single, MeetingsRole::secretary));
    EXPECT_EQ(plain.status, VoteStatus::draft);
    EXPECT_TRUE(plain.options.isEmpty());
    EXPECT_EQ(sqlValue("select min(type) from public.notifications where data->>'vote_id' = $1",
                       plain.id),
              "vote_created");

    // A hand-picked audience without members is refused before anything is written.
    VoteDraft nobody = draftFor("Nobody");
    nobody.audience = VoteAudience::selectedMembers;
    // The count is limited to this tenant, so votes created by other tests on the shared backend
    // cannot disturb the comparison.
    const QString before =
        sqlValue("select count(*) from public.votes where association_id = $1", t.associationId);
    // The inner handler checks the text and throws again, so the case also fails when nothing is
    // thrown at all.
    EXPECT_THROW(
        {
            try {
                await(secretary.service.createVote(nobody, MeetingsRole::secretary));
            } catch (const std::exception &e) {
                EXPECT_STREQ(e.what(), "Selected members audience requires at least one member.");
                throw;
            }
        },
        std::exception);
    EXPECT_EQ(
        sqlValue("select count(*) from public.votes where association_id = $1", t.associationId),
        before);

    // A member may not create one, whatever role the screen passes.
    VotingSession member(t.member);
    EXPECT_ANY_THROW(await(member.service.createVote(draftFor("Mine"), MeetingsRole::assocAdmin)));
}

TEST(VotingServiceBackend, EditsKeepBallotsIdsAndScheduleAndRefuseChangedChoicesOnceVoted) {
    Memory memory;
    const TestTenant t = createTenant();
    VotingSession admin(t.admin);
    VoteDraft d = draftFor("Budget");
    d.publishImmediately = true;
    d.timezone = "America/New_York";
    // New York's clocks jumped from 02:00 to 03:00 on this day, so 03:30 is already summer time,
    // 07:30 UTC. An offset taken from before the jump would move the schedule by an hour.
    d.startAt = {2025, 3, 9, 3, 30, 0, 0};
    d.endAt = {2090, 11, 2, 1, 30, 0, 0};
    d.options = {{"Yes", ""}, {"No", ""}};
    const VoteRecord made = await(admin.service.createVote(d, MeetingsRole::assocAdmin));
    // The ids are noted before the edit, because ballots refer to options by id. Rows deleted and
    // inserted anew would look alike but lose their votes.
    const QStringList ids = column("select id from public.vote_options where vote_id = $1 "
                                   "order by order_index",
                                   made.id);
    const QString schedule =
        sqlValue("select start_at || ' ' || end_at from public.votes where id = $1", made.id);
    // The ballot is inserted directly, to put the vote in the state where its choices are frozen
    // without going through submitVote.
    adminSql("insert into public.vote_ballots (association_id, vote_id, voter_user_id, "
             "selected_option_ids) values ($1, $2, $3, array[$4::uuid])",
             {t.associationId.toUtf8(), made.id.toUtf8(), t.member.id.toUtf8(), ids[0].toUtf8()});

    // The edit starts from the saved record, as a form would, so saving it back must neither shift
    // the times nor replace the options.
    VoteDraft edit = draftFromVoteRecord(made);
    EXPECT_EQ(edit.startAt, d.startAt) << "read on the vote's own clock";
    EXPECT_EQ(edit.timezone, "America/New_York");
    edit.title = "Budget 2091";
    const VoteRecord updated =
        await(admin.service.updateVote(edit, MeetingsRole::assocAdmin, made.id));
    EXPECT_EQ(updated.title, "Budget 2091");
    EXPECT_EQ(updated.status, VoteStatus::active);
    EXPECT_EQ(column("select id from public.vote_options where vote_id = $1 order by order_index",
                     made.id),
              ids);
    // Both moments are compared as the database prints them, so a shift through the zone
    // conversion in either direction would show.
    EXPECT_EQ(sqlValue("select start_at || ' ' || end_at from public.votes where id = $1", made.id),
              schedule);
    EXPECT_EQ(updated.responses.size(), 1);
    // The count belongs to the first option and comes from the stored ballot, which still finds
    // its option after the edit.
    EXPECT_EQ(updated.options.value(0).voteCount, 1);

    edit.title = "Changed again";
    // This edit changes the title as well as the choices. The refusal has to cover both: a title
    // saved on its own would be half an edit.
    edit.options.append(VoteDraftOption{"Maybe", ""});
    try {
        await(admin.service.updateVote(edit, MeetingsRole::assocAdmin, made.id));
        // Reaching this line means no exception came, which the handler alone would not notice.
        ADD_FAILURE() << "a changed ballot was accepted";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Options and candidates cannot change once votes have been cast.");
    }
    EXPECT_EQ(sqlValue("select title from public.votes where id = $1", made.id), "Budget 2091")
        << "refused before any write";

    // The id is a well-formed UUID that names no vote, so the message comes from the lookup and
    // not from parsing. It is reported even though the edit also carries changed choices.
    try {
        await(admin.service.updateVote(edit, MeetingsRole::assocAdmin,
                                       "00000000-0000-0000-0000-000000000001"));
        ADD_FAILURE();
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Vote not found.");
    }
}

TEST(VotingServiceBackend, ReadsHydrateOnlyWhatTheViewerMaySee) {
    Memory memory;
    const TestTenant t = createTenant(), other = createTenant();
    setName(t.member.id, "Mo", "Member");
    // Status and audience form the title, so a list of titles tells which rows a viewer got. No
    // creator is stored, which the check on createdByName relies on.
    auto vote = [&](const char *status, const char *audience, const QString &assoc) {
        return adminSql("insert into public.votes (association_id, title, status, audience, "
                        "start_at, end_at) values ($1, $2, $3, $4, '2020-01-01T00:00:00Z', "
                        "'2090-01-01T00:00:00Z') returning id",
                        {assoc.toUtf8(), QByteArray(status) + " " + audience, status, audience})
            .value();
    };
    const QString open = vote("active", "allMembers", t.associationId);
    const QString draft = vote("draft", "allMembers", t.associationId);
    const QString executives = vote("active", "executivesOnly", t.associationId);
    const QString elsewhere = vote("active", "allMembers", other.associationId);
    // This vote just has to exist: if it turned up in a dashboard, the lists below would be
    // longer.
    Q_UNUSED(elsewhere);

    VotingSession member(t.member);
    const VotingDashboardData seen = await(member.service.fetchDashboard(MeetingsRole::member));
    QStringList titles;
    for (const VoteRecord &v : seen.votes)
        titles << v.title;
    // Of the four votes the member gets one. The draft, the executives' vote and the other
    // association's vote are left out.
    EXPECT_EQ(titles, QStringList{"active allMembers"});
    const VoteRecord record = seen.votes.value(0);
    EXPECT_EQ(record.createdByName, "Mo Member") << "no creator: the viewer's own name";
    EXPECT_EQ(record.createdByRole, "Association Admin");
    EXPECT_TRUE(record.isEligibleVoter);
    // All four members of the tenant count as eligible: admin, treasurer, secretary and member.
    EXPECT_EQ(record.eligibleCount, 4);
    for (const QString &hidden : {draft, executives})
        EXPECT_ANY_THROW(await(member.service.fetchVoteDetails(hidden, MeetingsRole::assocAdmin)))
            << "the passed role grants nothing";

    VotingSession secretary(t.secretary);
    // The secretary sees the open vote, the draft and the executives' vote, but still nothing of
    // the other association.
    EXPECT_EQ(await(secretary.service.fetchDashboard(MeetingsRole::secretary)).votes.size(), 3);
    EXPECT_EQ(await(secretary.service.fetchVoteDetails(open, MeetingsRole::secretary)).id, open);

    const TestMember lone = createLoneUser();
    VotingSession nobody(lone);
    const VotingDashboardData none = await(nobody.service.fetchDashboard(MeetingsRole::member));
    EXPECT_TRUE(none.votes.isEmpty());
    EXPECT_EQ(none.associationName, "Association");
    try {
        await(nobody.service.fetchVoteDetails(open, MeetingsRole::member));
        ADD_FAILURE();
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Unable to determine the current association.");
    }
}

TEST(VotingServiceBackend, PickerListsComeInTheirOrder) {
    Memory memory;
    const TestTenant t = createTenant();
    // These names run against the alphabet in the expected order, so a list sorted by name from A
    // to Z would fail.
    setName(t.admin.id, "Ada", "A");
    setName(t.treasurer.id, "Zed", "T");
    setName(t.secretary.id, "Mia", "S");
    // With both name parts null the picker still needs something to show, and it uses "Unnamed
    // member".
    adminSql("update public.users set first_name = null, last_name = null where id = $1",
             {t.member.id.toUtf8()});
    VotingSession admin(t.admin);
    QStringList names;
    for (const VoteSelectableMember &m :
         await(admin.service.fetchSelectableMembers(VoteAudience::selectedMembers)))
        names << m.name;
    EXPECT_EQ(names, (QStringList{"Zed T", "Mia S", "Ada A", "Unnamed member"}));
    // The plain member drops out, leaving the admin, the treasurer and the secretary.
    EXPECT_EQ(await(admin.service.fetchSelectableMembers(VoteAudience::executivesOnly)).size(), 3);

    const QByteArray meeting = "insert into public.meetings (association_id, title, status, "
                               "start_at) values ($1, $2, $3, $4) returning id";
    const QString past =
        adminSql(meeting, {t.associationId.toUtf8(), "Past", "completed", "2024-01-01T10:00:00Z"})
            .value();
    // A cancelled meeting must be missing from the list below, although its date is the latest of
    // the three.
    adminSql(meeting, {t.associationId.toUtf8(), "Gone", "cancelled", "2030-01-01T10:00:00Z"});
    const QString untitled = adminSql(meeting, {t.associationId.toUtf8(), QByteArray(), "upcoming",
                                                "2029-01-01T10:00:00Z"})
                                 .value();
    // Later meetings come first, 2029 before 2024; a finished meeting can still be linked, and one
    // without a title gets a placeholder.
    EXPECT_EQ(await(admin.service.fetchLinkableMeetings()),
              (QList<VoteSelectableMeeting>{{untitled, "Untitled meeting"}, {past, "Past"}}));
    const QByteArray item = "insert into public.meeting_agenda_items (association_id, meeting_id, "
                            "title, position) values ($1, $2, $3, $4::int) returning id";
    // The item at position 2 is inserted first, so the expected order can come from position and
    // not from insertion. Position is cast in the SQL because parameters are passed as text.
    const QString second =
        adminSql(item, {t.associationId.toUtf8(), past.toUtf8(), "Second", "2"}).value();
    const QString first =
        adminSql(item, {t.associationId.toUtf8(), past.toUtf8(), QByteArray(), "1"}).value();
    EXPECT_EQ(await(admin.service.fetchAgendaItems(past)),
              (QList<VoteSelectableAgendaItem>{{first, "Agenda item"}, {second, "Second"}}));
    EXPECT_TRUE(await(admin.service.fetchAgendaItems(untitled)).isEmpty());

    // A vote links a meeting and one of its agenda items, never another meeting's item.
    VoteDraft linked = draftFor("For the meeting");
    // Both the ids and the titles are filled in, since the draft carries each separately.
    linked.linkedMeetingId = past;
    linked.linkedMeetingTitle = "Past";
    linked.linkedAgendaItemId = second;
    linked.linkedAgendaItemTitle = "Second";
    const VoteRecord made = await(admin.service.createVote(linked, MeetingsRole::assocAdmin));
    // The linked votes are looked up by meeting. The other meeting is asked as well, to show that
    // the filter works and does not just return everything.
    const QList<VoteRecord> forMeeting =
        await(admin.service.fetchMeetingLinkedVotes(past, MeetingsRole::assocAdmin));
    ASSERT_EQ(forMeeting.size(), 1);
    EXPECT_EQ(forMeeting[0].id, made.id);
    EXPECT_EQ(forMeeting[0].linkedAgendaItemTitle.value_or(""), "Second");
    EXPECT_TRUE(
        await(admin.service.fetchMeetingLinkedVotes(untitled, MeetingsRole::assocAdmin)).isEmpty());
    // The agenda item still belongs to the earlier meeting, so the pair no longer fits and
    // creating the vote fails.
    linked.linkedMeetingId = untitled;
    EXPECT_ANY_THROW(await(admin.service.createVote(linked, MeetingsRole::assocAdmin)));
}

TEST(VotingServiceBackend, TheLocalDraftReturnsToItsSaverAlone) {
    Memory memory;
    const TestTenant t = createTenant();
    VoteDraft d = draftFor("Half done");
    {
        // The block ends this session, so the later reads come from new service objects and must
        // find the draft in the preferences.
        VotingSession secretary(t.secretary);
        secretary.service.saveDraft(d);
        const auto back = await(secretary.service.loadDraft());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, d);
    }
    {
        VotingSession admin(t.admin);
        // Someone else's draft is reported as no draft, not as an error, so another user of the
        // same device simply starts afresh.
        EXPECT_FALSE(await(admin.service.loadDraft()).has_value());
        // Clearing checks the owner too. Without that, a second user could wipe the draft of the
        // first.
        admin.service.clearDraft();
    }
    VotingSession secretary(t.secretary);
    EXPECT_TRUE(await(secretary.service.loadDraft()).has_value())
        << "another user's clear keeps it";
    secretary.service.clearDraft();
    EXPECT_FALSE(await(secretary.service.loadDraft()).has_value());

    // This is valid JSON but not an object, and it counts as no draft. The owner is written as
    // well, so that the content decides the result and not a missing owner.
    platform::preferences().setValue(VotingService::draftKey, "[1, 2]");
    platform::preferences().setValue(VotingService::draftOwnerKey, t.secretary.id);
    EXPECT_FALSE(await(secretary.service.loadDraft()).has_value());
    // Text that does not parse throws, unlike the array above. Callers of loadDraft need to expect
    // both an empty result and an exception.
    platform::preferences().setValue(VotingService::draftKey, "{not json");
    EXPECT_ANY_THROW(await(secretary.service.loadDraft()));
}

namespace {

// Inserts a live vote directly. `extra` names one more boolean column, which is set to true;
// column and value are both appended last, so the two lists stay aligned. An empty string adds
// neither.
QString activeVote(const TestTenant &t, const char *extra = "") {
    return adminSql(QByteArray("insert into public.votes (association_id, title, status, "
                               "start_at, end_at, timezone") +
                        (*extra ? ", " : "") + extra +
                        ") values ($1, 'Motion', 'active', '2020-01-01T00:00:00Z', "
                        "'2090-01-01T00:00:00Z', 'Europe/London'" +
                        (*extra ? ", true" : "") + ") returning id",
                    {t.associationId.toUtf8()})
        .value();
}

// The ids come back in the order of the labels, so a test can address an option by its position.
QStringList optionsOf(const QString &voteId, const TestTenant &t, const QStringList &labels) {
    QStringList ids;
    for (int i = 0; i < labels.size(); ++i)
        ids << adminSql("insert into public.vote_options (association_id, vote_id, label, "
                        "order_index) values ($1, $2, $3, $4::int) returning id",
                        {t.associationId.toUtf8(), voteId.toUtf8(), labels[i].toUtf8(),
                         QByteArray::number(i)})
                   .value();
    return ids;
}

// A ballot of `voterId` for one option, stored as it is.
void castAs(const TestTenant &t, const QString &voteId, const QString &voterId,
            const QString &optionId) {
    // Writing the row directly leaves no entry in the audit trail. The status and rerun tests rely
    // on this when they compare the trail.
    adminSql("insert into public.vote_ballots (association_id, vote_id, voter_user_id, "
             "selected_option_ids) values ($1, $2, $3, array[$4::uuid])",
             {t.associationId.toUtf8(), voteId.toUtf8(), voterId.toUtf8(), optionId.toUtf8()});
}

// The refusal's message (a backend error's message field), or "accepted".
std::string refusal(const std::function<void()> &run) {
    // The backend's exception is caught first because its message field is wanted; the general
    // handler below covers the service's own refusals. Returning "accepted" makes a missing
    // refusal show up as a plain text difference.
    try {
        run();
    } catch (const core::BackendException &e) {
        return e.message().toStdString();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "accepted";
}

} // namespace

TEST(VotingServiceBackend, BallotsAreCastThenChangedOnlyAsTheVoteAllows) {
    const TestTenant t = createTenant();
    setName(t.member.id, "Mia", "Voter");
    // Three votes differ by one flag: none, editing allowed, anonymous. The same member votes on
    // each, so different results come from the flag.
    const QString fixed = activeVote(t);
    const QStringList fixedOptions = optionsOf(fixed, t, {"Yes", "No"});
    const QString editable = activeVote(t, "allow_vote_editing");
    const QStringList options = optionsOf(editable, t, {"Yes", "No"});
    const QString anonymous = activeVote(t, "is_anonymous");
    const QStringList anonOptions = optionsOf(anonymous, t, {"Yes"});
    VotingSession member(t.member);

    // The second call replaces the first ballot instead of adding one: a single row remains and it
    // holds the second option.
    await(member.service.submitVote(editable, {options[0]}, {}, {}));
    await(member.service.submitVote(editable, {options[1]}, {}, {}));
    EXPECT_EQ(column("select array_to_string(selected_option_ids, ',') from public.vote_ballots "
                     "where vote_id = $1",
                     editable),
              QStringList{options[1]});
    // The trail does keep both steps, with a different action for the change than for the first
    // vote.
    EXPECT_EQ(column("select action || ':' || actor_name || ':' || description from "
                     "public.vote_audit_logs where vote_id = $1 order by created_at",
                     editable),
              (QStringList{"voted:Mia Voter:Mia Voter submitted a vote.",
                           "updated_vote:Mia Voter:Mia Voter updated a submitted vote."}));
    const VoteRecord read = await(member.service.fetchVoteDetails(editable, MeetingsRole::member));
    EXPECT_TRUE(read.hasVoted);
    EXPECT_EQ(read.myResponse->selectedOptionIds, QStringList{options[1]});

    await(member.service.submitVote(fixed, {fixedOptions[0]}, {}, {}));
    // Without allow_vote_editing a second submission is refused, even though the vote is still
    // open.
    EXPECT_EQ(refusal([&] { await(member.service.submitVote(fixed, {fixedOptions[1]}, {}, {})); }),
              "Your vote has already been submitted.");
    // An empty selection is turned down even where editing is allowed, so a ballot cannot be
    // withdrawn by submitting nothing.
    EXPECT_EQ(refusal([&] { await(member.service.submitVote(editable, {}, {}, {})); }),
              "Please select at least one option.");
    // The client's checks let two options through on a single-choice vote; the backend does not.
    EXPECT_EQ(refusal([&] { await(member.service.submitVote(editable, options, {}, {})); }),
              "This selection is not valid for this ballot.");
    VotingSession secretary(t.secretary);
    // The secretary has not voted here, so the refusal must come from the closed status and not
    // from an earlier ballot.
    adminSql("update public.votes set status = 'closed' where id = $1", {fixed.toUtf8()});
    EXPECT_EQ(
        refusal([&] { await(secretary.service.submitVote(fixed, {fixedOptions[0]}, {}, {})); }),
        "Voting is not currently open.");

    // Anonymous: the trail names nobody.
    await(member.service.submitVote(anonymous, anonOptions, {}, {}));
    // The user id is null as well as the name being replaced; a hidden name beside a stored id
    // would still identify the voter.
    EXPECT_EQ(column("select action || ':' || coalesce(actor_user_id::text, '-') || ':' || "
                     "actor_name from public.vote_audit_logs where vote_id = $1",
                     anonymous),
              QStringList{"voted:-:Anonymous voter"});
}

TEST(VotingServiceBackend, StatusChangesStampTheVoteAndRewriteResultsOnlyWhenEnded) {
    const TestTenant t = createTenant(), other = createTenant();
    const QString voteId = activeVote(t);
    // A start ahead keeps the periodic status job from turning the scheduled case live.
    adminSql("update public.votes set start_at = '2089-01-01T00:00:00Z' where id = $1",
             {voteId.toUtf8()});
    const QStringList options = optionsOf(voteId, t, {"Yes", "No"});
    // One ballot is enough to give the results something to count when the vote ends.
    castAs(t, voteId, t.member.id, options[0]);
    VotingSession secretary(t.secretary);
    struct Case {
        VoteStatus status;
        const char *stamps; // published, closed
        bool results;
    };
    // The steps run on the same vote one after another, so each also shows that the opposite stamp
    // was cleared. Scheduled and active set published and clear closed; the other three do the
    // reverse. Results are written for closed and archived but not for cancelled.
    for (const Case &c : {Case{VoteStatus::scheduled, "true false", false},
                          Case{VoteStatus::closed, "false true", true},
                          Case{VoteStatus::active, "true false", false},
                          Case{VoteStatus::cancelled, "false true", false},
                          Case{VoteStatus::archived, "false true", true}}) {
        // Results left from an earlier step would make the next one look as if it had written
        // them, so they are removed each time.
        adminSql("delete from public.vote_results where vote_id = $1", {voteId.toUtf8()});
        await(secretary.service.updateVoteStatus(voteId, c.status));
        // Inside a concatenation PostgreSQL spells booleans as true and false; selected alone, as
        // in the next check, they arrive as t and f.
        EXPECT_EQ(sqlValue("select status || ' ' || (published_at is not null) || ' ' || "
                           "(closed_at is not null) from public.votes where id = $1",
                           voteId),
                  voteName(c.status) + ' ' + c.stamps);
        EXPECT_EQ(
            sqlValue("select count(*) > 0 from public.vote_results where vote_id = $1", voteId),
            c.results ? "t" : "f")
            << voteName(c.status).toStdString();
    }
    // One entry per step, in order of time; cancelling is the step recorded with severity warning.
    EXPECT_EQ(sqlValue("select string_agg(action || '/' || severity, ',' order by created_at) "
                       "from public.vote_audit_logs where vote_id = $1",
                       voteId),
              "scheduled/info,closed/info,active/info,cancelled/warning,archived/info");
    EXPECT_TRUE(sqlValue("select string_agg(description, ',') from public.vote_audit_logs where "
                         "vote_id = $1",
                         voteId)
                    .contains(" marked Motion as closed."));

    // Refused where the caller may not write: nothing stored, no trail.
    VotingSession member(t.member), foreign(other.admin);
    // A member of the association and the admin of another one get the same answer, which does not
    // reveal whether the vote exists.
    EXPECT_EQ(refusal([&] { await(member.service.updateVoteStatus(voteId, VoteStatus::active)); }),
              "Vote not found.");
    EXPECT_EQ(refusal([&] { await(foreign.service.updateVoteStatus(voteId, VoteStatus::active)); }),
              "Vote not found.");
    // The status is the one from the last step of the loop, so neither refused call changed it.
    EXPECT_EQ(sqlValue("select status from public.votes where id = $1", voteId), "archived");
}

TEST(VotingServiceBackend, RerunClearsBallotsAndReopensOrChangesNothing) {
    const TestTenant t = createTenant();
    const QString voteId = activeVote(t);
    const QStringList options = optionsOf(voteId, t, {"Yes", "No"});
    castAs(t, voteId, t.member.id, options[0]);
    adminSql("update public.votes set status = 'closed' where id = $1", {voteId.toUtf8()});
    // The results are written by the database function itself, so the starting state is known:
    // closed, one ballot, two result rows, one per option.
    adminSql("select kelmar.write_vote_results($1)", {voteId.toUtf8()});
    VotingSession admin(t.admin), member(t.member);
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(1);
    // Packs status, ballots and results into one text, so a single comparison shows whether a
    // rerun changed everything or nothing.
    const auto state = [&] {
        return sqlValue("select status || ' ' || (select count(*) from public.vote_ballots b "
                        "where b.vote_id = v.id) || ' ' || (select count(*) from "
                        "public.vote_results r where r.vote_id = v.id) from public.votes v where "
                        "id = $1",
                        voteId);
    };
    // Equal times are refused as well: the end has to be strictly later.
    EXPECT_EQ(refusal([&] { await(admin.service.rerunVote(voteId, start, start)); }),
              "End time must be after the start time.");
    EXPECT_EQ(refusal([&] { await(member.service.rerunVote(voteId, start, start.addSecs(60))); }),
              "Vote not found.");
    // Neither refusal may have removed the ballot or the results on its way.
    EXPECT_EQ(state(), "closed 1 2");

    await(admin.service.rerunVote(voteId, start, start.addSecs(7200)));
    // The start is a day ahead, so the vote becomes scheduled, with old ballots and results both
    // gone.
    EXPECT_EQ(state(), "scheduled 0 0");
    // The difference is checked instead of the two times, which vary with the run; 7200 seconds is
    // the two-hour window passed in.
    EXPECT_EQ(sqlValue("select extract(epoch from end_at - start_at) from public.votes where id "
                       "= $1",
                       voteId),
              "7200.000000");
    EXPECT_EQ(sqlValue("select action from public.vote_audit_logs where vote_id = $1", voteId),
              "rerun_scheduled");
    // The tenant has four members and the admin who ran this is left out, which leaves three.
    EXPECT_EQ(sqlValue("select count(*) from public.notifications where data->>'vote_id' = $1 "
                       "and type = 'vote_published'",
                       voteId),
              "3")
        << "every eligible member but the writer";
    // Two days before tomorrow is yesterday, so this window is already open and the rerun goes
    // straight to active.
    await(admin.service.rerunVote(voteId, start.addDays(-2), start.addDays(1)));
    EXPECT_EQ(state(), "active 0 0");
}

TEST(VotingServiceBackend, DuplicateExportAndShareReadWhatTheCallerMaySee) {
    Memory memory;
    const TestTenant t = createTenant();
    const QString voteId = activeVote(t);
    const QStringList options = optionsOf(voteId, t, {"Yes", "No"});
    castAs(t, voteId, t.member.id, options[1]);
    VotingSession secretary(t.secretary), member(t.member), treasurer(t.treasurer);
    // The source has a ballot, so the empty responses of the copy show that choices are copied and
    // votes are not.
    const VoteRecord copy = await(secretary.service.duplicateVote(MeetingsRole::secretary, voteId));
    EXPECT_EQ(copy.title, "Motion Copy");
    EXPECT_EQ(copy.status, VoteStatus::draft);
    EXPECT_TRUE(copy.responses.isEmpty());
    EXPECT_EQ(column("select label from public.vote_options where vote_id = $1 order by "
                     "order_index",
                     copy.id),
              (QStringList{"Yes", "No"}));
    // The hours are rounded because some time passes between the copy and this query: the copy
    // starts 48 hours from now and ends after 96.
    EXPECT_EQ(sqlValue("select round(extract(epoch from start_at - now()) / 3600) || ' ' || "
                       "round(extract(epoch from end_at - now()) / 3600) from public.votes "
                       "where id = $1",
                       copy.id),
              "48 96");

    // The one ballot is for "No". The secretary's rights show it, so the counts are 0 and 1.
    EXPECT_TRUE(
        await(secretary.service.exportResultsCsv(voteId)).endsWith("\"Yes\",0\n\"No\",1\n"));
    // A member may not see others' choices while the vote is open: the export's named role
    // grants nothing, so only the member's own ballot counts.
    EXPECT_TRUE(
        await(treasurer.service.exportResultsCsv(voteId)).endsWith("\"Yes\",0\n\"No\",0\n"));
    // The member gets the same counts as the secretary, but for another reason: the single ballot
    // is their own.
    EXPECT_TRUE(await(member.service.exportResultsCsv(voteId)).endsWith("\"Yes\",0\n\"No\",1\n"));
    EXPECT_TRUE(await(member.service.buildShareSummary(voteId)).startsWith("Motion\n"));
    // Duplicating made a draft, and the refusal reads the same as for a vote that does not exist.
    EXPECT_EQ(refusal([&] { await(member.service.buildShareSummary(copy.id)); }), "Vote not found.")
        << "a draft is not the member's to share";
}

TEST(VotingServiceBackend, EveryLifecycleStepOfAHandPickedVoteNotifiesExactlyThePicked) {
    Memory memory;
    const TestTenant t = createTenant(), other = createTenant();
    const TestMember a = addMember(t.associationId), b = addMember(t.associationId);
    addMember(t.associationId); // active, not picked
    VotingSession secretary(t.secretary);
    VoteDraft d = draftFor("Picked three");
    // Ahead, so that the periodic status job leaves each step as the test set it.
    d.startAt = {2089, 1, 1, 12, 0, 0, 0};
    // Three are picked out of a larger membership, and the secretary who writes is not among them.
    // Any notice to the writer or to the extra member would change the list.
    d.audience = VoteAudience::selectedMembers;
    d.selectedMemberIds = {t.member.id, a.id, b.id};
    const VoteRecord vote = await(secretary.service.createVote(d, MeetingsRole::secretary));
    QStringList picked{t.member.id, a.id, b.id};
    // The query orders by UUID, and lowercase UUID text sorts the same way, so a plain string sort
    // makes the two lists comparable.
    picked.sort();
    // The type is built into the SQL because column binds a single parameter, the vote's id. Each
    // notice gives one entry, so a doubled notice would show up as a repeated id.
    const auto recipientsOf = [&](const char *type) {
        return column(QByteArray("select user_id from public.notifications where data->>'vote_id' "
                                 "= $1 and type = '") +
                          type + "' order by user_id",
                      vote.id);
    };
    EXPECT_EQ(recipientsOf("vote_created"), picked);
    struct Step {
        VoteStatus status;
        const char *type;
    };
    // Each step has a notice type of its own, so the notices of earlier steps need no clearing
    // inside the loop.
    for (const Step &s :
         {Step{VoteStatus::scheduled, "vote_published"}, Step{VoteStatus::active, "vote_live"},
          Step{VoteStatus::closed, "vote_closed"}, Step{VoteStatus::cancelled, "vote_cancelled"},
          Step{VoteStatus::archived, "vote_archived"}}) {
        await(secretary.service.updateVoteStatus(vote.id, s.status));
        EXPECT_EQ(recipientsOf(s.type), picked) << s.type;
    }
    // The scheduled step has already left vote_published notices. Without this delete they would
    // mix with those of the rerun, which uses the same type.
    adminSql("delete from public.notifications where data->>'vote_id' = $1", {vote.id.toUtf8()});
    // A start far ahead makes the rerun scheduled, which is what gives vote_published.
    const QDateTime start = QDateTime::currentDateTimeUtc().addYears(60);
    await(secretary.service.rerunVote(vote.id, start, start.addSecs(3600)));
    EXPECT_EQ(recipientsOf("vote_published"), picked) << "rerun";

    // The recipients are the managers' to read: members and other associations get none.
    const QByteArray body = "{\"p_vote_id\":\"" + vote.id.toUtf8() + "\"}";
    // Calls the endpoint with a raw token, past the service. A refusal returns the status as a
    // negative number, so it cannot be confused with an empty list, which gives 0.
    const auto recipients = [&](const QByteArray &token) {
        const HttpResult r = api("POST", "/rest/v1/rpc/vote_notice_recipients", body, token);
        return r.status == 200 ? int(QJsonDocument::fromJson(r.body).array().size()) : -r.status;
    };
    EXPECT_EQ(recipients(t.secretary.token), 3);
    EXPECT_EQ(recipients(t.admin.token), 3);
    // A signed-in caller without the right gets a successful but empty answer, unlike the call
    // without a token below.
    EXPECT_EQ(recipients(t.member.token), 0);
    EXPECT_EQ(recipients(other.admin.token), 0);
    EXPECT_LT(recipients({}), 0) << "anonymous callers are refused";
}
