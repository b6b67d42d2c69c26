// The voting service against the shared backend: what each role's reads hydrate, creating and
// editing votes with their choices, eligibility and notices, the pickers' lists, and the local
// draft that belongs to its saver.
#include "app/backend/client_fixture.h"
#include "support/test_tenants.h"

#include "core/platform/memory_preferences.h"
#include "core/services/activity_log_service.h"
#include "core/services/notification_service.h"
#include "features/voting/services/voting_service.h"

#include <QJsonArray>

using namespace kelmar;
using namespace kelmar::clienttest;
using namespace kelmar::voting;
using kelmar::meetings::MeetingsRole;

namespace {

// A signed-in client with its own voting service.
struct VotingSession {
    TestClient client;
    NotificationService notifications{client.client.get()};
    ActivityLogService activity{client.client.get()};
    VotingService service{client.client.get(), &notifications, &activity};
    explicit VotingSession(const TestMember &m) {
        await(client->auth().signInWithPassword(m.email, m.password));
    }
};

void setName(const QString &id, const char *first, const char *last) {
    adminSql("update public.users set first_name = $2, last_name = $3 where id = $1",
             {id.toUtf8(), first, last});
}

QString sqlValue(const QByteArray &sql, const QString &id) {
    return adminSql(sql, {id.toUtf8()}).value();
}

QStringList column(const QByteArray &sql, const QString &id) {
    QStringList out;
    for (const QStringList &row : adminSql(sql, {id.toUtf8()}).rows)
        out << row.join('|');
    return out;
}

VoteDraft draftFor(const QString &title) {
    VoteDraft d;
    d.title = title;
    d.description = "Decide it";
    d.timezone = "Asia/Dubai";
    d.startAt = {2020, 1, 1, 12, 0, 0, 0};
    d.endAt = {2091, 1, 1, 12, 0, 0, 0};
    return d;
}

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

    VoteDraft d = draftFor("  Picked motion ");
    d.publishImmediately = true;
    d.audience = VoteAudience::selectedMembers;
    d.selectedMemberIds = {t.member.id, t.secretary.id};
    d.options = {{"A", "first"}, {"  ", ""}, {"C", ""}};
    const VoteRecord made = await(secretary.service.createVote(d, MeetingsRole::secretary));
    EXPECT_EQ(made.title, "Picked motion");
    EXPECT_EQ(made.status, VoteStatus::active);
    EXPECT_EQ(sqlValue("select status || ' ' || (published_at is not null) || ' ' || "
                       "to_char(start_at at time zone 'UTC', 'YYYY-MM-DD HH24:MI') "
                       "from public.votes where id = $1",
                       made.id),
              "active true 2020-01-01 08:00");
    EXPECT_EQ(column("select label || ':' || order_index from public.vote_options "
                     "where vote_id = $1 order by order_index",
                     made.id),
              (QStringList{"A:0", "C:1"}));
    EXPECT_EQ(column("select coalesce(selected_member_id::text, '-') || ':' || sort_order "
                     "from public.vote_eligibility_rules where vote_id = $1 order by sort_order",
                     made.id),
              (QStringList{"-:0", t.member.id + ":1", t.secretary.id + ":2"}));
    EXPECT_EQ(column("select user_id || ':' || type from public.notifications "
                     "where data->>'vote_id' = $1",
                     made.id),
              QStringList{t.member.id + ":vote_live"})
        << "the picked member, not the writer, not the others";
    EXPECT_EQ(column("select action || ':' || actor_name || ':' || description "
                     "from public.vote_audit_logs where vote_id = $1",
                     made.id),
              QStringList{"created:Sade Secretary:Sade Secretary created   Picked motion ."});
    EXPECT_EQ(made.eligibleCount, 2);
    EXPECT_TRUE(made.isEligibleVoter);

