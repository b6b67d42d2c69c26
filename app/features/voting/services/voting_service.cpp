/*
 * Reads and writes an association's votes through the backend client and turns stored rows into
 * the records the pages show. A read settles who the viewer is and which association is theirs,
 * fetches vote rows, then fills them in from child tables read side by side. Creating and editing
 * store the vote row first, then its choices and eligibility rules. A vote's status is worked out
 * from its stored window at the moment of reading, by one helper for both display and ballots. An
 * unfinished draft is kept in the preferences beside its owner's id.
 */
#include "features/voting/services/voting_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/backend/postgrest_query.h"
#include "core/platform/clock.h"
#include "core/platform/preferences.h"
#include "core/services/activity_log_service.h"
#include "core/services/notification_service.h"
#include "core/services/time_stamps.h"
#include "core/time/zone_table.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace kelmar::voting {

namespace {

// Role slugs that count as executive. The `executive` flag that eligibleMembers() goes by and the
// role filter in fetchSelectableMembers() both use this list; with separate lists the members
// offered while drafting could differ from those counted as eligible.
const QStringList kExecutiveRoles{"assoc_admin", "secretary", "treasurer", "super_admin"};

// Without a last name the join leaves a trailing space, and without any name a lone space.
// Trimming turns the latter into an empty string, which callers test to choose a fallback.
QString displayName(const QJsonObject &row) {
    return (row.value("first_name").toString() + QLatin1Char(' ') +
            row.value("last_name").toString())
        .trimmed();
}

VoteSelectableMember memberFromRow(const QJsonObject &row, const QString &fallbackName) {
    const QString name = displayName(row);
    return {row.value("id").toString(), name.isEmpty() ? fallbackName : name,
            readOptionalText(row.value("avatar_url"))};
}

// A vote stored without a zone is read as Lagos time. Status, display and drafts all take the zone
// from here, so one row is not read in two different zones.
QString zoneOf(const QJsonObject &row) {
    return readText(row.value("timezone"), QStringLiteral("Africa/Lagos"));
}

// Null, a missing field and values that are not text give nullopt, while a stored empty string
// stays an empty string.
std::optional<QString> storedText(const QJsonValue &v) {
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// nullopt becomes an explicit null and not a missing key, so that an update clears the column: a
// vote unlinked from its meeting gets null written over the old id.
QJsonValue nullable(const std::optional<QString> &text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// Takes the reading as clock time in the vote's zone and stores the instant it stands for.
// Africa/Lagos is one hour ahead of UTC, so a draft start of 10:00 is the instant 09:00 UTC.
QString storedMoment(const zones::WallClockReading &reading, const QString &zone) {
    return zones::storedScheduleText(zones::_scheduledInstantFromWallClock(reading, zone));
}

// The stored vote's zone, scheduled moments and status at `now`: the status follows the stored
// moments, and a missing one never moves it.
void applyStoredWindow(VoteRecord &v, const QJsonObject &row, const QDateTime &now) {
    v.timezone = zoneOf(row);
    const auto start =
        zones::_scheduledInstantFromStoredRaw(storedText(row.value("start_at")), v.timezone);
    const auto end =
        zones::_scheduledInstantFromStoredRaw(storedText(row.value("end_at")), v.timezone);
    // These fallbacks fill the record's fields and nothing more: a vote with neither moment gets a
    // 24-hour window from `now`. The status below is worked out from the optional values, not from
    // the filled-in ones.
    v.scheduledStartAt = start.value_or(now);
    v.scheduledEndAt = end.value_or(now.addSecs(24 * 3600));
    const VoteStatus stored = readVoteValue<VoteStatus>(row.value("status"));
    // The status goes to zones::ScheduledStatus and back by its number, so both enums must list
    // the same statuses in the same order. A status added or moved in just one of them would turn
    // into another one here.
    v.status = VoteStatus(
        int(zones::_effectiveStatus(end, now, start, zones::ScheduledStatus(int(stored)))));
}

// An active member of the association, read once per hydration.
struct ActiveMember {
    VoteSelectableMember member;
    // Worked out while the row is at hand, because memberFromRow() keeps the id, name and avatar
    // but not the role.
    bool executive = false;
};

// The eligible members of one stored vote among the association's active members.
QList<VoteSelectableMember> eligibleMembers(const QJsonObject &vote,
                                            const QList<QJsonObject> &rules,
                                            const QList<ActiveMember> &activeMembers) {
    const VoteAudience audience = readVoteValue<VoteAudience>(vote.value("audience"));
    // A set, so a member named by two rules counts once. The general rule that
    // replaceEligibilityRules() writes first has a null member, which reads as empty and is
    // skipped.
    QSet<QString> picked;
    for (const QJsonObject &r : rules)
        if (const QString id = r.value("selected_member_id").toString(); !id.isEmpty())
            picked.insert(id);
    QList<VoteSelectableMember> result;
    if (audience == VoteAudience::selectedMembers && picked.isEmpty())
        return result;
    for (const ActiveMember &m : activeMembers) {
        // Picked members go by id, allMembers takes each active member, and the remaining
        // audiences fall to the executives. A picked member who is no longer active is not in
        // activeMembers and does not count: five picks with one inactive give four.
        const bool in = audience == VoteAudience::selectedMembers
                            ? picked.contains(m.member.id)
                            : (audience == VoteAudience::allMembers || m.executive);
        if (in)
            result << m.member;
    }
    return result;
}

// Builds a draft from the vote row alone. Options, candidates and picked members live in other
// tables and keep the draft's defaults, as does a missing start or end. `reading` turns a moment
// into a clock reading, so it has to suit the way the caller made `start` and `end`.
VoteDraft draftFromRowFields(const QJsonObject &row, const std::optional<QDateTime> &start,
                             const std::optional<QDateTime> &end,
                             const std::function<zones::WallClockReading(QDateTime)> &reading) {
    VoteDraft d;
    d.title = readText(row.value("title"));
    d.description = readText(row.value("description"));
    d.type = readVoteValue<VoteType>(row.value("type"));
    d.category = readText(row.value("category"), QStringLiteral("Governance"));
    if (start)
        d.startAt = reading(*start);
    if (end)
        d.endAt = reading(*end);
    d.timezone = zoneOf(row);
    d.linkedMeetingId = readOptionalText(row.value("linked_meeting_id"));
    d.linkedMeetingTitle = readOptionalText(row.value("linked_meeting_title"));
    d.linkedAgendaItemId = readOptionalText(row.value("linked_agenda_item_id"));
    d.linkedAgendaItemTitle = readOptionalText(row.value("linked_agenda_item_title"));
    d.audience = readVoteValue<VoteAudience>(row.value("audience"));
    d.optionMode = readVoteValue<VoteOptionMode>(row.value("option_mode"));
    d.voteMethod = readVoteValue<VoteMethod>(row.value("vote_method"));
    // The flags differ in what a null or missing column means: `== true` makes it false, `!=
    // false` makes it true, as for one vote per member and active membership. _hydrateVotes() uses
    // the same tests, so a draft and a record agree about an incomplete row.
    d.isAnonymous = row.value("is_anonymous") == QJsonValue(true);
    d.oneVotePerMember = row.value("one_vote_per_member") != QJsonValue(false);
    d.allowVoteEditing = row.value("allow_vote_editing") == QJsonValue(true);
    d.quorumRequired = row.value("quorum_required") == QJsonValue(true);
    d.minimumTurnoutPercent =
        readStrictInteger(row.value("minimum_turnout_percent"), 50, "minimum_turnout_percent");
    d.resultVisibility = readVoteValue<VoteResultVisibility>(row.value("result_visibility"));
    d.reminderSchedule = readVoteValue<VoteReminderSchedule>(row.value("reminder_schedule"));
    d.coverImageUrl = readText(row.value("cover_image_url"));
    d.adminNotes = readText(row.value("admin_notes"));
    d.requiresActiveMembership = row.value("requires_active_membership") != QJsonValue(false);
    d.requiresAttendance = row.value("requires_attendance") == QJsonValue(true);
    d.requiresDuesCompliance = row.value("requires_dues_compliance") == QJsonValue(true);
    d.requiresBranchEligibility = row.value("requires_branch_eligibility") == QJsonValue(true);
    const QString status = row.value("status").toString();
    // Goes by the stored status text, without the adjustment by time that applyStoredWindow()
    // makes, so a vote stored as active counts as published even when its end has passed.
    d.publishImmediately =
        status == QLatin1String("active") || status == QLatin1String("scheduled");
    return d;
}

// A value that is not an object becomes an empty object, so the list keeps one entry per row read.
QList<QJsonObject> objects(const QJsonArray &rows) {
    QList<QJsonObject> list;
    list.reserve(rows.size());
    for (const QJsonValue &v : rows)
        list << v.toObject();
    return list;
}

void printFailure(const char *prefix, const std::exception &e) {
    qWarning().noquote() << prefix << e.what();
}

} // namespace

// Narrower than kExecutiveRoles: a treasurer counts as an executive voter but not as a manager
// here.
bool isVotingManagerRole(MeetingsRole role) {
    return role == MeetingsRole::assocAdmin || role == MeetingsRole::secretary ||
           role == MeetingsRole::superAdmin;
}

// createVote() and updateVote() call this before their first write, so a vote for picked members
// with nobody picked is refused while nothing has been stored. Other audiences pass with or
// without picks.
void _validateEligibilityDraft(const VoteDraft &draft) {
    if (draft.audience == VoteAudience::selectedMembers && draft.selectedMemberIds.isEmpty())
        throw std::runtime_error("Selected members audience requires at least one member.");
}

// The options as they are to be stored. writeChoices() inserts them and updateVote() compares them
// with the stored rows; if the two used different rules, an untouched vote would look changed. An
// election stores none, an empty yes/no/abstain draft gets the three standard options, and blank
// labels are dropped: "Red", " ", "Blue" is stored as two options.
QList<VoteDraftOption> storedOptionsOf(const VoteDraft &draft) {
    QList<VoteDraftOption> stored;
    if (draft.type == VoteType::leadershipElection)
        return stored;
    if (draft.options.isEmpty() && draft.optionMode == VoteOptionMode::yesNoAbstain)
        return {{"Yes", {}}, {"No", {}}, {"Abstain", {}}};
    // Trimming only decides whether a label is blank; the labels kept are stored as typed.
    for (const VoteDraftOption &o : draft.options)
        if (!o.label.trimmed().isEmpty())
            stored << o;
    return stored;
}

// Rebuilds an editable draft from a hydrated record. Options and candidates are copied by content,
// without their ids, so a vote created from the draft gets rows of its own. publishImmediately
// follows the record's effective status, which may have moved on from the stored one.
VoteDraft draftFromVoteRecord(const VoteRecord &vote) {
    VoteDraft d;
    d.title = vote.title;
    d.description = vote.description;
    d.type = vote.type;
    d.category = vote.category;
    d.timezone = vote.timezone;
    // Taken from the scheduled instants and not from startAt and endAt, which hold display times.
    // An instant of 09:00 UTC becomes 10:00 for Africa/Lagos, and votePayload() turns that back
    // into the same instant when the draft is stored.
    d.startAt = zones::wallClockInZone(vote.scheduledStartAt, vote.timezone);
    d.endAt = zones::wallClockInZone(vote.scheduledEndAt, vote.timezone);
    d.linkedMeetingId = vote.linkedMeetingId;
    d.linkedMeetingTitle = vote.linkedMeetingTitle;
    d.linkedAgendaItemId = vote.linkedAgendaItemId;
    d.linkedAgendaItemTitle = vote.linkedAgendaItemTitle;
    d.audience = vote.eligibility.audience;
    d.optionMode = vote.optionMode;
    d.voteMethod = vote.voteMethod;
    d.isAnonymous = vote.isAnonymous;
    d.oneVotePerMember = vote.oneVotePerMember;
    d.allowVoteEditing = vote.allowVoteEditing;
    d.quorumRequired = vote.quorumRequired;
    d.minimumTurnoutPercent = vote.minimumTurnoutPercent;
    d.resultVisibility = vote.resultVisibility;
    d.reminderSchedule = vote.reminderSchedule;
    d.coverImageUrl = vote.coverImageUrl.value_or(QString());
    d.adminNotes = vote.adminNotes;
    d.publishImmediately =
        vote.status == VoteStatus::active || vote.status == VoteStatus::scheduled;
    d.requiresActiveMembership = vote.eligibility.requiresActiveMembership;
    d.requiresAttendance = vote.eligibility.requiresAttendance;
    d.requiresDuesCompliance = vote.eligibility.requiresDuesCompliance;
    d.requiresBranchEligibility = vote.eligibility.requiresBranchEligibility;
    d.selectedMemberIds = vote.eligibility.selectedMemberIds;
    for (const VoteOptionRecord &o : vote.options)
        d.options << VoteDraftOption{o.label, o.description};
    for (const VoteCandidateRecord &c : vote.candidates)
        d.candidates << VoteDraftCandidate{c.name, c.positionTitle, c.shortBio, c.statement,
                                           c.avatarUrl.value_or(QString())};
    return d;
}

// The display function has already brought the moments into the vote's zone, so the lambda just
// takes over their clock fields. Converting by zone once more would shift them a second time.
VoteDraft _draftFromVoteRow(const QJsonObject &row) {
    const QString zone = zoneOf(row);
    return draftFromRowFields(
        row, zones::_displayDateTimeFromStoredRaw(storedText(row.value("start_at")), zone),
        zones::_displayDateTimeFromStoredRaw(storedText(row.value("end_at")), zone),
        [](const QDateTime &local) { return zones::WallClockReading::fromDateTime(local); });
}

// A null argument stands for the shared instance. votingServiceProvider relies on this when it
// builds the service without arguments, and a caller can pass a client of its own.
VotingService::VotingService(core::BackendClient *client, NotificationService *notifications,
                             ActivityLogService *activity)
    : m_client(client ? client : &core::BackendClient::instance())
    , m_notifications(notifications ? notifications : &NotificationService::instance())
    , m_activity(activity ? activity : &ActivityLogService::instance()) {}

namespace {

// A read whose failure leaves its part empty; started by the caller before it awaits, so that
// several run at once.
QCoro::Task<QJsonArray> rowsOrNone(core::PostgrestQuery query) {
    // `query` is a parameter by value and lives in this coroutine's frame until the rows are in,
    // so a caller can move its query in and go on to start other reads.
    try {
        co_return co_await query.rows();
    } catch (const std::exception &) {
        co_return QJsonArray();
    }
}

} // namespace

// Settles who is signed in and which association later queries are filtered by. The result is
// nullopt when nobody is signed in, the user has no row or the row names no association; each
// caller decides whether that means an empty result or an exception. A failed request is not
// caught here and reaches the caller.
QCoro::Task<std::optional<_VotingContext>> VotingService::_getContext() const {
    const auto user = m_client->auth().currentUser();
    if (!user)
        co_return std::nullopt;
    const auto userQuery = m_client->from("users")
                               .select("id, association_id, first_name, last_name, role_slug, "
                                       "associations(name)")
                               .eq("id", user->id)
                               .limit(1);
    const auto row = co_await userQuery.maybeSingle();
    if (!row || row->value("association_id").toString().isEmpty())
        co_return std::nullopt;
    _VotingContext context;
    context.userId = row->value("id").toString();
    context.associationId = row->value("association_id").toString();
    // The association's name comes embedded in the same read.
    const QString name = row->value("associations").toObject().value("name").toString().trimmed();
    context.associationName = name.isEmpty() ? QStringLiteral("Association") : name;
    context.userName = displayName(*row);
    // The name opens the audit sentences, so it is not left empty: first and last name, then the
    // sign-in e-mail, then a fixed label.
    if (context.userName.isEmpty())
        context.userName = user->email.isEmpty() ? QStringLiteral("Association user") : user->email;
    co_return context;
}

// "assoc_admin" splits into "assoc" and "admin" and comes out as "Assoc Admin". Skipping empty
// parts is needed for part[0], which requires at least one character; a doubled underscore would
// otherwise yield an empty part.
QString VotingService::_readableRole(const QString &slug) {
    QStringList parts;
    for (QString part : slug.split(QLatin1Char('_'), Qt::SkipEmptyParts)) {
        part[0] = part[0].toUpper();
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

// Maps the audit actions of a vote to the smaller set the activity log uses. What is not named
// falls to "update", among it the "voted" and "updated_vote" of submitVote(). A new audit action
// needs a case here if it is to appear as anything else.
QString VotingService::_activityActionFromVoteAudit(const QString &action) {
    if (action == "created")
        return "create";
    if (action == "scheduled" || action == "active" || action == "auto_started" ||
        action == "rerun_scheduled")
        return "schedule";
    if (action == "cancelled")
        return "cancel";
    if (action == "closed" || action == "archived" || action == "auto_closed")
        return "complete";
    return "update";
}

// Goes by the mapped activity so that icon and action stay in step: "auto_closed" maps to
// "complete" and gets "election_end", while "cancelled" maps to "cancel" and gets the plain
// "election".
QString VotingService::_activityIconFromVoteAudit(const QString &action) {
    const QString activity = _activityActionFromVoteAudit(action);
    if (activity == "schedule")
        return "election_start";
    if (activity == "complete")
        return "election_end";
    return "election";
}

// Reads one child table for many votes in a single request. The parameters are copies, because the
// read goes on while the caller starts others. A failure is swallowed, so an empty list stands for
// no rows as well as for a failed read.
QCoro::Task<QList<QJsonObject>> VotingService::_fetchRows(QString table, QString associationId,
                                                          QStringList voteIds) const {
    try {
        const auto query = m_client->from(table)
                               .select()
                               .eq("association_id", associationId)
                               .in("vote_id", voteIds);
        const QJsonArray rows = co_await query.rows();
        co_return objects(rows);
    } catch (const std::exception &) {
        co_return {};
    }
}

// Turns vote rows into full records with a number of requests that does not grow with the votes:
// 120 votes need eight, or seven when no row names a creator. Each child table is read once for
// all ids and grouped by vote_id, and the loop at the end puts the records together from memory.
// `role` has no influence on the result.
QCoro::Task<QList<VoteRecord>> VotingService::_hydrateVotes(_VotingContext context,
                                                            MeetingsRole role,
                                                            QList<QJsonObject> rows) const {
    Q_UNUSED(role);
    QStringList ids;
    for (const QJsonObject &r : rows)
        ids << r.value("id").toString();
    // Stops before an in() filter would be built from an empty list of ids.
    if (ids.isEmpty())
        co_return {};
    // Every read below starts here, all under way at once.
    auto optionsRead = _fetchRows(QStringLiteral("vote_options"), context.associationId, ids);
    auto candidatesRead = _fetchRows(QStringLiteral("vote_candidates"), context.associationId, ids);
    auto ballotsRead = _fetchRows(QStringLiteral("vote_responses"), context.associationId, ids);
    auto auditsRead = _fetchRows(QStringLiteral("vote_audit_logs"), context.associationId, ids);
    auto rulesRead =
        _fetchRows(QStringLiteral("vote_eligibility_rules"), context.associationId, ids);
    // One read of up to 200 active documents serves all votes. Documents carry no vote id column
    // here; they are matched below by a tag in the description, and the tag is looked for in these
    // rows alone.
    auto docQuery = m_client->from("documents")
                        .select("id, title, file_url, file_name, file_size, description")
                        .eq("association_id", context.associationId)
                        .eq("is_active", true)
                        .order("created_at", false)
                        .limit(200);
    auto documentsRead = rowsOrNone(std::move(docQuery));
    // Creators, and the association's active members for eligibility (one read for all votes).
    QSet<QString> creatorIds;
    // A set, so that the creator of several votes is asked for once.
    for (const QJsonObject &r : rows)
        if (const QString c = r.value("created_by").toString(); !c.isEmpty())
            creatorIds.insert(c);
    // Stays empty when no vote names a creator. That saves the request, and the same optional
    // tells the code below whether there is anything to await.
    std::optional<QCoro::Task<QJsonArray>> creatorsRead;
    if (!creatorIds.isEmpty()) {
        auto creatorQuery = m_client->from("users")
                                .select("id, first_name, last_name, role_slug")
                                .in("id", QStringList(creatorIds.begin(), creatorIds.end()));
        creatorsRead.emplace(rowsOrNone(std::move(creatorQuery)));
    }
    auto memberQuery = m_client->from("users")
                           .select("id, first_name, last_name, role_slug, avatar_url")
                           .eq("association_id", context.associationId)
                           .eq("is_active", true);
    // Started without rowsOrNone(), so a failure is thrown when this read is awaited. Taken as an
    // empty list it would leave each vote with no eligible members and a count of zero; the caller
    // gets the exception instead.
    auto membersRead = memberQuery.rows();

    // The reads are already running, so awaiting them one after another takes about as long as the
    // slowest and not the sum of them.
    const QList<QJsonObject> options = co_await optionsRead;
    const QList<QJsonObject> candidates = co_await candidatesRead;
    const QList<QJsonObject> ballots = co_await ballotsRead;
    const QList<QJsonObject> audits = co_await auditsRead;
    const QList<QJsonObject> rules = co_await rulesRead;

    // Tagged documents: the first vote id (in read order) whose tag the description holds.
    QHash<QString, QList<QJsonObject>> documents;
    const QJsonArray docRows = co_await documentsRead;
    for (const QJsonObject &doc : objects(docRows)) {
        const QString description = doc.value("description").toString();
        for (const QString &id : ids)
            if (description.contains(QStringLiteral("vote:") + id)) {
                documents[id] << doc;
                break;
            }
    }

    // Name and readable role by user id. A user row without names is listed as "Association User",
    // and the role slug goes through _readableRole(), so "secretary" is shown as "Secretary".
    QHash<QString, QPair<QString, QString>> creators;
    if (creatorsRead) {
        const QJsonArray creatorRows = co_await *creatorsRead;
        for (const QJsonObject &c : objects(creatorRows)) {
            const QString name = displayName(c);
            creators.insert(c.value("id").toString(),
                            {name.isEmpty() ? QStringLiteral("Association User") : name,
                             _readableRole(readText(c.value("role_slug"), "member"))});
        }
    }
    const QJsonArray memberRows = co_await membersRead;
    QList<ActiveMember> activeMembers;
    for (const QJsonObject &m : objects(memberRows))
        activeMembers << ActiveMember{memberFromRow(m, QStringLiteral("Member")),
                                      kExecutiveRoles.contains(m.value("role_slug").toString())};

    // Child rows grouped by vote once, so each vote's share is a lookup.
    auto byVote = [](const QList<QJsonObject> &all) {
        QHash<QString, QList<QJsonObject>> grouped;
        for (const QJsonObject &r : all)
            grouped[r.value("vote_id").toString()] << r;
        return grouped;
    };
    const auto optionsByVote = byVote(options), candidatesByVote = byVote(candidates),
               ballotsByVote = byVote(ballots), auditsByVote = byVote(audits),
               rulesByVote = byVote(rules);

    // The clock is read once for the batch, so all records are judged at the same moment and a
    // vote that opens while the loop runs is not treated differently from its neighbours.
    const QDateTime now = platform::clock().now();
    QList<VoteRecord> records;
    for (const QJsonObject &row : rows) {
        const QString id = row.value("id").toString();
        auto ofVote = [&id](const QHash<QString, QList<QJsonObject>> &byVote) {
            return byVote.value(id);
        };
        VoteRecord v;
        v.id = id;
        const QList<QJsonObject> voteBallots = ofVote(ballotsByVote);
        for (const QJsonObject &o : ofVote(optionsByVote))
            v.options << voteOptionFromRow(o);
        for (const QJsonObject &c : ofVote(candidatesByVote))
            v.candidates << voteCandidateFromRow(c);
        // Comes after the two loops above because it needs both lists filled. voteBallots holds
        // the rows of this vote alone.
        countBallots(voteBallots, v.options, v.candidates);
        // The child reads ask for no order, so order_index restores it here. The sort is stable:
        // rows with equal indexes stay as they were read.
        std::stable_sort(v.options.begin(), v.options.end(),
                         [](const auto &a, const auto &b) { return a.orderIndex < b.orderIndex; });
        std::stable_sort(v.candidates.begin(), v.candidates.end(),
                         [](const auto &a, const auto &b) { return a.orderIndex < b.orderIndex; });

        const QList<QJsonObject> voteRules = ofVote(rulesByVote);
        const QList<VoteSelectableMember> eligible = eligibleMembers(row, voteRules, activeMembers);
        // Has to run before the lines below: it sets the effective status that isEligibleVoter
        // tests and the timezone in which startAt and endAt are read.
        applyStoredWindow(v, row, now);
        QHash<QString, QString> eligibleNames;
        for (const VoteSelectableMember &m : eligible)
            eligibleNames.insert(m.id, m.name);
        const bool viewerEligible = eligibleNames.contains(context.userId);
        // A draft takes no ballots, so nobody is an eligible voter yet, not even a member who
        // belongs to its audience.
        v.isEligibleVoter = v.status != VoteStatus::draft && viewerEligible;
        for (const QJsonObject &b : voteBallots) {
            VoteResponseRecord r;
            r.voterUserId = b.value("voter_user_id").toString();
            // A voter who is no longer among the eligible, for instance one deactivated since,
            // keeps the ballot in the list but appears as "Member".
            r.voterName = eligibleNames.value(r.voterUserId, QStringLiteral("Member"));
            r.selectedOptionIds = readIdList(b.value("selected_option_ids"));
            r.selectedCandidateIds = readIdList(b.value("selected_candidate_ids"));
            r.respondedAt = parseTimestamp(b.value("responded_at").toString()).value_or(now);
            v.responses << r;
            // The viewer's first ballot is the one kept. The test for an empty id stops a ballot
            // row without a voter from passing as the viewer's.
            if (!v.myResponse && !r.voterUserId.isEmpty() && r.voterUserId == context.userId)
                v.myResponse = r;
        }
        v.hasVoted = v.myResponse.has_value();
        v.eligibility.audience = readVoteValue<VoteAudience>(row.value("audience"));
        v.eligibility.requiresActiveMembership =
            row.value("requires_active_membership") != QJsonValue(false);
        v.eligibility.requiresDuesCompliance =
            row.value("requires_dues_compliance") == QJsonValue(true);
        v.eligibility.requiresAttendance = row.value("requires_attendance") == QJsonValue(true);
        v.eligibility.requiresBranchEligibility =
            row.value("requires_branch_eligibility") == QJsonValue(true);
        // The picked ids as stored, without the general rule's null member. Inactive members are
        // not filtered out here, so this list can be longer than eligibleCount.
        // draftFromVoteRecord() copies it into a draft.
        for (const QJsonObject &r : voteRules)
            if (const QString m = r.value("selected_member_id").toString(); !m.isEmpty())
                v.eligibility.selectedMemberIds << m;
        v.eligibility.summaryLabel = eligibilitySummaryLabel(v.eligibility);
        v.eligibleCount = int(eligible.size());
        const auto creator = creators.constFind(row.value("created_by").toString());
        v.createdByName = creator != creators.constEnd() ? creator->first : context.userName;
        v.createdByRole =
            creator != creators.constEnd() ? creator->second : QStringLiteral("Association Admin");
        // startAt and endAt are for showing, in the vote's zone, while applyStoredWindow() filled
        // scheduledStartAt and scheduledEndAt with instants from the same columns. Missing moments
        // get the same fallbacks in both pairs: `now` and 24 hours later.
        v.startAt =
            zones::_displayDateTimeFromStoredRaw(storedText(row.value("start_at")), v.timezone)
                .value_or(now);
        v.endAt = zones::_displayDateTimeFromStoredRaw(storedText(row.value("end_at")), v.timezone)
                      .value_or(now.addSecs(24 * 3600));
        v.title = readText(row.value("title"), QStringLiteral("Untitled vote"));
        v.description = readText(row.value("description"));
        v.type = readVoteValue<VoteType>(row.value("type"));
        v.optionMode = readVoteValue<VoteOptionMode>(row.value("option_mode"));
        v.voteMethod = readVoteValue<VoteMethod>(row.value("vote_method"));
        v.category = readText(row.value("category"), QStringLiteral("Governance"));
        v.isAnonymous = row.value("is_anonymous") == QJsonValue(true);
        v.oneVotePerMember = row.value("one_vote_per_member") != QJsonValue(false);
        v.allowVoteEditing = row.value("allow_vote_editing") == QJsonValue(true);
        v.quorumRequired = row.value("quorum_required") == QJsonValue(true);
        v.minimumTurnoutPercent =
            readStrictInteger(row.value("minimum_turnout_percent"), 50, "minimum_turnout_percent");
        v.resultVisibility = readVoteValue<VoteResultVisibility>(row.value("result_visibility"));
        v.reminderSchedule = readVoteValue<VoteReminderSchedule>(row.value("reminder_schedule"));
        v.coverImageUrl = readOptionalText(row.value("cover_image_url"));
        v.adminNotes = readText(row.value("admin_notes"));
        v.linkedMeetingId = readOptionalText(row.value("linked_meeting_id"));
        v.linkedMeetingTitle = readOptionalText(row.value("linked_meeting_title"));
        v.linkedAgendaItemId = readOptionalText(row.value("linked_agenda_item_id"));
        v.linkedAgendaItemTitle = readOptionalText(row.value("linked_agenda_item_title"));
        for (const QJsonObject &a : ofVote(auditsByVote))
            v.auditEntries << voteAuditEntryFromRow(a, now);
        std::stable_sort(v.auditEntries.begin(), v.auditEntries.end(),
                         [](const auto &a, const auto &b) { return a.createdAt > b.createdAt; });
        for (const QJsonObject &doc : documents.value(id)) {
            // Stays empty when no size is stored, so that the label function can tell an unknown
            // size from a size of 0.
            std::optional<qint64> size;
            const QJsonValue fileSize = doc.value("file_size");
            if (!fileSize.isNull() && !fileSize.isUndefined())
                size = readStrictInteger(fileSize, 0, "file_size");
            v.attachments << VoteAttachment{readText(doc.value("title"), "Attachment"),
                                            readText(doc.value("file_name")),
                                            VoteAttachment::sizeLabelFor(size)};
        }
        records << v;
    }
    // Latest start first, in place of the order the rows came in. Votes with the same start keep
    // that earlier order, because the sort is stable.
    std::stable_sort(records.begin(), records.end(), [](const VoteRecord &a, const VoteRecord &b) {
        return a.startAt > b.startAt;
    });
    co_return records;
}

// Takes up to 120 votes by creation date, which _hydrateVotes() then orders by start. If reading
// or hydrating them fails, the failure is logged and the dashboard keeps the association's name
// with no votes. The context is read before the try, so a failure there reaches the caller.
QCoro::Task<VotingDashboardData> VotingService::fetchDashboard(MeetingsRole role) const {
    const auto context = co_await _getContext();
    if (!context)
        co_return VotingDashboardData{{}, QStringLiteral("Association")};
    VotingDashboardData data{{}, context->associationName};
    try {
        const auto query = m_client->from("votes")
                               .select()
                               .eq("association_id", context->associationId)
                               .order("created_at", false)
                               .limit(120);
        const QJsonArray rows = co_await query.rows();
        if (!rows.isEmpty()) {
            auto hydrateVotesTask = _hydrateVotes(*context, role, objects(rows));
            data.votes = co_await hydrateVotesTask;
        }
    } catch (const std::exception &e) {
        printFailure("Error fetching voting dashboard: ", e);
        data.votes.clear();
    }
    co_return data;
}

// Reads the given columns of one vote. The association filter makes a vote of another association
// look like one that does not exist, and both end in the same exception.
QCoro::Task<QJsonObject> VotingService::_voteRow(_VotingContext context, QString voteId,
                                                 QString columns) const {
    const auto query = m_client->from("votes")
                           .select(columns)
                           .eq("association_id", context.associationId)
                           .eq("id", voteId)
                           .limit(1);
    const auto row = co_await query.maybeSingle();
    if (!row)
        throw std::runtime_error("Vote not found.");
    co_return *row;
}

// Throws where the list reads give an empty result, since no record could stand for a vote that
// was not found. It hydrates a list of one row, so details and dashboard are built by the same
// code. createVote() and updateVote() end with it to return the vote as it was stored.
QCoro::Task<VoteRecord> VotingService::fetchVoteDetails(QString voteId, MeetingsRole role) const {
    const auto context = co_await _getContext();
    if (!context)
        throw std::runtime_error("Unable to determine the current association.");
    auto voteRowTask = _voteRow(*context, voteId, QStringLiteral("*"));
    const QJsonObject row = co_await voteRowTask;
    const QList<QJsonObject> rows{row};
    const QList<VoteRecord> records = co_await _hydrateVotes(*context, role, rows);
    if (records.isEmpty())
        throw std::runtime_error("Vote not accessible.");
    co_return records.first();
}

// The context is read inside the try here, so a failure at any step is logged and gives an empty
// list; the caller cannot tell that from a meeting without votes.
QCoro::Task<QList<VoteRecord>> VotingService::fetchMeetingLinkedVotes(QString meetingId,
                                                                      MeetingsRole role) const {
    try {
        const auto context = co_await _getContext();
        if (!context)
            co_return {};
        const auto query = m_client->from("votes")
                               .select()
                               .eq("association_id", context->associationId)
                               .eq("linked_meeting_id", meetingId)
                               .order("created_at", false);
        const QJsonArray rows = co_await query.rows();
        if (rows.isEmpty())
            co_return {};
        auto hydrateVotesTask = _hydrateVotes(*context, role, objects(rows));
        co_return co_await hydrateVotesTask;
    } catch (const std::exception &e) {
        printFailure("Error fetching meeting-linked votes: ", e);
        co_return {};
    }
}

// The active members on offer for an audience. executivesOnly and committeeMembers are both
// narrowed to kExecutiveRoles, in line with eligibleMembers(); otherwise all active members come
// back, since picks are made from among them. The query is not const because the order and the
// role filter are added to it in place.
QCoro::Task<QList<VoteSelectableMember>>
VotingService::fetchSelectableMembers(VoteAudience audience) const {
    const auto context = co_await _getContext();
    if (!context)
        co_return {};
    try {
        auto query = m_client->from("users")
                         .select("id, first_name, last_name, role_slug, avatar_url")
                         .eq("association_id", context->associationId)
                         .eq("is_active", true);
        query.order("first_name", false, false);
        if (audience == VoteAudience::executivesOnly || audience == VoteAudience::committeeMembers)
            query.in("role_slug", kExecutiveRoles);
        const QJsonArray rows = co_await query.rows();
        QList<VoteSelectableMember> members;
        for (const QJsonObject &row : objects(rows))
            members << memberFromRow(row, QStringLiteral("Unnamed member"));
        co_return members;
    } catch (const std::exception &e) {
        printFailure("Error fetching selectable members: ", e);
        co_return {};
    }
}

// Up to 50 meetings that a vote can be linked to, with cancelled ones left out by the query. A
// failed read of the meetings is logged and gives an empty list.
QCoro::Task<QList<VoteSelectableMeeting>> VotingService::fetchLinkableMeetings() const {
    const auto context = co_await _getContext();
    if (!context)
        co_return {};
    try {
        const auto query = m_client->from("meetings")
                               .select("id, title, start_at, status")
                               .eq("association_id", context->associationId)
                               .neq("status", "cancelled")
                               .order("start_at", false)
                               .limit(50);
        const QJsonArray rows = co_await query.rows();
        QList<VoteSelectableMeeting> meetings;
        for (const QJsonObject &row : objects(rows))
            meetings << VoteSelectableMeeting{row.value("id").toString(),
                                              readText(row.value("title"), "Untitled meeting")};
        co_return meetings;
    } catch (const std::exception &e) {
        printFailure("Error fetching linkable meetings: ", e);
        co_return {};
    }
}

// The items come in the order of their `position`. The association filter stands beside the
// meeting id, so the id of another association's meeting yields nothing.
QCoro::Task<QList<VoteSelectableAgendaItem>>
VotingService::fetchAgendaItems(QString meetingId) const {
    const auto context = co_await _getContext();
    if (!context)
        co_return {};
    try {
        const auto query = m_client->from("meeting_agenda_items")
                               .select("id, title")
                               .eq("association_id", context->associationId)
                               .eq("meeting_id", meetingId)
                               .order("position");
        const QJsonArray rows = co_await query.rows();
        QList<VoteSelectableAgendaItem> items;
        for (const QJsonObject &row : objects(rows))
            items << VoteSelectableAgendaItem{row.value("id").toString(),
                                              readText(row.value("title"), "Agenda item")};
        co_return items;
    } catch (const std::exception &e) {
        printFailure("Error fetching agenda items: ", e);
        co_return {};
    }
}

namespace {

// The columns that creating and editing have in common. Status and published_at are not among
// them: createVote() adds them itself, and an edit leaves them as stored. Options, candidates and
// picked members go to tables of their own.
QJsonObject votePayload(const _VotingContext &context, const VoteDraft &d) {
    // A category of spaces alone counts as blank and is stored as "Governance", the word the
    // readers also fall back to.
    const QString category = d.category.trimmed();
    return {{"association_id", context.associationId},
            {"created_by", context.userId},
            {"title", d.title.trimmed()},
            {"description", d.description.trimmed()},
            {"type", voteName(d.type)},
            {"category", category.isEmpty() ? QStringLiteral("Governance") : category},
            {"start_at", storedMoment(d.startAt, d.timezone)},
            {"end_at", storedMoment(d.endAt, d.timezone)},
            {"timezone", d.timezone},
            {"linked_meeting_id", nullable(d.linkedMeetingId)},
            {"linked_meeting_title", nullable(d.linkedMeetingTitle)},
            {"linked_agenda_item_id", nullable(d.linkedAgendaItemId)},
            {"linked_agenda_item_title", nullable(d.linkedAgendaItemTitle)},
            {"audience", voteName(d.audience)},
            {"option_mode", voteName(d.optionMode)},
            {"vote_method", voteName(d.voteMethod)},
            {"result_visibility", voteName(d.resultVisibility)},
            {"reminder_schedule", voteName(d.reminderSchedule)},
            {"is_anonymous", d.isAnonymous},
            {"one_vote_per_member", d.oneVotePerMember},
            {"allow_vote_editing", d.allowVoteEditing},
            {"quorum_required", d.quorumRequired},
            {"minimum_turnout_percent", d.minimumTurnoutPercent},
            {"cover_image_url", d.coverImageUrl.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                          : QJsonValue(d.coverImageUrl)},
            {"admin_notes", d.adminNotes},
            {"requires_active_membership", d.requiresActiveMembership},
            {"requires_attendance", d.requiresAttendance},
            {"requires_dues_compliance", d.requiresDuesCompliance},
            {"requires_branch_eligibility", d.requiresBranchEligibility},
            {"updated_at", nowTimestampText()}};
}

using ChoiceRows = QList<QStringList>;

// Label, then description: the column list that updateVote() passes to storedRows() must name the
// same fields in the same order, or an untouched vote would look changed.
ChoiceRows optionRows(const QList<VoteDraftOption> &options) {
    ChoiceRows rows;
    for (const VoteDraftOption &o : options)
        rows << QStringList{o.label, o.description};
    return rows;
}

// Five texts per candidate, tied in the same way to the second column list in updateVote().
ChoiceRows candidateRows(const QList<VoteDraftCandidate> &candidates) {
    ChoiceRows rows;
    for (const VoteDraftCandidate &c : candidates)
        rows << QStringList{c.name, c.positionTitle, c.shortBio, c.statement, c.avatarUrl};
    return rows;
}

// Brings stored rows into the shape of optionRows() and candidateRows(), so that == can compare
// them. Sorting by order_index restores the order in which writeChoices() numbered them. A null
// column reads as an empty string, which is what a draft holds: an empty avatar is stored as null
// and comes back here as empty again.
ChoiceRows storedRows(const QList<QJsonObject> &rows, const QStringList &columns) {
    QList<QJsonObject> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value("order_index").toInt() < b.value("order_index").toInt();
    });
    ChoiceRows out;
    for (const QJsonObject &r : sorted) {
        QStringList values;
        for (const QString &c : columns)
            values << r.value(c).toString();
        out << values;
    }
    return out;
}

// Eligibility rules as comparable text, whatever order they were read in.
template<typename Rows> ChoiceRows ruleRows(const Rows &rows) {
    ChoiceRows out;
    for (const auto &v : rows) {
        // The wrapping lets one body take both a list of objects, as read from the backend, and a
        // QJsonArray, as built for the insert.
        const QJsonObject r = QJsonValue(v).toObject();
        QStringList values{QString::number(r.value("sort_order").toInt())};
        for (const char *c : {"audience", "selected_member_id"})
            values << r.value(QLatin1String(c)).toString();
        for (const char *c : {"requires_active_membership", "requires_attendance",
                              "requires_dues_compliance", "requires_branch_eligibility"})
            values << QString::number(r.value(QLatin1String(c)).toBool());
        // The general rule of a vote that requires active membership alone gives "0", the
        // audience, an empty member id, then "1", "0", "0", "0".
        out << values;
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Replaces options and candidates as a whole, by a delete and one insert per table. The inserts
// send no ids, so the new rows do not keep the old ones, and ballots refer to choices by id; that
// is why updateVote() calls this only for changed choices. The parameters are references and must
// outlive the awaits, which holds as both callers await the task at once.
QCoro::Task<> VotingService::writeChoices(const _VotingContext &context, const VoteDraft &draft,
                                          const QString &voteId) const {
    const QList<VoteDraftOption> options = storedOptionsOf(draft);
    const auto dropOptions = m_client->from("vote_options")
                                 .delete_()
                                 .eq("association_id", context.associationId)
                                 .eq("vote_id", voteId);
    co_await dropOptions.execute();
    if (!options.isEmpty()) {
        QJsonArray rows;
        // The index within the stored options becomes order_index, counted from 0 without gaps,
        // since blank options are already gone.
        for (int i = 0; i < options.size(); ++i)
            rows.append(QJsonObject{{"association_id", context.associationId},
                                    {"vote_id", voteId},
                                    {"label", options[i].label},
                                    {"description", options[i].description},
                                    {"order_index", i}});
        const auto insert = m_client->from("vote_options").insert(rows);
        co_await insert.execute();
    }
    const auto dropCandidates = m_client->from("vote_candidates")
                                    .delete_()
                                    .eq("association_id", context.associationId)
                                    .eq("vote_id", voteId);
    co_await dropCandidates.execute();
    if (!draft.candidates.isEmpty()) {
        QJsonArray rows;
        for (int i = 0; i < draft.candidates.size(); ++i) {
            const VoteDraftCandidate &c = draft.candidates[i];
            rows.append(
                QJsonObject{{"association_id", context.associationId},
                            {"vote_id", voteId},
                            {"name", c.name},
                            {"position_title", c.positionTitle},
                            {"short_bio", c.shortBio},
                            {"statement", c.statement},
                            {"avatar_url", c.avatarUrl.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                 : QJsonValue(c.avatarUrl)},
                            {"order_index", i},
                            {"is_approved", true}});
        }
        const auto insert = m_client->from("vote_candidates").insert(rows);
        co_await insert.execute();
    }
}

// Writes a general rule without a member, then one rule per picked member: two picks give three
// rows with sort_order 0, 1 and 2. Each row repeats the audience and the four requirements, so a
// change of any of these changes all rows.
QCoro::Task<> VotingService::replaceEligibilityRules(const _VotingContext &context,
                                                     const VoteDraft &draft,
                                                     const QString &voteId) const {
    QJsonArray rows;
    auto rule = [&](const QJsonValue &member, int order) {
        return QJsonObject{{"association_id", context.associationId},
                           {"vote_id", voteId},
                           {"audience", voteName(draft.audience)},
                           {"requires_active_membership", draft.requiresActiveMembership},
                           {"requires_attendance", draft.requiresAttendance},
                           {"requires_dues_compliance", draft.requiresDuesCompliance},
                           {"requires_branch_eligibility", draft.requiresBranchEligibility},
                           {"selected_member_id", member},
                           {"sort_order", order}};
    };
    // Written for each audience, so a vote without picks has a rule row as well.
    rows.append(rule(QJsonValue::Null, 0));
    for (int i = 0; i < draft.selectedMemberIds.size(); ++i)
        rows.append(rule(draft.selectedMemberIds[i], i + 1));
    // Once voting has opened the backend keeps the rules as they are: rules equal to the stored
    // ones are left alone, so that an edit of anything else still goes through.
    const QStringList ids{voteId};
    auto fetchRowsTask =
        _fetchRows(QStringLiteral("vote_eligibility_rules"), context.associationId, ids);
    const QList<QJsonObject> stored = co_await fetchRowsTask;
    // ruleRows() sorts both sides, so the order of reading does not matter. sort_order is part of
    // the compared text, though, so the same members picked in another order count as a change.
    // For a new vote nothing is stored yet, the sides differ and the rules are inserted.
    if (ruleRows(stored) == ruleRows(rows))
        co_return;
    const auto drop = m_client->from("vote_eligibility_rules")
                          .delete_()
                          .eq("association_id", context.associationId)
                          .eq("vote_id", voteId);
    co_await drop.execute();
    const auto insert = m_client->from("vote_eligibility_rules").insert(rows);
    co_await insert.execute();
}

// The vote row comes first because choices and rules need its id; the audit entry and the notices
// follow once these are written. clearDraft() runs after them, so an exception on the way leaves
// the saved draft in place. The vote is read back at the end, which gives the caller the stored
// ids and the effective status.
QCoro::Task<VoteRecord> VotingService::createVote(VoteDraft draft, MeetingsRole role) const {
    const auto context = co_await _getContext();
    if (!context)
        throw std::runtime_error("Unable to determine the current association.");
    _validateEligibilityDraft(draft);
    QJsonObject payload = votePayload(*context, draft);
    VoteStatus status = VoteStatus::draft;
    if (draft.publishImmediately) {
        const QDateTime start =
            zones::_scheduledInstantFromWallClock(draft.startAt, draft.timezone);
        // A start later than now makes the vote scheduled, any other start active. At 12:00 a
        // start of 12:01 is scheduled, while 12:00 exactly is active. Both get a published_at; a
        // draft is stored without one.
        status = start > platform::clock().now() ? VoteStatus::scheduled : VoteStatus::active;
        payload.insert("published_at", nowTimestampText());
    }
    payload.insert("status", voteName(status));
    const auto insert = m_client->from("votes").insert(payload).select("id");
    const QJsonObject created = co_await insert.single();
    const QString voteId = created.value("id").toString();
    co_await writeChoices(*context, draft, voteId);
    co_await replaceEligibilityRules(*context, draft, voteId);
    auto recordAuditTask =
        _recordAudit(QStringLiteral("created"), context->userName, context->userId,
                     context->associationId, context->userName + " created " + draft.title + ".",
                     draft.title, QStringLiteral("success"), voteId);
    co_await recordAuditTask;
    auto notifyEligibleUsersForLifecycleTask =
        _notifyEligibleUsersForLifecycle(*context, status, draft.title.trimmed(), voteId);
    co_await notifyEligibleUsersForLifecycleTask;
    clearDraft();
    co_return co_await fetchVoteDetails(voteId, role);
}

// Rewrites a vote from a draft and leaves its status alone. Audience and choices are checked
// before the first write; then come the vote row, the choices if they differ, and the rules.
QCoro::Task<VoteRecord> VotingService::updateVote(VoteDraft draft, MeetingsRole role,
                                                  QString voteId) const {
    const auto context = co_await _getContext();
    if (!context)
        throw std::runtime_error("Unable to determine the current association.");
    _validateEligibilityDraft(draft);

    // Choices equal to the stored ones keep their rows and ids; a change once ballots exist is
    // refused before anything is written.
    const QStringList ids{voteId};
    auto fetchRowsTask = _fetchRows(QStringLiteral("vote_options"), context->associationId, ids);
    const QList<QJsonObject> storedOptions = co_await fetchRowsTask;
    auto fetchRowsTask2 =
        _fetchRows(QStringLiteral("vote_candidates"), context->associationId, ids);
    const QList<QJsonObject> storedCandidates = co_await fetchRowsTask2;
    // Compares what would be stored with what is stored, in order: swapping two options counts as
    // a change although the labels are the same.
    const bool sameChoices =
        storedRows(storedOptions, {"label", "description"}) == optionRows(storedOptionsOf(draft)) &&
        storedRows(storedCandidates, {"name", "position_title", "short_bio", "statement",
                                      "avatar_url"}) == candidateRows(draft.candidates);
    if (!sameChoices) {
        // One row is enough to know that a ballot exists, hence the limit. The question is asked
        // only for changed choices, so an edit of the title or the dates goes through after voting
        // has begun as far as this check is concerned.
        const auto ballotQuery = m_client->from("vote_responses")
                                     .select("vote_id")
                                     .eq("association_id", context->associationId)
                                     .eq("vote_id", voteId)
                                     .limit(1);
        const QJsonArray ballots = co_await ballotQuery.rows();
        if (!ballots.isEmpty())
            throw std::runtime_error(
                "Options and candidates cannot change once votes have been cast.");
    }

    const auto update = m_client->from("votes")
                            .update(votePayload(*context, draft))
                            .eq("id", voteId)
                            .eq("association_id", context->associationId)
                            .select("id");
    const QJsonArray updated = co_await update.rows();
    // The select makes the update return the rows it wrote. None means that no vote matched both
    // id and association, and stopping here keeps choices and rules from being written for it.
    if (updated.isEmpty())
        throw std::runtime_error("Vote not found.");
    if (!sameChoices)
        co_await writeChoices(*context, draft, voteId);
    co_await replaceEligibilityRules(*context, draft, voteId);
    // The backend records the change in the vote's trail and the activity log itself.
    co_return co_await fetchVoteDetails(voteId, role);
}

// A failure of the backend call is logged and not thrown, so the status change that asked for it
// still gets its audit entry and notices. `associationId` plays no part.
QCoro::Task<> VotingService::_syncVoteResults(QString voteId, QString associationId) const {
    Q_UNUSED(associationId);
    try {
        const auto call = m_client->rpc("sync_vote_results", {{"p_vote_id", voteId}});
        co_await call.execute();
    } catch (const std::exception &e) {
        printFailure("Error syncing vote results: ", e);
    }
}

// Writes the entry to the vote's own trail, then repeats it in the activity log under the mapped
// action and icon. If the first insert fails, the failure is logged, the activity entry is left
// out too, and the caller's operation carries on.
QCoro::Task<> VotingService::_recordAudit(QString action, QString actorName, QString actorUserId,
                                          QString associationId, QString description, QString title,
                                          QString severity, QString voteId,
                                          bool anonymousBallot) const {
    try {
        const auto insert = m_client->from("vote_audit_logs")
                                .insert(QJsonObject{{"association_id", associationId},
                                                    {"vote_id", voteId},
                                                    {"actor_user_id", actorUserId},
                                                    {"actor_name", actorName},
                                                    {"action", action},
                                                    {"description", description},
                                                    {"severity", severity}});
        co_await insert.execute();
    } catch (const std::exception &e) {
        printFailure("Error recording vote audit: ", e);
        co_return;
    }
    // Ballots of an anonymous vote stop here, so the activity log gets no entry naming the voter.
    if (anonymousBallot)
        co_return;
    ActivityLogOptions options;
    options.entityName = title;
    // The mapped action is coarser than the audit action, so the original goes along: a
    // "rerun_scheduled" that is logged as "schedule" can still be told from a first scheduling.
    options.metadata = QJsonObject{{"vote_id", voteId}, {"vote_audit_action", action}};
    options.severity = severity;
    auto logActivityTask = m_activity->logActivity(
        _activityActionFromVoteAudit(action), associationId, description, voteId,
        QStringLiteral("election"), _activityIconFromVoteAudit(action), actorUserId, actorName,
        options);
    co_await logActivityTask;
}

// Sends one notification per recipient, one after another, each pointing to the vote's page. If
// the recipients cannot be read, that is logged and nobody is notified, while the change of the
// vote itself stands.
QCoro::Task<> VotingService::_notifyEligibleUsersForLifecycle(_VotingContext context,
                                                              VoteStatus status, QString title,
                                                              QString voteId) const {
    // This list and the next are indexed by the number of the status, so both must follow the
    // order of VoteStatus and grow with it. Index 2 gives "vote_live" and " is now open for
    // voting."; value() returns an empty text for an index past the end.
    static const QStringList types{"vote_created", "vote_published", "vote_live",
                                   "vote_closed",  "vote_archived",  "vote_cancelled"};
    static const QStringList endings{
        " has been created as a draft.", " has been scheduled for voting.",
        " is now open for voting.",      " has closed and results are ready.",
        " has been archived.",           " has been cancelled."};
    // The server decides who is eligible (audience and hand-picked members), as the ballot does:
    // a stored vote row carries neither, so a copy of the rule here would notify everybody.
    QStringList recipients;
    try {
        const auto call = m_client->rpc("vote_notice_recipients", {{"p_vote_id", voteId}});
        const QJsonArray rows = co_await call.rows();
        for (const QJsonValue &row : rows) {
            // One output column: served as bare values, or as rows naming it.
            const QString id =
                row.isString() ? row.toString() : row.toObject().value("user_id").toString();
            // Leaves out the user who made the change, who knows of it already, and an id that the
            // backend lists twice.
            if (!id.isEmpty() && id != context.userId && !recipients.contains(id))
                recipients << id;
        }
    } catch (const std::exception &e) {
        printFailure("Error creating notification: ", e);
        co_return;
    }
    for (const QString &userId : recipients) {
        const QJsonObject data{{"vote_id", voteId}};
        auto createNotificationTask = m_notifications->createNotification(
            QStringLiteral("vote_details"), context.associationId, data,
            title + endings.value(int(status)), title, types.value(int(status)), userId,
            QStringLiteral("/voting/") + voteId);
        co_await createNotificationTask;
    }
}

namespace {

// The refusals of the backend's ballot rules, passed on as the service's own.
const QStringList kBallotRefusals{"Vote not found.",
                                  "Voting is not currently open.",
                                  "You are not eligible to vote on this item.",
                                  "Your vote has already been submitted.",
                                  "Please select at least one option.",
                                  "Please select at least one candidate.",
                                  "This selection is not valid for this ballot."};

// Whether the stored vote takes ballots at `now`, by its status and window.
bool ballotWindowOpen(const QJsonObject &row, const QDateTime &now) {
    // A scratch record: applyStoredWindow() reads just status, start_at, end_at and timezone from
    // the row, so submitVote() has to keep these four in its select. Going through that helper
    // keeps the answer here in line with the status the pages show.
    VoteRecord v;
    applyStoredWindow(v, row, now);
    return v.isOpenForVoting(now);
}

} // namespace

// Success returns nothing and a refusal is an exception. The audit entry is made after the backend
// has confirmed the write, so a refused ballot leaves none.
QCoro::Task<> VotingService::submitVote(QString voteId, QStringList selectedOptionIds,
                                        QStringList selectedCandidateIds,
                                        QStringList ranking) const {
    // The ballot is one write: the backend's rules take it as new or as the change of the
    // voter's ballot, and refuse, in this order, a closed window, a voter not eligible, a
    // change the vote does not allow and a selection it does not take. The vote's row, read
    // beside the voter's context, answers the first of them without that request.
    const auto voteQuery =
        m_client->from("votes")
            .select("id, association_id, title, status, start_at, end_at, timezone, is_anonymous")
            .eq("id", voteId)
            .limit(1);
    auto voteRead = voteQuery.maybeSingle();
    const auto context = co_await _getContext();
    const std::optional<QJsonObject> vote = co_await voteRead;
    if (!context)
        throw std::runtime_error("Unable to determine user context.");
    // The vote was read by id alone, because that read starts before the association is known, so
    // the association is compared here. A vote of another association gets the same answer as a
    // missing one.
    if (!vote || vote->value("association_id").toString() != context->associationId)
        throw std::runtime_error("Vote not found.");
    if (!ballotWindowOpen(*vote, platform::clock().now()))
        throw std::runtime_error("Voting is not currently open.");

    const QString now = nowTimestampText();
    // The voter comes from the context and not from an argument. All three stamps share one `now`,
    // which the test for a changed ballot further down depends on.
    const QJsonObject row{
        {"association_id", context->associationId},
        {"vote_id", voteId},
        {"voter_user_id", context->userId},
        {"selected_option_ids", QJsonArray::fromStringList(selectedOptionIds)},
        {"selected_candidate_ids", QJsonArray::fromStringList(selectedCandidateIds)},
        {"ranking", QJsonArray::fromStringList(ranking)},
        {"responded_at", now},
        {"updated_at", now},
        {"created_at", now}};
    QJsonArray written;
    try {
        const auto insert =
            m_client->from("vote_responses").insert(row).select("created_at, updated_at");
        written = co_await insert.rows();
    } catch (const core::PostgrestException &e) {
        // Compares whole messages, so a refusal reworded in the backend has to be reworded in the
        // list too. A known one is thrown as a runtime_error like the checks above, and callers
        // can treat both alike; `throw;` passes any other database error on with its own type.
        if (kBallotRefusals.contains(e.message()))
            throw std::runtime_error(e.message().toStdString());
        throw;
    }
    if (written.isEmpty())
        throw std::runtime_error("Your vote could not be saved. Please try again.");
    // A first ballot is stamped once; a changed one keeps its first stamp.
    const QJsonObject stored = written.first().toObject();
    // A ballot first sent at 10:00 has 10:00 in both columns and is logged as "voted". Changed at
    // 10:05, it has 10:00 and 10:05 and is logged as "updated_vote".
    const bool updated = stored.value("created_at") != stored.value("updated_at");
    const QString title = readText(vote->value("title"), QStringLiteral("Untitled vote"));
    auto recordAuditTask = _recordAudit(
        updated ? QStringLiteral("updated_vote") : QStringLiteral("voted"), context->userName,
        context->userId, context->associationId,
        context->userName + (updated ? " updated a submitted vote." : " submitted a vote."), title,
        QStringLiteral("success"), voteId, vote->value("is_anonymous") == QJsonValue(true));
    co_await recordAuditTask;
}

// The row is read first, so a missing vote is refused before the write, and its title serves the
// audit entry and the notices. Results are synced before anyone is told, so the notice of a closed
// vote does not go out ahead of that step.
QCoro::Task<> VotingService::updateVoteStatus(QString voteId, VoteStatus status) const {
    const auto context = co_await _getContext();
    if (!context)
        throw std::runtime_error("Unable to determine the current association.");
    auto voteRowTask = _voteRow(*context, voteId, QStringLiteral("*"));
    const QJsonObject row = co_await voteRowTask;
    const QString now = nowTimestampText();
    const bool published = status == VoteStatus::scheduled || status == VoteStatus::active;
    const bool ended = status == VoteStatus::closed || status == VoteStatus::archived ||
                       status == VoteStatus::cancelled;
    const auto update =
        m_client->from("votes")
            .update({{"status", voteName(status)},
                     {"published_at", published ? QJsonValue(now) : QJsonValue(QJsonValue::Null)},
                     {"closed_at", ended ? QJsonValue(now) : QJsonValue(QJsonValue::Null)},
                     {"updated_at", now}})
            .eq("association_id", context->associationId)
            .eq("id", voteId)
            .select("id");
    const QJsonArray written = co_await update.rows();
    // An update that matches no row is not an error to the backend, so the empty answer is made
    // into one. Without this the audit entry and the notices would announce a change that never
    // took place.
    if (written.isEmpty())
        throw std::runtime_error("Vote not found.");
    if (status == VoteStatus::closed || status == VoteStatus::archived)
        co_await _syncVoteResults(voteId, context->associationId);
    const QString title = readText(row.value("title"), QStringLiteral("Vote"));
    auto recordAuditTask = _recordAudit(
        voteName(status), context->userName, context->userId, context->associationId,
        context->userName + " marked " + title + " as " + voteLabel(status).toLower() + ".", title,
        status == VoteStatus::cancelled ? QStringLiteral("warning") : QStringLiteral("info"),
        voteId);
    co_await recordAuditTask;
    co_await _notifyEligibleUsersForLifecycle(*context, status, title, voteId);
}

// The copy is a draft with a fresh window, from 48 to 96 hours after `now`: made on the 1st at
// 09:00, it runs from the 3rd to the 5th at 09:00, as long as the zone's offset does not change in
// between. Choices, audience and settings come from the original.
VoteDraft duplicateDraftOf(const VoteRecord &vote, const QDateTime &now) {
    VoteDraft d = draftFromVoteRecord(vote);
    d.title = vote.title + " Copy";
    d.publishImmediately = false;
    d.startAt = zones::wallClockInZone(now.addSecs(48 * 3600), vote.timezone);
    d.endAt = zones::wallClockInZone(now.addSecs(96 * 3600), vote.timezone);
    return d;
}

// A draft carries no ballots, so the copy starts without any. createVote() gives it an id, choices
// and rules of its own.
QCoro::Task<VoteRecord> VotingService::duplicateVote(MeetingsRole role, QString voteId) const {
    const VoteRecord vote = co_await fetchVoteDetails(voteId, role);
    auto createVoteTask = createVote(duplicateDraftOf(vote, platform::clock().now()), role);
    co_return co_await createVoteTask;
}

// Checks what can be checked here and leaves the rerun itself to one backend call. An end equal to
// the start is refused as well.
QCoro::Task<> VotingService::rerunVote(QString voteId, QDateTime startAt, QDateTime endAt) const {
    const auto context = co_await _getContext();
    if (!context)
        throw std::runtime_error("Unable to determine the current association.");
    if (!(endAt > startAt))
        throw std::runtime_error("End time must be after the start time.");
    auto voteRowTask = _voteRow(*context, voteId, QStringLiteral("id"));
    // Awaited for its exception alone: it confirms that the vote belongs to the caller's
    // association before the rerun is asked for.
    co_await voteRowTask;
    // Both moments go out in UTC with milliseconds: 10:00 at one hour ahead of UTC is sent as
    // 09:00:00.000Z on the same day.
    const auto call =
        m_client->rpc("rerun_vote", {{"p_vote_id", voteId},
                                     {"p_start_at", startAt.toUTC().toString(Qt::ISODateWithMs)},
                                     {"p_end_at", endAt.toUTC().toString(Qt::ISODateWithMs)}});
    const QJsonArray rows = co_await call.rows();
    if (rows.isEmpty())
        throw std::runtime_error("Vote not found.");
    const QJsonObject written = rows.first().toObject();
    const QString title = readText(written.value("title"), QStringLiteral("Vote"));
    auto recordAuditTask = _recordAudit(QStringLiteral("rerun_scheduled"), context->userName,
                                        context->userId, context->associationId,
                                        context->userName + " scheduled a rerun for " + title + ".",
                                        title, QStringLiteral("info"), voteId);
    co_await recordAuditTask;
    // Uses the status that the backend returned with the row, so the notice speaks of what was
    // stored and not of a guess from the dates.
    auto notifyEligibleUsersForLifecycleTask = _notifyEligibleUsersForLifecycle(
        *context, readVoteValue<VoteStatus>(written.value("status")), title, voteId);
    co_await notifyEligibleUsersForLifecycleTask;
}

namespace {

// Inner quotes are doubled and the whole is wrapped in quotes, so commas and line breaks stay
// inside one field: Plan "B" becomes "Plan ""B""". The parameter is a copy because replace()
// changes it in place.
QString quoted(QString text) {
    return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

} // namespace

// Two tables in one text, parted by a blank line: the vote, then its choices. Turnout is the
// number of ballots and not a percentage, so 25 ballots among 40 eligible voters end the row with
// 40,25. An election lists its candidates, any other vote its options.
QString resultsCsvText(const VoteRecord &vote) {
    QString csv = QStringLiteral("title,type,status,eligible_voters,turnout\n");
    csv += quoted(vote.title) + ',' + quoted(voteLabel(vote.type)) + ',' +
           quoted(voteLabel(vote.status)) + ',' + QString::number(vote.eligibleCount) + ',' +
           QString::number(vote.responses.size()) + "\n\n";
    if (vote.isElection()) {
        csv += QStringLiteral("candidate,votes\n");
        for (const VoteCandidateRecord &c : vote.candidates)
            csv += quoted(c.name) + ',' + QString::number(c.voteCount) + '\n';
    } else {
        csv += QStringLiteral("option,votes\n");
        for (const VoteOptionRecord &o : vote.options)
            csv += quoted(o.label) + ',' + QString::number(o.voteCount) + '\n';
    }
    return csv;
}

// The meeting line depends on the linked id and not on the title: a link without a title leaves
// "Meeting: " with nothing after it.
QString shareSummaryText(const VoteRecord &vote) {
    QStringList lines{vote.title, voteLabel(vote.type), "Status: " + voteLabel(vote.status),
                      "Starts: " + plainDateTimeText(vote.startAt),
                      "Ends: " + plainDateTimeText(vote.endAt)};
    if (vote.linkedMeetingId)
        lines << "Meeting: " + vote.linkedMeetingTitle.value_or(QString());
    return lines.join(QLatin1Char('\n'));
}

// The fixed role does not change the figures, as _hydrateVotes() ignores it. A vote that cannot be
// read ends in the exception of fetchVoteDetails(), not in an empty table.
QCoro::Task<QString> VotingService::exportResultsCsv(QString voteId) const {
    co_return resultsCsvText(co_await fetchVoteDetails(voteId, MeetingsRole::assocAdmin));
}

QCoro::Task<QString> VotingService::buildShareSummary(QString voteId) const {
    co_return shareSummaryText(co_await fetchVoteDetails(voteId, MeetingsRole::member));
}

// There is one slot, so a new draft overwrites the last one. The owner's id is kept beside it, and
// loading and clearing compare it with the current user. A draft saved while nobody is signed in
// has an empty owner.
void VotingService::saveDraft(const VoteDraft &draft) const {
    const auto user = m_client->auth().currentUser();
    platform::preferences().setValue(draftKey, QString::fromUtf8(draft.toJsonText()));
    platform::preferences().setValue(draftOwnerKey, user ? user->id : QString());
}

QCoro::Task<std::optional<VoteDraft>> VotingService::loadDraft() const {
    const QString text = platform::preferences().stringValue(draftKey);
    if (text.isEmpty())
        co_return std::nullopt;
    const auto user = m_client->auth().currentUser();
    // A draft of another user counts as no draft and stays where it is.
    if (!user || platform::preferences().stringValue(draftOwnerKey) != user->id)
        co_return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Damaged text is an error the caller hears about, whereas valid JSON that is not an object,
    // such as a list, counts as no draft.
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("The saved voting draft is not valid JSON.");
    if (!doc.isObject())
        co_return std::nullopt;
    co_return VoteDraft::fromJson(doc.object());
}

// Removes the draft for its owner alone, so a vote created by one user does not wipe what another
// user left in the same preferences.
void VotingService::clearDraft() const {
    const auto user = m_client->auth().currentUser();
    if (!user || platform::preferences().stringValue(draftOwnerKey) != user->id)
        return;
    platform::preferences().remove(draftKey);
    platform::preferences().remove(draftOwnerKey);
}

} // namespace kelmar::voting
