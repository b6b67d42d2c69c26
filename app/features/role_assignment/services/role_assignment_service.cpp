/*
 * Resolves who is signed in and for which association, gathers that association's raw rows over
 * several overlapping reads, and leaves the judging to the scoring functions. The dashboard and
 * the single-member lookup share one load, so a member's record comes out of the same pass in
 * both. Reads are started as tasks first and awaited afterwards, and a failure is held until the
 * tasks already running have finished. The state that changes between calls is m_handedRow: the
 * role lookup leaves the user's row there and the next context read takes it. Assigning a role
 * checks everything before its first write, then stores the role, then the history row.
 */
#include "features/role_assignment/services/role_assignment_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/postgrest_query.h"
#include "core/platform/clock.h"
#include "core/services/own_user_row.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"
#include "features/financial_reports/services/financial_reports_service.h"
#include "features/role_assignment/services/leadership_scoring.h"

#include <QDebug>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace kelmar::role_assignment {

namespace {

// The signed-in user's columns the workspace needs: its role, name and association.
constexpr auto kContextColumns =
    "id, association_id, first_name, last_name, avatar_url, role_slug, "
    "associations(name, timezone)";
// How long the row the role was read from serves the next context read.
constexpr int kHandedRowLifeMs = 2000;

using financial_reports::DuesComplianceReport;
using financial_reports::FinancialReportDateRange;
using financial_reports::FinancialReportFilters;

// A missing key, a null and a value that is not a string all come back as an empty string, so
// callers have a single case to test with isEmpty(). A numeric id would read as empty too.
QString text(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Trimming removes the joining space when one half is missing: an empty first name and "Ada" give
// " Ada", then "Ada". With both halves missing only the space is left, which trims to nothing and
// selects the placeholder.
QString fullNameOf(const QJsonObject &row) {
    const QString name =
        (text(row, "first_name") + QLatin1Char(' ') + text(row, "last_name")).trimmed();
    return name.isEmpty() ? QStringLiteral("Unnamed member") : name;
}

// An element that is not an object becomes an empty object instead of being skipped, so the result
// has as many entries as the input.
QList<QJsonObject> objects(const QJsonArray &rows) {
    QList<QJsonObject> out;
    out.reserve(rows.size());
    for (const QJsonValue &v : rows)
        out << v.toObject();
    return out;
}

// The reports object lives in this coroutine's frame, so it outlasts the task awaited on it. The
// filters come by value for the same reason: the caller's list may be gone by the time the
// coroutine resumes.
QCoro::Task<QList<DuesComplianceReport>> reportsDues(core::BackendClient *client,
                                                     QList<FinancialReportFilters> filters) {
    const financial_reports::FinancialReportsService reports(client);
    auto getDuesComplianceFiguresTask = reports.getDuesComplianceFigures(std::move(filters));
    co_return co_await getDuesComplianceFiguresTask;
}

// This month's figures over all time's; a failing report (or a loader throwing before its report
// starts) leaves every member without a row.
struct DuesRows {
    QList<financial_reports::DuesComplianceMemberReport> rows;
    // Filled by the merge through its out parameter, so it has to travel together with the rows it
    // describes.
    QSet<QString> thisMonth;
};

// The loader is taken by value so that a callable with captures stays alive in this frame while
// its task is suspended. Since both the call and the await sit inside the try, callers can await
// this task without guarding against an exception.
QCoro::Task<DuesRows> loadDues(RoleAssignmentService::DuesReportLoader loader) {
    try {
        const FinancialReportFilters current;
        const FinancialReportFilters allTime{FinancialReportDateRange::allTime()};
        // The order here decides the indices below: reports[0] is the current range and reports[1]
        // is all time. The merge takes all time first, so the two appear there in reverse.
        QList<FinancialReportFilters> ranges{current, allTime};
        auto loaderTask = loader(std::move(ranges));
        const QList<DuesComplianceReport> reports = co_await loaderTask;
        // Reports are matched to ranges by position alone, so with any other count there is no
        // telling which range a report belongs to, and none is used.
        if (reports.size() == 2) {
            DuesRows out;
            out.rows = scoring::mergeDuesComplianceRows(reports[1].members, reports[0].members,
                                                        &out.thisMonth);
            co_return out;
        }
        qWarning() << "RoleAssignmentService.fetchDashboard dues compliance fallback:"
                   << reports.size() << "reports for 2 ranges";
    } catch (...) {
        service_support::printFailure(
            QStringLiteral("RoleAssignmentService.fetchDashboard dues compliance fallback: "),
            std::current_exception());
    }
    co_return DuesRows{};
}

// The rows of a read that may fail without failing the load: none then.
QCoro::Task<QJsonArray> rowsOrNone(QCoro::Task<QJsonArray> read) {
    // After a failure the load goes on with an empty list, which the scoring cannot tell from an
    // association that has no such rows.
    try {
        co_return co_await std::move(read);
    } catch (...) {
        co_return QJsonArray{};
    }
}

// A missing or unreadable stamp becomes the present moment, so such an entry appears as if it had
// just happened.
QDateTime changedAtOf(const QJsonObject &row, const char *key) {
    return parseTimestamp(text(row, key)).value_or(platform::clock().now());
}

// An empty slug, which is also what text() gives for null, counts as an ordinary member. A history
// row without an old role therefore reads as a move from member.
LeadershipRole roleOr(const QString &stored) {
    return leadershipRoleFromSlug(stored.isEmpty() ? QStringLiteral("member") : stored);
}

} // namespace

RoleAssignmentService::RoleAssignmentService(core::BackendClient *client,
                                             DuesReportLoader duesLoader)
    : m_client(client)
    , m_duesLoader(std::move(duesLoader)) {
    // A loader passed in is kept as it is. The default one is a plain lambda that returns the task
    // of reportsDues, which receives its own copy of the pointer, so the running task does not
    // depend on the lambda's captures. It holds the pointer as given to the constructor, not the
    // resolved client.
    if (!m_duesLoader) {
        m_duesLoader = [client](QList<FinancialReportFilters> filters) {
            return reportsDues(client, std::move(filters));
        };
    }
}

core::BackendClient &RoleAssignmentService::client() const {
    return service_support::resolveClient(m_client);
}

QList<LeadershipMemberRecord>
RoleAssignmentService::applyFilters(const QList<LeadershipMemberRecord> &members,
                                    const LeadershipFilters &filters, LeadershipRole targetRole) {
    return scoring::applyFilters(members, filters, targetRole);
}

// Gives nothing when nobody is signed in, when the user has no row or no association, or when an
// administrator is required and the user is not one. Callers cannot tell these cases apart and
// treat each as having no access.
QCoro::Task<std::optional<RoleAssignmentService::RoleContext>>
RoleAssignmentService::_getContext(bool requireAdmin) const {
    core::BackendClient &backend = client();
    const std::optional<QString> uid = service_support::signedInUserId(&backend);
    if (!uid)
        co_return std::nullopt;
    // the association's name and zone come embedded: one round trip, none right after the
    // viewer's role was read (a check for the administrator always reads afresh)
    std::optional<HandedRow> handed = std::exchange(m_handedRow, std::nullopt);
    std::optional<QJsonObject> row;
    // The handed row was already moved out of the member, so it serves one context read at most,
    // even if it is rejected here. A read 1500 ms after the role lookup can use it; one after 2000
    // ms, or under another user id, goes to the backend.
    if (!requireAdmin && handed && handed->userId == *uid && !handed->until.hasExpired()) {
        row = std::move(handed->row);
    } else {
        auto userRead = core::readOwnUserRow(backend, *uid, QLatin1String(kContextColumns));
        row = co_await userRead;
    }
    // The association id is the filter of the queries that follow, so a user without one stops
    // here.
    if (!row || text(*row, "association_id").isEmpty())
        co_return std::nullopt;
    RoleContext context;
    context.userId = *uid;
    context.fullName = fullNameOf(*row);
    const QString avatar = text(*row, "avatar_url");
    if (!avatar.isEmpty())
        context.avatarUrl = avatar;
    context.associationId = text(*row, "association_id");
    // A row without a role slug becomes a member here, so the administrator check below refuses
    // it.
    context.role = roleOr(text(*row, "role_slug"));
    if (requireAdmin && context.role != LeadershipRole::assocAdmin)
        co_return std::nullopt;
    // If the embedded association is missing, toObject() gives an empty object: the context then
    // keeps its default association name and gets an empty timezone.
    const QJsonObject assoc = row->value(QLatin1String("associations")).toObject();
    if (!text(assoc, "name").isEmpty())
        context.associationName = text(assoc, "name");
    context.associationTimezone = text(assoc, "timezone");
    co_return context;
}

// Splits a long id list over several requests, since the ids are part of each query, and starts
// all of them before waiting. An empty list starts no request and gives no rows. Ids should be
// unique: one that fell into two chunks would bring its rows back twice.
QCoro::Task<QList<QJsonObject>> RoleAssignmentService::readIn(QString table, QString columns,
                                                              QString associationId, QString column,
                                                              QStringList ids) const {
    core::BackendClient &backend = client();
    std::vector<QCoro::Task<QJsonArray>> reads;
    // mid() returns whatever is left when fewer than inChunkSize ids remain, so the last chunk
    // needs no special case.
    for (qsizetype from = 0; from < ids.size(); from += inChunkSize) {
        const core::PostgrestQuery query = backend.from(table)
                                               .select(columns)
                                               .eq(QStringLiteral("association_id"), associationId)
                                               .in(column, ids.mid(from, inChunkSize));
        reads.push_back(query.rows());
    }
    auto awaitEveryReadTask = core::awaitEveryRead(std::move(reads));
    const QList<QJsonArray> found = co_await awaitEveryReadTask;
    QList<QJsonObject> out;
    for (const QJsonArray &rows : found)
        out << objects(rows);
    co_return out;
}

// Each chunk asks for the full activityLimit because the newest rows may all belong to one chunk's
// members. With a limit of 3, one chunk with rows from hours 9, 8 and 7 and another with 6, 5 and
// 4, the result is 9, 8, 7; a smaller share per chunk would lose rows.
QCoro::Task<QList<QJsonObject>> RoleAssignmentService::readActivity(QString associationId,
                                                                    QStringList memberIds) const {
    // newest first across the chunks, then the first rows overall
    core::BackendClient &backend = client();
    std::vector<QCoro::Task<QJsonArray>> reads;
    for (qsizetype from = 0; from < memberIds.size(); from += inChunkSize) {
        const core::PostgrestQuery q =
            backend.from(QStringLiteral("activity_logs"))
                .select(QStringLiteral("user_id, description, icon_type, created_at"))
                .eq(QStringLiteral("association_id"), associationId)
                .in(QStringLiteral("user_id"), memberIds.mid(from, inChunkSize))
                .order(QStringLiteral("created_at"), false)
                .limit(activityLimit);
        reads.push_back(q.rows());
    }
    auto awaitEveryReadTask = core::awaitEveryRead(std::move(reads));
    const QList<QJsonArray> found = co_await awaitEveryReadTask;
    QList<QJsonObject> activity;
    for (const QJsonArray &rows : found)
        activity << objects(rows);
    // A single chunk arrives already ordered and limited by the query, so merging is needed from
    // two chunks on.
    if (found.size() > 1) {
        std::stable_sort(activity.begin(), activity.end(),
                         [](const QJsonObject &a, const QJsonObject &b) {
                             const auto ta = parseTimestamp(text(a, "created_at"));
                             const auto tb = parseTimestamp(text(b, "created_at"));
                             // A row whose stamp cannot be parsed compares as an invalid date,
                             // which Qt orders before valid ones, so it goes to the end here and
                             // is the first to be cut. Equal stamps keep their chunk order.
                             return ta.value_or(QDateTime()) > tb.value_or(QDateTime());
                         });
        activity = activity.mid(0, activityLimit);
    }
    co_return activity;
}

// Without a context the result is a default-constructed dashboard, not an exception, so the caller
// cannot distinguish a signed-out user by catching.
QCoro::Task<LeadershipDashboardData> RoleAssignmentService::fetchDashboard() const {
    const std::optional<RoleContext> context = co_await _getContext();
    if (!context)
        co_return LeadershipDashboardData{};
    co_return co_await loadDashboard(*context);
}

// Works in three waves, each needing ids from the one before: reads by association, reads by
// member id, then RSVPs and attendance by meeting id. The context is taken by value so that it
// stays valid across the suspensions.
QCoro::Task<LeadershipDashboardData> RoleAssignmentService::loadDashboard(RoleContext ctx) const {
    core::BackendClient &backend = client();
    const QString assoc = ctx.associationId;
    const bool admin = ctx.role == LeadershipRole::assocAdmin;
    // What needs no member ids starts with the members' read: the votes, their eligibility rules,
    // a viewer's own ballots, the history and the dues figures. Every read started is awaited
    // before a failure is raised.
    const core::PostgrestQuery membersQuery =
        backend.from(QStringLiteral("users"))
            .select(QStringLiteral("id, first_name, last_name, email, avatar_url, role_slug, "
                                   "is_active, is_email_verified, created_at, last_seen"))
            .eq(QStringLiteral("association_id"), assoc)
            .order(QStringLiteral("created_at"), false);
    const core::PostgrestQuery votesQuery =
        backend.from(QStringLiteral("votes"))
            .select(QStringLiteral("id, status, audience, requires_active_membership"))
            .eq(QStringLiteral("association_id"), assoc);
    const core::PostgrestQuery rulesQuery =
        backend.from(QStringLiteral("vote_eligibility_rules"))
            .select(QStringLiteral("vote_id, selected_member_id"))
            .eq(QStringLiteral("association_id"), assoc);
    // everyone but the administrator counts only their own ballots, which they read whole
    const core::PostgrestQuery ownBallotsQuery =
        backend.from(QStringLiteral("vote_responses"))
            .select(QStringLiteral("voter_user_id, vote_id"))
            .eq(QStringLiteral("association_id"), assoc)
            .eq(QStringLiteral("voter_user_id"), ctx.userId);
    // The positions matter below: 0 is the members, 1 the votes and 2 the viewer's own ballots.
    // For an administrator the list has two entries, so index 2 may be touched only behind the
    // same check.
    std::vector<QCoro::Task<QJsonArray>> firstReads;
    firstReads.push_back(membersQuery.rows());
    firstReads.push_back(votesQuery.rows());
    if (!admin)
        firstReads.push_back(ownBallotsQuery.rows());
    // These three stay out of the joint wait because their failures are treated differently:
    // missing rules or dues are tolerated, while a failed history normally fails the load.
    auto rulesRead = rowsOrNone(rulesQuery.rows());
    auto historyRead = _fetchRoleHistory(assoc);
    auto duesRead = loadDues(m_duesLoader);
    // C++ does not allow co_await inside a catch handler, so the exception is stored and the
    // remaining tasks are awaited after the handler has ended.
    std::exception_ptr failure;
    QList<QJsonArray> first;
    try {
        auto awaitEveryReadTask = core::awaitEveryRead(std::move(firstReads));
        first = co_await awaitEveryReadTask;
    } catch (...) {
        failure = std::current_exception();
    }
    const QJsonArray rules = co_await rulesRead;
    // the history and the dues are awaited last, behind the reads by member ids
    LeadershipRawRows rows;
    if (failure) {
        // The failure of the first reads is the one to raise, so a second one from the history is
        // dropped here. The dues task needs no guard because loadDues catches its own exceptions.
        try {
            (void)co_await historyRead;
        } catch (...) {
        }
        (void)co_await duesRead;
        std::rethrow_exception(failure);
    }
    rows.members = objects(first[0]);
    rows.votes = objects(first[1]);
    rows.eligibilityRules = objects(rules);
    if (!admin)
        rows.ballots = objects(first[2]);
    // Without members there are no ids to query by, so the later waves are skipped. The history is
    // awaited but not used, and its failure does not fail the load in this branch.
    if (rows.members.isEmpty()) {
        try {
            (void)co_await historyRead;
        } catch (...) {
        }
        (void)co_await duesRead;
        LeadershipDashboardData empty = scoring::buildDashboard(ctx.associationName, {}, {});
        empty.associationTimezone = ctx.associationTimezone;
        co_return empty;
    }
    // A member row without a text id adds nothing to these reads, yet it stays in rows.members and
    // is passed on to the scoring.
    QStringList memberIds;
    for (const QJsonObject &m : std::as_const(rows.members))
        if (!text(m, "id").isEmpty())
            memberIds << text(m, "id");
    // By member ids, at once: participations, the administrator's ballots (who voted, anonymous
    // votes included, without what they chose) and the activity.
    auto participationsRead =
        readIn(QStringLiteral("meeting_participants"), QStringLiteral("id, user_id, meeting_id"),
               assoc, QStringLiteral("user_id"), memberIds);
    // Optional because the task exists for an administrator alone; everyone else already has their
    // ballots from the first wave.
    std::optional<QCoro::Task<QList<QJsonObject>>> ballotsRead;
    if (admin)
        ballotsRead.emplace(readIn(QStringLiteral("vote_voters"),
                                   QStringLiteral("voter_user_id, vote_id"), assoc,
                                   QStringLiteral("voter_user_id"), memberIds));
    auto activityRead = readActivity(assoc, memberIds);
    // Awaited ahead of the ballots and the activity because the meeting ids for the next wave come
    // from these rows. No earlier failure can be pending at this point, so the exception is stored
    // without a check.
    try {
        rows.participations = co_await participationsRead;
    } catch (...) {
        failure = std::current_exception();
    }
    // RSVPs and attendance by the few meetings of those participations (none when their read
    // failed), then kept only for the participations themselves: the same rows as a filter on
    // thousands of participant ids
    QSet<QString> participantIds;
    QStringList meetingIds;
    QSet<QString> seenMeetings;
    for (const QJsonObject &p : std::as_const(rows.participations)) {
        if (!text(p, "id").isEmpty())
            participantIds.insert(text(p, "id"));
        const QString meeting = text(p, "meeting_id");
        // The set answers whether a meeting was seen and the list keeps the ids for chunking.
        // Participations in meetings m1, m1 and m2 give m1 and m2; a repeated id could land in two
        // chunks and double its RSVPs.
        if (!meeting.isEmpty() && !seenMeetings.contains(meeting)) {
            seenMeetings.insert(meeting);
            meetingIds << meeting;
        }
    }
    // A meeting's rows cover everyone invited to it, so those of people outside the participations
    // read above are dropped. If p1 and p2 were read and the meeting returns p1, p2 and p9, then
    // p9 goes. The list is taken by value so its rows can be moved out.
    const auto ownParticipants = [&participantIds](QList<QJsonObject> found) {
        QList<QJsonObject> kept;
        kept.reserve(found.size());
        for (QJsonObject &r : found)
            if (participantIds.contains(text(r, "participant_id")))
                kept << std::move(r);
        return kept;
    };
    // With no meetings, both of these reads finish empty without a request.
    auto rsvpRead = readIn(QStringLiteral("meeting_rsvp"), QStringLiteral("participant_id, status"),
                           assoc, QStringLiteral("meeting_id"), meetingIds);
    auto attendanceRead =
        readIn(QStringLiteral("meeting_attendance"), QStringLiteral("participant_id, status"),
               assoc, QStringLiteral("meeting_id"), meetingIds);
    try {
        // For a viewer who is not an administrator nothing is awaited, and rows.ballots keeps the
        // rows set from the first wave.
        if (ballotsRead)
            rows.ballots = co_await *ballotsRead;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    try {
        rows.activity = co_await activityRead;
    } catch (...) {
        // The first stored failure wins here and in the blocks below, so the exception raised at
        // the end is the earliest one in await order.
        if (!failure)
            failure = std::current_exception();
    }
    try {
        QList<QJsonObject> found = co_await rsvpRead;
        rows.rsvps = ownParticipants(std::move(found));
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    try {
        QList<QJsonObject> found = co_await attendanceRead;
        rows.attendance = ownParticipants(std::move(found));
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    QList<LeadershipHistoryEntry> history;
    try {
        history = co_await historyRead;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // Needs no try block: a failed dues report arrives as empty rows, and the members are then
    // scored without dues data.
    DuesRows dues = co_await duesRead;
    rows.dues = std::move(dues.rows);
    rows.duesThisMonth = std::move(dues.thisMonth);
    // Past this line the participations, ballots, activity, RSVPs, attendance and history have all
    // been read, so gaps left by a failed read are not scored as if the member had done nothing.
    if (failure)
        std::rethrow_exception(failure);
    // One clock reading serves all members, so their last-seen times are measured against the same
    // instant.
    QList<LeadershipMemberRecord> members =
        scoring::buildMemberRecords(rows, platform::clock().now());
    LeadershipDashboardData data =
        scoring::buildDashboard(ctx.associationName, std::move(members), std::move(history));
    data.associationTimezone = ctx.associationTimezone;
    co_return data;
}

// Runs the whole dashboard load and picks one record from it. Anyone but the administrator may ask
// for themselves alone, and this is checked before the load starts. A refusal and an unknown id
// both give nothing.
QCoro::Task<std::optional<LeadershipMemberRecord>>
RoleAssignmentService::fetchMember(QString memberId) const {
    const std::optional<RoleContext> context = co_await _getContext();
    if (!context)
        co_return std::nullopt;
    if (context->role != LeadershipRole::assocAdmin && memberId != context->userId)
        co_return std::nullopt;
    const LeadershipDashboardData data = co_await loadDashboard(*context);
    for (const LeadershipMemberRecord &m : data.members)
        if (m.id == memberId)
            co_return m;
    co_return std::nullopt;
}

QCoro::Task<QList<LeadershipHistoryEntry>>
RoleAssignmentService::fetchRoleHistoryForMember(QString memberId) const {
    const std::optional<RoleContext> context = co_await _getContext();
    if (!context)
        co_return QList<LeadershipHistoryEntry>{};
    if (context->role != LeadershipRole::assocAdmin && memberId != context->userId)
        co_return QList<LeadershipHistoryEntry>{};
    // The filter runs over the association's latest entries, already cut to the history limit, so
    // a member's changes older than that window do not appear.
    const QList<LeadershipHistoryEntry> all = co_await _fetchRoleHistory(context->associationId);
    QList<LeadershipHistoryEntry> out;
    for (const LeadershipHistoryEntry &e : all)
        if (e.memberId == memberId)
            out << e;
    co_return out;
}

// Returns the stored slug text unparsed, unlike the context, which turns it into a role. Nobody
// signed in, no row and a slug that is not a string all give "member".
QCoro::Task<QString> RoleAssignmentService::fetchCurrentRoleSlug() const {
    core::BackendClient &backend = client();
    const std::optional<QString> uid = service_support::signedInUserId(&backend);
    if (!uid)
        co_return QStringLiteral("member");
    // The same columns as the workspace's context, which the page asks for next.
    auto userRead = core::readOwnUserRow(backend, *uid, QLatin1String(kContextColumns));
    const std::optional<QJsonObject> row = co_await userRead;
    // Kept together with the user id so that a later sign-in as someone else cannot pick it up. It
    // is stored even if the row has no role, as the context read applies its own default.
    if (row)
        m_handedRow = HandedRow{*uid, *row, QDeadlineTimer(kHandedRowLifeMs)};
    if (!row || !row->value(QLatin1String("role_slug")).isString())
        co_return QStringLiteral("member");
    co_return row->value(QLatin1String("role_slug")).toString();
}

// An absent name or summary leaves the entry's field at its default, so readers can tell it from a
// stored value.
LeadershipHistoryEntry RoleAssignmentService::_historyFromRoleHistoryRow(const QJsonObject &row) {
    LeadershipHistoryEntry e;
    e.memberId = text(row, "member_id");
    e.oldRole = roleOr(text(row, "old_role"));
    e.newRole = roleOr(text(row, "new_role"));
    if (!text(row, "changed_by_name").isEmpty())
        e.changedByName = text(row, "changed_by_name");
    e.changedAt = changedAtOf(row, "changed_at");
    e.source = assignmentSourceFromStored(text(row, "assignment_source"));
    if (!text(row, "summary").isEmpty())
        e.summary = text(row, "summary");
    return e;
}

// Builds the same entry from an activity row, where the pieces sit elsewhere: the member is the
// entity id, the roles and the source are in the metadata, and the description serves as the
// summary.
LeadershipHistoryEntry RoleAssignmentService::_historyFromActivityRow(const QJsonObject &row) {
    const QJsonObject meta = row.value(QLatin1String("metadata")).toObject();
    LeadershipHistoryEntry e;
    e.memberId = text(row, "entity_id");
    e.oldRole = roleOr(text(meta, "old_role"));
    e.newRole = roleOr(text(meta, "new_role"));
    if (!text(row, "user_name").isEmpty())
        e.changedByName = text(row, "user_name");
    e.changedAt = changedAtOf(row, "created_at");
    e.source = assignmentSourceFromStored(text(meta, "assignment_source"));
    if (!text(row, "description").isEmpty())
        e.summary = text(row, "description");
    return e;
}

// Falls back to the activity log when reading the history table fails, not when it is empty: an
// association without role changes gets an empty list at once. The flag carries the failure out of
// the handler, where co_await is not allowed.
QCoro::Task<QList<LeadershipHistoryEntry>>
RoleAssignmentService::_fetchRoleHistory(QString associationId) const {
    core::BackendClient &backend = client();
    QList<LeadershipHistoryEntry> out;
    bool failed = false;
    try {
        const core::PostgrestQuery q = backend.from(QStringLiteral("role_assignment_history"))
                                           .select(QStringLiteral("*"))
                                           .eq(QStringLiteral("association_id"), associationId)
                                           .order(QStringLiteral("changed_at"), false)
                                           .limit(historyLimit);
        const QJsonArray rows = co_await q.rows();
        for (const QJsonValue &v : rows)
            out << _historyFromRoleHistoryRow(v.toObject());
    } catch (...) {
        failed = true;
    }
    if (!failed)
        co_return out;
    // rebuilt from the activity entries of earlier assignments; a failure here fails the load
    const core::PostgrestQuery q =
        backend.from(QStringLiteral("activity_logs"))
            .select(QStringLiteral("entity_id, user_name, description, metadata, created_at"))
            .eq(QStringLiteral("association_id"), associationId)
            .eq(QStringLiteral("entity_type"), QStringLiteral("member"))
            .order(QStringLiteral("created_at"), false)
            .limit(historyFallbackLimit);
    const QJsonArray rows = co_await q.rows();
    // The first attempt may have thrown after adding some entries; clearing keeps them from mixing
    // with the rebuilt ones.
    out.clear();
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        const QJsonValue meta = row.value(QLatin1String("metadata"));
        // Metadata that is not an object is passed over, as are other modules' entries. This
        // happens after the query's limit, so fewer entries than the limit may remain.
        if (meta.isObject() && meta.toObject().value(QLatin1String("module")) ==
                                   QJsonValue(QStringLiteral("role_assignment")))
            out << _historyFromActivityRow(row);
    }
    co_return out;
}

// Every refusal is thrown before the update, so a RoleAssignmentException raised here means that
// nothing was changed.
QCoro::Task<> RoleAssignmentService::assignRole(LeadershipRole expectedCurrentRole,
                                                QString memberId, LeadershipRole newRole,
                                                LeadershipSuitability suitability,
                                                LeadershipAssignmentSource source) const {
    core::BackendClient &backend = client();
    // Passing true bypasses the handed row, so the right to assign rests on the role stored now
    // and not on one read up to two seconds ago.
    const std::optional<RoleContext> found = co_await _getContext(true);
    if (!found)
        throw RoleAssignmentException(
            QStringLiteral("Only an association administrator can assign roles."));
    const RoleContext ctx = *found;
    const core::PostgrestQuery memberQuery =
        backend.from(QStringLiteral("users"))
            .select(QStringLiteral("id, first_name, last_name, role_slug"))
            .eq(QStringLiteral("association_id"), ctx.associationId)
            .eq(QStringLiteral("id"), memberId);
    // The association filter makes a member of another association look the same as one that does
    // not exist.
    const std::optional<QJsonObject> row = co_await memberQuery.maybeSingle();
    if (!row)
        throw RoleAssignmentException(QStringLiteral("Member not found."));
    const QString name = fullNameOf(*row);
    const LeadershipRole current = roleOr(text(*row, "role_slug"));
    // The caller passes the role it last saw. If it saw a member but the row now holds an
    // administrator, the request was based on old data and is turned down.
    if (current != expectedCurrentRole)
        throw RoleAssignmentException(
            QStringLiteral("This member’s role has changed. Refresh and try again."));
    if (newRole == current)
        throw RoleAssignmentException(name + QStringLiteral(" already holds the ") +
                                      labelOf(newRole) +
                                      QStringLiteral(" role. Please choose a different role."));
    const bool self = memberId == ctx.userId;
    // An administrator stepping down needs another active one to remain; changing someone else's
    // role leaves the caller in place, so no check is needed then. The filter accepts both the
    // slug and the written-out title as stored values. One matching row is proof enough, hence the
    // limit of 1.
    if (self && newRole != LeadershipRole::assocAdmin) {
        const core::PostgrestQuery others =
            backend.from(QStringLiteral("users"))
                .select(QStringLiteral("id"))
                .eq(QStringLiteral("association_id"), ctx.associationId)
                .in(QStringLiteral("role_slug"),
                    QStringList{QStringLiteral("assoc_admin"),
                                QStringLiteral("Association Administrator")})
                .eq(QStringLiteral("is_active"), true)
                .neq(QStringLiteral("id"), ctx.userId)
                .limit(1);
        const QJsonArray rows = co_await others.rows();
        if (rows.isEmpty())
            throw RoleAssignmentException(QStringLiteral(
                "You are currently the only active association administrator. Appoint another "
                "member as Association Administrator before changing your own role so the "
                "association does not lose platform management access."));
    }
    {
        const QJsonObject change{{QStringLiteral("role_slug"), slugOf(newRole)}};
        const core::PostgrestQuery update =
            backend.from(QStringLiteral("users"))
                .update(change)
                .eq(QStringLiteral("association_id"), ctx.associationId)
                .eq(QStringLiteral("id"), memberId);
        // An exception here reaches the caller and skips the history row, so no assignment is
        // recorded that was not stored.
        co_await update.execute();
    }
    const QString oldLabel = labelOf(current), newLabel = labelOf(newRole);
    // The history row records the assignment; the server writes its activity entry and the
    // member's notice from it.
    try {
        const QString summary =
            current == LeadershipRole::member
                ? name + QStringLiteral(" has been appointed ") + newLabel + QStringLiteral(".")
                : name + QStringLiteral(" moved from ") + oldLabel + QStringLiteral(" to ") +
                      newLabel + QStringLiteral(".");
        // Both names are stored as text beside the ids, so the entry can be shown without looking
        // up the users. The role slugs, source and summary are read back by
        // _historyFromRoleHistoryRow, so the keys and stored forms must stay in step with it.
        const QJsonObject history{{QStringLiteral("association_id"), ctx.associationId},
                                  {QStringLiteral("member_id"), memberId},
                                  {QStringLiteral("member_name"), name},
                                  {QStringLiteral("old_role"), slugOf(current)},
                                  {QStringLiteral("new_role"), slugOf(newRole)},
                                  {QStringLiteral("changed_by"), ctx.userId},
                                  {QStringLiteral("changed_by_name"), ctx.fullName},
                                  {QStringLiteral("assignment_source"), storedNameOf(source)},
                                  {QStringLiteral("summary"), summary},
                                  {QStringLiteral("recommendation_score"), suitability.score},
                                  {QStringLiteral("changed_at"), nowTimestampText()}};
        const core::PostgrestQuery insert =
            backend.from(QStringLiteral("role_assignment_history")).insert(history);
        co_await insert.execute();
    } catch (...) {
        // the role is stored; a lost history row is reported, not raised
        service_support::printFailure(
            QStringLiteral("RoleAssignmentService._insertRoleHistory error: "),
            std::current_exception());
    }
}

} // namespace kelmar::role_assignment