    // Yes/No/Abstain by default; ahead: scheduled; unpublished: a draft announced as created.
    VoteDraft later = draftFor("Later");
    later.publishImmediately = true;
    later.startAt = {2090, 6, 1, 9, 0, 0, 0};
    const VoteRecord scheduled =
        await(secretary.service.createVote(later, MeetingsRole::secretary));
    EXPECT_EQ(scheduled.status, VoteStatus::scheduled);
    EXPECT_EQ(
        column("select label from public.vote_options where vote_id = $1 order by order_index",
               scheduled.id),
        (QStringList{"Yes", "No", "Abstain"}));
    EXPECT_EQ(sqlValue("select count(distinct type) || ' ' || min(type) from public.notifications "
                       "where data->>'vote_id' = $1",
                       scheduled.id),
              "1 vote_published");
    VoteDraft single = draftFor("Plain");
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
    const QString before =
        sqlValue("select count(*) from public.votes where association_id = $1", t.associationId);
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
    d.startAt = {2025, 3, 9, 3, 30, 0, 0};
    d.endAt = {2090, 11, 2, 1, 30, 0, 0};
    d.options = {{"Yes", ""}, {"No", ""}};
    const VoteRecord made = await(admin.service.createVote(d, MeetingsRole::assocAdmin));
    const QStringList ids = column("select id from public.vote_options where vote_id = $1 "
                                   "order by order_index",
                                   made.id);
    const QString schedule =
        sqlValue("select start_at || ' ' || end_at from public.votes where id = $1", made.id);
    adminSql("insert into public.vote_ballots (association_id, vote_id, voter_user_id, "
             "selected_option_ids) values ($1, $2, $3, array[$4::uuid])",
             {t.associationId.toUtf8(), made.id.toUtf8(), t.member.id.toUtf8(), ids[0].toUtf8()});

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
    EXPECT_EQ(sqlValue("select start_at || ' ' || end_at from public.votes where id = $1", made.id),
              schedule);
    EXPECT_EQ(updated.responses.size(), 1);
    EXPECT_EQ(updated.options.value(0).voteCount, 1);

    edit.title = "Changed again";
    edit.options.append(VoteDraftOption{"Maybe", ""});
    try {
        await(admin.service.updateVote(edit, MeetingsRole::assocAdmin, made.id));
        ADD_FAILURE() << "a changed ballot was accepted";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Options and candidates cannot change once votes have been cast.");
    }
    EXPECT_EQ(sqlValue("select title from public.votes where id = $1", made.id), "Budget 2091")
        << "refused before any write";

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
    Q_UNUSED(elsewhere);

    VotingSession member(t.member);
    const VotingDashboardData seen = await(member.service.fetchDashboard(MeetingsRole::member));
    QStringList titles;
    for (const VoteRecord &v : seen.votes)
        titles << v.title;
    EXPECT_EQ(titles, QStringList{"active allMembers"});
    const VoteRecord record = seen.votes.value(0);
    EXPECT_EQ(record.createdByName, "Mo Member") << "no creator: the viewer's own name";
    EXPECT_EQ(record.createdByRole, "Association Admin");
    EXPECT_TRUE(record.isEligibleVoter);
    EXPECT_EQ(record.eligibleCount, 4);
    for (const QString &hidden : {draft, executives})
        EXPECT_ANY_THROW(await(member.service.fetchVoteDetails(hidden, MeetingsRole::assocAdmin)))
            << "the passed role grants nothing";

    VotingSession secretary(t.secretary);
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
    setName(t.admin.id, "Ada", "A");
    setName(t.treasurer.id, "Zed", "T");
    setName(t.secretary.id, "Mia", "S");
    adminSql("update public.users set first_name = null, last_name = null where id = $1",
             {t.member.id.toUtf8()});
    VotingSession admin(t.admin);
    QStringList names;
    for (const VoteSelectableMember &m :
         await(admin.service.fetchSelectableMembers(VoteAudience::selectedMembers)))
        names << m.name;
    EXPECT_EQ(names, (QStringList{"Zed T", "Mia S", "Ada A", "Unnamed member"}));
    EXPECT_EQ(await(admin.service.fetchSelectableMembers(VoteAudience::executivesOnly)).size(), 3);

    const QByteArray meeting = "insert into public.meetings (association_id, title, status, "
                               "start_at) values ($1, $2, $3, $4) returning id";
    const QString past =
        adminSql(meeting, {t.associationId.toUtf8(), "Past", "completed", "2024-01-01T10:00:00Z"})
            .value();
    adminSql(meeting, {t.associationId.toUtf8(), "Gone", "cancelled", "2030-01-01T10:00:00Z"});
    const QString untitled = adminSql(meeting, {t.associationId.toUtf8(), QByteArray(), "upcoming",
                                                "2029-01-01T10:00:00Z"})
                                 .value();
    EXPECT_EQ(await(admin.service.fetchLinkableMeetings()),
              (QList<VoteSelectableMeeting>{{untitled, "Untitled meeting"}, {past, "Past"}}));
    const QByteArray item = "insert into public.meeting_agenda_items (association_id, meeting_id, "
                            "title, position) values ($1, $2, $3, $4::int) returning id";
    const QString second =
        adminSql(item, {t.associationId.toUtf8(), past.toUtf8(), "Second", "2"}).value();
    const QString first =
        adminSql(item, {t.associationId.toUtf8(), past.toUtf8(), QByteArray(), "1"}).value();
    EXPECT_EQ(await(admin.service.fetchAgendaItems(past)),
              (QList<VoteSelectableAgendaItem>{{first, "Agenda item"}, {second, "Second"}}));
    EXPECT_TRUE(await(admin.service.fetchAgendaItems(untitled)).isEmpty());

    // A vote links a meeting and one of its agenda items, never another meeting's item.
    VoteDraft linked = draftFor("For the meeting");
    linked.linkedMeetingId = past;
    linked.linkedMeetingTitle = "Past";
    linked.linkedAgendaItemId = second;
    linked.linkedAgendaItemTitle = "Second";
    const VoteRecord made = await(admin.service.createVote(linked, MeetingsRole::assocAdmin));
    const QList<VoteRecord> forMeeting =
        await(admin.service.fetchMeetingLinkedVotes(past, MeetingsRole::assocAdmin));
    ASSERT_EQ(forMeeting.size(), 1);
    EXPECT_EQ(forMeeting[0].id, made.id);
    EXPECT_EQ(forMeeting[0].linkedAgendaItemTitle.value_or(""), "Second");
    EXPECT_TRUE(
        await(admin.service.fetchMeetingLinkedVotes(untitled, MeetingsRole::assocAdmin)).isEmpty());
    linked.linkedMeetingId = untitled;
    EXPECT_ANY_THROW(await(admin.service.createVote(linked, MeetingsRole::assocAdmin)));
}

TEST(VotingServiceBackend, TheLocalDraftReturnsToItsSaverAlone) {
    Memory memory;
    const TestTenant t = createTenant();
    VoteDraft d = draftFor("Half done");
    {
        VotingSession secretary(t.secretary);
        secretary.service.saveDraft(d);
        const auto back = await(secretary.service.loadDraft());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, d);
    }
    {
        VotingSession admin(t.admin);
        EXPECT_FALSE(await(admin.service.loadDraft()).has_value());
        admin.service.clearDraft();
    }
    VotingSession secretary(t.secretary);
    EXPECT_TRUE(await(secretary.service.loadDraft()).has_value())
        << "another user's clear keeps it";
    secretary.service.clearDraft();
    EXPECT_FALSE(await(secretary.service.loadDraft()).has_value());

    platform::preferences().setValue(VotingService::draftKey, "[1, 2]");
    platform::preferences().setValue(VotingService::draftOwnerKey, t.secretary.id);
    EXPECT_FALSE(await(secretary.service.loadDraft()).has_value());
    platform::preferences().setValue(VotingService::draftKey, "{not json");
    EXPECT_ANY_THROW(await(secretary.service.loadDraft()));
}
