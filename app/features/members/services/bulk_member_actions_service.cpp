/*
 * Lets an Association Administrator deactivate, reactivate, delete or export a group of members.
 * Each of these actions first runs validateBulkAction, which loads the caller's context through
 * _requireAdminContext and splits the selection into eligible and blocked members, so the check is
 * made afresh just before the change. The action then works on the eligible members alone and
 * hands those it handled to _logBulkMemberAction. fetchMembersForBulkActions supplies the
 * filtered, paged list and the totals behind the same administrator check. The methods share no
 * state but m_client, which is why a coroutine can carry on with a copy of the service.
 */
#include "features/members/services/bulk_member_actions_service.h"

#include "core/backend/backend_client.h"
#include "core/platform/clock.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/file_opener.h"
#include "core/services/activity_log_service.h"
#include "core/services/csv.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"
#include "core/time/association_time.h"
#include "features/members/services/member_search.h"
#include "features/profile/services/profile_member_service.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace kelmar::members {

namespace {

// Both the list page and validateBulkAction select these columns and pass the rows to
// BulkMemberRecord::fromMap, so a field that the record needs has to be added here to reach both.
const char kMemberColumns[] =
    "id, first_name, last_name, email, phone, avatar_url, role_slug, is_active, created_at";

// Singular for exactly 1, so 0 gives "members".
QString noun(int n) {
    return n == 1 ? QStringLiteral("member") : QStringLiteral("members");
}

// Only a real JSON true counts. A null, a missing key or the text "true" gives false, so such a
// member is counted as inactive.
bool isTrue(const QJsonValue &v) {
    return v.isBool() && v.toBool();
}

// A limit stored as a number (truncated) or as decimal text; none otherwise.
std::optional<int> memberLimitOf(const QJsonValue &v) {
    // The fraction is dropped: 50.9 becomes 50.
    if (v.isDouble())
        return int(v.toDouble());
    if (v.isString()) {
        bool ok = false;
        // The whole trimmed text must be an integer: " 50 " gives 50, while "50.5" or "unlimited"
        // leaves ok false and yields no limit.
        const int n = v.toString().trimmed().toInt(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

// The words for one action in the activity log. The verb and suffix build the sentence in
// activityDescription; action, icon and severity go to the log entry as they are.
struct ActionWords {
    QString action, verb, suffix, icon, severity;
};

// The pieces are joined around the names, so deactivate gives "<actor> marked <names> as
// inactive." Reactivate has an empty suffix, which activityDescription leaves out along with its
// space.
ActionWords wordsFor(BulkMemberActionType action) {
    switch (action) {
    case BulkMemberActionType::deactivate:
        return {"update", "marked", "as inactive", "member_update", "warning"};
    case BulkMemberActionType::reactivate:
        return {"update", "reactivated", {}, "member_update", "success"};
    case BulkMemberActionType::delete_:
        return {"delete", "deleted", "from the association", "member_delete", "warning"};
    case BulkMemberActionType::exportCsv:
        return {"download", "exported", "as CSV", "report_export", "info"};
    }
    // Reached only by a value outside the enumeration. With no default case above, a compiler can
    // warn when a new action is not handled.
    return {};
}

QString noEligibleMessage(BulkMemberActionType action) {
    switch (action) {
    case BulkMemberActionType::deactivate:
        return QStringLiteral("No eligible members could be marked inactive.");
    case BulkMemberActionType::reactivate:
        return QStringLiteral("No eligible members could be reactivated.");
    case BulkMemberActionType::delete_:
        return QStringLiteral("No eligible members could be deleted.");
    case BulkMemberActionType::exportCsv:
        return QStringLiteral("No members were available to export.");
    }
    return {};
}

// Gives the result to return early when validation lets nothing through, or nullopt when the
// action may go on. The first warning becomes the message, so the order in which
// validateBulkAction appends warnings decides what the user reads; an empty selection, for
// example, gives "Select at least one member to continue."
std::optional<BulkActionExecutionResult> nothingEligible(const BulkActionValidationResult &v) {
    if (v.canProceed())
        return std::nullopt;
    return BulkActionExecutionResult{
        0, 0, v.warnings.isEmpty() ? noEligibleMessage(v.action) : v.warnings.first()};
}

// Counts by fetching the rows, so callers select only the id to keep the answer small. The query
// is taken by value because the coroutine may still need it after the caller's expression has
// ended.
QCoro::Task<int> countRows(core::PostgrestQuery query) {
    const QJsonArray rows = co_await query.rows();
    co_return int(rows.size());
}

} // namespace

// What _requireAdminContext learned about the caller, read anew for each operation. An empty
// memberLimit means that no limit could be read, and validateBulkAction then makes no limit check.
struct BulkMemberActionsService::AdminContext {
    QString userId;
    QString associationId;
    QString associationName;
    QString adminName;
    std::optional<int> memberLimit;
    int activeMemberCount = 0;
};

// The client is only stored here. Each method passes it to service_support when it needs a
// backend, so a copied service works through the same client.
BulkMemberActionsService::BulkMemberActionsService(core::BackendClient *client)
    : m_client(client) {}

// Accepts the slug and two spelled-out forms, ignoring case and outer spaces. The access check and
// the count of remaining administrators both use it, so a new spelling added here affects both.
bool BulkMemberActionsService::isAssocAdminRole(const QString &roleSlug) {
    const QString r = roleSlug.trimmed().toLower();
    return r == QLatin1String("assoc_admin") || r == QLatin1String("association administrator") ||
           r == QLatin1String("association administration");
}

// Looks up the trimmed, lower-case slug first. An unknown slug is split at underscores and each
// part gets a capital: "events_lead" becomes "Events Lead". Letters after the first keep their
// case.
QString BulkMemberActionsService::readableRole(const QString &roleSlug) {
    static const QHash<QString, QString> labels{
        {"assoc_admin", "Association Administrator"},
        {"association administrator", "Association Administrator"},
        {"president", "President"},
        {"chairperson", "Chairperson"},
        {"vice_chairperson", "Vice Chairperson"},
        {"vice president", "Vice President"},
        {"vice_president", "Vice President"},
        {"treasurer", "Treasurer"},
        {"secretary", "Secretary"},
        {"assistant_secretary", "Assistant Secretary"},
        {"assistant secretary", "Assistant Secretary"},
        {"financial_secretary", "Financial Secretary"},
        {"financial secretary", "Financial Secretary"},
        {"public_relations_officer", "Public Relations Officer"},
        {"public relations officer", "Public Relations Officer"},
        {"member", "Member"},
    };
    const auto it = labels.constFind(roleSlug.trimmed().toLower());
    if (it != labels.constEnd())
        return *it;
    QStringList parts = roleSlug.split(QLatin1Char('_'));
    // The empty check matters for a doubled or leading underscore, where split gives an empty part
    // that has no first character to change.
    for (QString &part : parts)
        if (!part.isEmpty())
            part[0] = part[0].toUpper();
    return parts.join(QLatin1Char(' '));
}

// Identifies the signed-in user and collects what the other methods need. A missing sign-in, user
// row, administrator role or association throws, since nothing can be done without them. The
// association name, member limit and active count are extras: their lookups are caught one by one,
// so a failure there leaves a fallback and does not stop the operation.
QCoro::Task<BulkMemberActionsService::AdminContext>
BulkMemberActionsService::_requireAdminContext() const {
    const std::optional<QString> uid = service_support::signedInUserId(m_client);
    if (!uid)
        throw BulkMemberActionsException("You need to be signed in to manage members.");
    core::BackendClient &backend = service_support::resolveClient(m_client);
    const core::PostgrestQuery own =
        backend.from("users")
            .select("id, association_id, role_slug, first_name, last_name, avatar_url")
            .eq("id", *uid);
    const std::optional<QJsonObject> row = co_await own.maybeSingle();
    if (!row)
        throw BulkMemberActionsException("Unable to load your member access context.");
    if (!isAssocAdminRole(row->value("role_slug").toString()))
        throw BulkMemberActionsException(
            "Only Association Administrators can perform bulk member actions.");
    AdminContext ctx;
    ctx.userId = *uid;
    // Later queries are confined to this association. It comes from the caller's own row and not
    // from a parameter, so a page cannot choose another one.
    ctx.associationId = row->value("association_id").toString();
    if (ctx.associationId.isEmpty())
        throw BulkMemberActionsException("Your account is not attached to an association.");

    // The fallback is set before the lookup, so it survives a failed query, a missing row and an
    // empty name alike.
    ctx.associationName = QStringLiteral("Association");
    try {
        const core::PostgrestQuery q =
            backend.from("associations").select("name").eq("id", ctx.associationId);
        const std::optional<QJsonObject> a = co_await q.maybeSingle();
        if (a && !a->value("name").toString().isEmpty())
            ctx.associationName = a->value("name").toString();
    } catch (...) {
    }
    // Each part is trimmed, then the whole, so a missing first or last name leaves no stray space:
    // an empty first name with "Lee" gives "Lee".
    ctx.adminName = (row->value("first_name").toString().trimmed() + QLatin1Char(' ') +
                     row->value("last_name").toString().trimmed())
                        .trimmed();
    if (ctx.adminName.isEmpty())
        ctx.adminName = QStringLiteral("Association Administrator");
    try {
        // An association may have several subscription rows; the one updated last supplies the
        // limit.
        const core::PostgrestQuery q = backend.from("subscriptions")
                                           .select("member_limit")
                                           .eq("association_id", ctx.associationId)
                                           .order("updated_at", false)
                                           .limit(1);
        const QJsonArray rows = co_await q.rows();
        if (!rows.isEmpty())
            ctx.memberLimit = memberLimitOf(rows.first().toObject().value("member_limit"));
    } catch (...) {
    }
    try {
        // Only active members use up the limit, so inactive ones are left out of this count.
        core::PostgrestQuery active = backend.from("users")
                                          .select("id")
                                          .eq("association_id", ctx.associationId)
                                          .eq("is_active", true);
        auto countRowsTask = countRows(std::move(active));
        ctx.activeMemberCount = co_await countRowsTask;
    } catch (...) {
        ctx.activeMemberCount = 0;
    }
    co_return ctx;
}

// Returns one page of members with the figures shown around it. Two scopes are mixed on purpose of
// the result's fields: totalCount and hasMore follow the current search and filters, while
// activeCount, inactiveCount and roleOptions cover the whole association. A failure of the page
// query reaches the caller, but the two later queries fall back on the rows already loaded.
QCoro::Task<BulkMembersFetchResult>
BulkMemberActionsService::fetchMembersForBulkActions(BulkMemberQuery query) const {
    // A copy: the page that owns this service may close while the calls below run.
    const BulkMemberActionsService self = *this;
    const AdminContext ctx = co_await self._requireAdminContext();
    core::BackendClient &backend = service_support::resolveClient(self.m_client);
    // The page query and the count query both pass through this lambda, so totalCount is about the
    // same set of members as the page. A filter added to only one of them would make hasMore
    // wrong. It captures ctx and query by reference, which holds because both live in this
    // coroutine's frame.
    auto filtered = [&](core::PostgrestQuery q) {
        q.eq("association_id", ctx.associationId);
        const QString term = query.search.trimmed();
        // A blank search adds no condition; otherwise one of the four columns has to contain the
        // term.
        if (!term.isEmpty())
            q.or_(containsAnyFilter({"first_name", "last_name", "email", "phone"}, term));
        if (query.statusFilter != BulkMembersStatusFilter::all)
            q.eq("is_active", query.statusFilter == BulkMembersStatusFilter::active);
        const QString role = query.roleFilter.value_or(QString()).trimmed();
        if (!role.isEmpty())
            q.eq("role_slug", role);
        return q;
    };
    core::PostgrestQuery page = filtered(backend.from("users").select(kMemberColumns));
    switch (query.sortOption) {
    case BulkMembersSortOption::name:
        page.order("first_name", true, false).order("last_name", false, false);
        break;
    case BulkMembersSortOption::newest:
        page.order("created_at", false, false);
        break;
    case BulkMembersSortOption::oldest:
        page.order("created_at", true, false);
        break;
    case BulkMembersSortOption::role:
        page.order("role_slug", true, false).order("first_name", false, false);
        break;
    case BulkMembersSortOption::status:
        // Descending order puts true before false, so active members come first.
        page.order("is_active", false, false).order("first_name", false, false);
        break;
    }
    // Both ends of the range are included, hence the minus 1: offset 20 with a page size of 10
    // asks for rows 20 to 29.
    page.range(query.offset, query.offset + query.pageSize - 1);
    const QJsonArray rows = co_await page.rows();

    BulkMembersFetchResult result;
    try {
        core::PostgrestQuery counting = filtered(backend.from("users").select("id"));
        auto countRowsTask = countRows(std::move(counting));
        result.totalCount = co_await countRowsTask;
    } catch (...) {
        // Without a count, the page's own size stands in for the total.
        result.totalCount = int(rows.size());
    }
    // Starts as the current page, so that if the wider query fails the figures and role options
    // are still filled from the rows at hand.
    QJsonArray statusRows = rows;
    try {
        const core::PostgrestQuery all = backend.from("users")
                                             .select("role_slug, is_active")
                                             .eq("association_id", ctx.associationId);
        statusRows = co_await all.rows();
    } catch (...) {
    }
    QSet<QString> roles;
    for (const QJsonValue &v : statusRows) {
        const QJsonObject o = v.toObject();
        if (isTrue(o.value("is_active")))
            ++result.activeCount;
        else
            ++result.inactiveCount;
        const QString slug = o.value("role_slug").toString().trimmed();
        if (!slug.isEmpty())
            roles.insert(slug);
    }
    // A QSet has no fixed order, so the options are sorted by the label the user sees and not by
    // the slug. The list itself keeps slugs, because roleFilter is compared with role_slug.
    result.roleOptions = QStringList(roles.begin(), roles.end());
    std::sort(result.roleOptions.begin(), result.roleOptions.end(),
              [](const QString &a, const QString &b) {
                  return readableRole(a).toLower() < readableRole(b).toLower();
              });
    // With offset 20, 10 rows and a total of 35, 30 is below 35 and more can be loaded; at offset
    // 30 with 5 rows, 35 is not below 35 and the list ends.
    result.hasMore = query.offset + int(rows.size()) < result.totalCount;
    for (const QJsonValue &v : rows)
        result.members.append(BulkMemberRecord::fromMap(v.toObject(), ctx.userId));
    result.associationName = ctx.associationName;
    co_return result;
}

// Sorts the selection into eligible and blocked members and changes nothing, so it can serve a
// preview as well as the actions themselves. Blocked members each carry a reason, and warnings
// concern the request as a whole. The order of steps matters: the rules for single members run
// first, then the administrator rule and the plan limit, which look at the eligible group as a
// whole.
QCoro::Task<BulkActionValidationResult>
BulkMemberActionsService::validateBulkAction(BulkMemberActionType action,
                                             QStringList memberIds) const {
    // A copy: the page that owns this service may close while the calls below run.
    const BulkMemberActionsService self = *this;
    const AdminContext ctx = co_await self._requireAdminContext();
    BulkActionValidationResult v;
    v.action = action;
    v.actorName = ctx.adminName;
    v.associationId = ctx.associationId;
    v.associationName = ctx.associationName;
    QStringList ids;
    for (const QString &raw : memberIds) {
        const QString id = raw.trimmed();
        // Blank and repeated ids are dropped here. The count of missing members below relies on
        // it, since a repeated id would return only one row and look like a missing member.
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    v.requestedCount = int(ids.size());
    if (ids.isEmpty()) {
        v.warnings.append(QStringLiteral("Select at least one member to continue."));
        co_return v;
    }
    core::BackendClient &backend = service_support::resolveClient(self.m_client);
    // The association condition means that an id from another association finds no row and is
    // counted as missing, not acted on.
    const core::PostgrestQuery found = backend.from("users")
                                           .select(kMemberColumns)
                                           .eq("association_id", ctx.associationId)
                                           .in("id", ids);
    const QJsonArray rows = co_await found.rows();
    QList<BulkMemberRecord> records;
    for (const QJsonValue &row : rows)
        records.append(BulkMemberRecord::fromMap(row.toObject(), ctx.userId));
    // The selection's order, so that the review and the export list members as chosen.
    std::stable_sort(records.begin(), records.end(),
                     [&ids](const BulkMemberRecord &a, const BulkMemberRecord &b) {
                         return ids.indexOf(a.id) < ids.indexOf(b.id);
                     });
    // With 5 distinct ids and 4 rows found, 1 member is missing.
    const int missing = int(ids.size() - records.size());

    // Reads the whole association, not just the selection, because the rule concerns the
    // administrators who remain. Roles are compared here and not in the query since
    // isAssocAdminRole accepts several spellings.
    const core::PostgrestQuery adminsQuery = backend.from("users")
                                                 .select("id, role_slug, is_active")
                                                 .eq("association_id", ctx.associationId);
    const QJsonArray everyone = co_await adminsQuery.rows();
    int activeAdmins = 0;
    for (const QJsonValue &row : everyone) {
        const QJsonObject o = row.toObject();
        if (isTrue(o.value("is_active")) && isAssocAdminRole(o.value("role_slug").toString()))
            ++activeAdmins;
    }

    // Counts the active administrators that the action would take away, for comparison with
    // activeAdmins after the loop.
    int removedAdmins = 0;
    for (const BulkMemberRecord &r : records) {
        // Holds for every action, export included. The continue also keeps this row out of
        // removedAdmins.
        if (r.isCurrentUser) {
            v.blockedMembers.append(
                {r, QStringLiteral("You cannot apply this action to your own account.")});
            continue;
        }
        switch (action) {
        case BulkMemberActionType::deactivate:
            if (r.isActive) {
                v.eligibleMembers.append(r);
                removedAdmins += r.isAssocAdmin ? 1 : 0;
            } else {
                v.blockedMembers.append({r, QStringLiteral("This member is already inactive.")});
            }
            break;
        case BulkMemberActionType::reactivate:
            if (r.isActive)
                v.blockedMembers.append({r, QStringLiteral("This member is already active.")});
            else
                v.eligibleMembers.append(r);
            break;
        case BulkMemberActionType::delete_:
            v.eligibleMembers.append(r);
            // An inactive administrator was never counted in activeAdmins, so deleting one must
            // not lower the number that remains.
            removedAdmins += r.isActive && r.isAssocAdmin ? 1 : 0;
            break;
        case BulkMemberActionType::exportCsv:
            v.eligibleMembers.append(r);
            break;
        }
    }

    const bool removes =
        action == BulkMemberActionType::deactivate || action == BulkMemberActionType::delete_;
    // With 3 active administrators and 2 of them eligible for removal, 1 remains and the group
    // passes. With 2 and 2, none would remain, so all the selected active administrators are
    // blocked, not just one, and the ordinary members stay eligible.
    if (removes && activeAdmins - removedAdmins < 1) {
        v.eligibleMembers.removeIf(
            [](const BulkMemberRecord &r) { return r.isActive && r.isAssocAdmin; });
        // The current user was already blocked in the loop above and is skipped so as not to be
        // listed twice.
        for (const BulkMemberRecord &r : records)
            if (r.isActive && r.isAssocAdmin && !r.isCurrentUser)
                v.blockedMembers.append({r, QStringLiteral("At least one active Association "
                                                           "Administrator must remain after "
                                                           "this action.")});
        v.warnings.append(QStringLiteral(
            "The last active Association Administrator cannot be removed or deactivated."));
    }
    if (missing > 0)
        v.warnings.append(QString::number(missing) + QStringLiteral(" selected ") +
                          (missing == 1 ? QStringLiteral("member no longer exists")
                                        : QStringLiteral("members no longer exist")) +
                          QStringLiteral(" in this association."));
    // Only reactivation raises the active count, so only it is held against the plan. A missing
    // limit, zero or a negative number means that no check is made.
    if (action == BulkMemberActionType::reactivate && !v.eligibleMembers.isEmpty() &&
        ctx.memberLimit && *ctx.memberLimit > 0) {
        const int limit = *ctx.memberLimit;
        const int room = limit - ctx.activeMemberCount;
        const int eligible = int(v.eligibleMembers.size());
        // The group is taken whole or not at all. With a limit of 50, 48 active and 5 eligible,
        // room is 2, so all 5 are blocked instead of 2 being picked. When room is 0 or below, the
        // second message is used.
        if (room < eligible) {
            const QString message =
                room > 0
                    ? QStringLiteral("You selected %1 inactive %2, but the current subscription "
                                     "has room for only %3 more active %4. Reduce active members "
                                     "first or move to a higher plan before reactivating this "
                                     "group.")
                          .arg(eligible)
                          .arg(noun(eligible))
                          .arg(room)
                          .arg(noun(room))
                    : QStringLiteral("This association already has %1 active %2, which matches "
                                     "the current subscription limit of %3. Reduce active "
                                     "members or upgrade the association plan before "
                                     "reactivating anyone else.")
                          .arg(ctx.activeMemberCount)
                          .arg(noun(ctx.activeMemberCount))
                          .arg(limit);
            // The members have to be copied to the blocked list before the eligible list is
            // cleared.
            for (const BulkMemberRecord &r : v.eligibleMembers)
                v.blockedMembers.append({r, message});
            v.eligibleMembers.clear();
            v.warnings.append(message);
        }
    }
    // This notice and the next one are added after the other warnings, so a more specific one,
    // where there is one, stays first.
    if (action == BulkMemberActionType::delete_)
        v.warnings.append(QStringLiteral("Deleting members permanently removes their account "
                                         "access and cannot be reversed from this screen."));
    if (action == BulkMemberActionType::deactivate)
        v.warnings.append(QStringLiteral(
            "Marking members inactive is reversible. Their data will remain in the association."));
    co_return v;
}

// The shared body of deactivating and reactivating. It validates again whatever the page showed
// before, updates all eligible rows in a single request, and reports and logs only the rows that
// came back.
QCoro::Task<BulkActionExecutionResult> BulkMemberActionsService::setActive(QStringList memberIds,
                                                                           bool active) const {
    // A copy: the page that owns this service may close while the calls below run.
    const BulkMemberActionsService self = *this;
    const BulkMemberActionType action =
        active ? BulkMemberActionType::reactivate : BulkMemberActionType::deactivate;
    const BulkActionValidationResult v = co_await self.validateBulkAction(action, memberIds);
    // Stops before the update, so no request is ever sent with an empty id list.
    if (auto none = nothingEligible(v))
        co_return *none;
    QStringList ids;
    for (const BulkMemberRecord &r : v.eligibleMembers)
        ids.append(r.id);
    core::BackendClient &backend = service_support::resolveClient(self.m_client);
    // is_active and status say the same thing in two columns and are written together so that they
    // agree. The association condition is repeated here in case a member was moved after
    // validation, and the final select makes the server return the ids it changed.
    const core::PostgrestQuery update =
        backend.from("users")
            .update(QJsonObject{{"is_active", active},
                                {"status", active ? "active" : "inactive"},
                                {"updated_at", nowTimestampText()}})
            .eq("association_id", v.associationId)
            .in("id", ids)
            .select("id");
    const QJsonArray changed = co_await update.rows();
    // Only the rows the update changed count: a member changed elsewhere meanwhile is not done.
    QSet<QString> changedIds;
    for (const QJsonValue &row : changed)
        changedIds.insert(row.toObject().value("id").toString());
    QList<BulkMemberRecord> affected;
    for (const BulkMemberRecord &r : v.eligibleMembers)
        if (changedIds.contains(r.id))
            affected.append(r);
    // If 5 members were eligible and 4 rows came back, the log and the message both speak of 4.
    // With none changed, the logging method returns without writing an entry.
    co_await self._logBulkMemberAction(action, v, affected);
    const int n = int(affected.size());
    BulkActionExecutionResult result;
    result.successCount = n;
    result.message =
        active
            ? QStringLiteral("%1 reactivated %2 %3.").arg(v.actorName).arg(n).arg(noun(n))
            : QStringLiteral("%1 marked %2 %3 as inactive.").arg(v.actorName).arg(n).arg(noun(n));
    co_return result;
}

// Not a coroutine itself: it passes on the task of setActive, which makes its own copy of the
// service.
QCoro::Task<BulkActionExecutionResult>
BulkMemberActionsService::deactivateMembersBulk(QStringList memberIds) const {
    return setActive(std::move(memberIds), false);
}

QCoro::Task<BulkActionExecutionResult>
BulkMemberActionsService::reactivateMembersBulk(QStringList memberIds) const {
    return setActive(std::move(memberIds), true);
}

// Deletes the eligible accounts one after another, unlike setActive with its single update, so
// some may succeed while others fail. The result carries both counts, and the log names only the
// members who were deleted.
QCoro::Task<BulkActionExecutionResult>
BulkMemberActionsService::deleteMembersBulk(QStringList memberIds) const {
    // A copy: the page that owns this service may close while the calls below run.
    const BulkMemberActionsService self = *this;
    const BulkActionValidationResult v =
        co_await self.validateBulkAction(BulkMemberActionType::delete_, memberIds);
    if (auto none = nothingEligible(v))
        co_return *none;
    // The server removes the member's join requests here and mail log rows with the account,
    // after its checks; the client deletes nothing itself.
    profile::ProfileMemberService accounts(self.m_client);
    QList<BulkMemberRecord> deleted;
    int failed = 0;
    for (const BulkMemberRecord &r : v.eligibleMembers) {
        // The try block covers a single member, so one failed deletion is counted and the loop
        // goes on to the next.
        bool ok = true;
        try {
            co_await accounts.deleteUserAccount(r.id, r.email);
        } catch (...) {
            ok = false;
        }
        if (ok)
            deleted.append(r);
        else
            ++failed;
    }
    if (!deleted.isEmpty())
        co_await self._logBulkMemberAction(BulkMemberActionType::delete_, v, deleted);
    // Each sentence appears only when its count is above 0. With 4 eligible and 1 failure the text
    // is "<actor> deleted 3 members from the association. 1 member could not be deleted."
    QStringList sentences;
    const int n = int(deleted.size());
    if (n > 0)
        sentences.append(QStringLiteral("%1 deleted %2 %3 from the association.")
                             .arg(v.actorName)
                             .arg(n)
                             .arg(noun(n)));
    if (failed > 0)
        sentences.append(QString::number(failed) +
                         (failed == 1 ? QStringLiteral(" member could not be deleted.")
                                      : QStringLiteral(" members could not be deleted.")));
    co_return BulkActionExecutionResult{n, failed, sentences.join(QLatin1Char(' '))};
}

// The values in each row must keep the order of the header. Cells that hold stored member data go
// through Csv::guardFormula; the status and the date are produced here and do not. A member
// without a join date gets an empty cell, so the columns stay aligned.
QString BulkMemberActionsService::membersCsv(const QList<BulkMemberRecord> &members) {
    QList<QStringList> records{
        {"First Name", "Last Name", "Email", "Phone", "Role", "Status", "Joined"}};
    for (const BulkMemberRecord &r : members)
        records.append({Csv::guardFormula(r.firstName), Csv::guardFormula(r.lastName),
                        Csv::guardFormula(r.email), Csv::guardFormula(r.phone),
                        Csv::guardFormula(r.roleLabel),
                        r.isActive ? QStringLiteral("Active") : QStringLiteral("Inactive"),
                        r.joinedAt ? core::AssociationTime::date(*r.joinedAt) : QString()});
    return Csv::document(records);
}

// Asks where to save, writes the text as UTF-8 and opens the file. An empty path from the dialog
// means cancelled and returns nullopt, while a file that cannot be opened for writing throws, so
// the caller can tell the two apart.
QCoro::Task<std::optional<QString>> BulkMemberActionsService::_saveCsv(QString text) const {
    platform::SaveFileRequest request;
    request.title = QStringLiteral("Save member export");
    request.suggestedName =
        Csv::exportFileName(QStringLiteral("kelmar_members_export"), platform::clock().now());
    request.nameFilters = {QStringLiteral("CSV files (*.csv)")};
    auto saveFileTask = platform::fileDialogs().saveFile(request);
    QString path = co_await saveFileTask;
    if (path.trimmed().isEmpty())
        co_return std::nullopt;
    // The ending is compared without regard to case: "members" becomes "members.csv", and
    // "members.CSV" stays as it is.
    if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        path += QStringLiteral(".csv");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(
            ("Could not write " + path + ": " + file.errorString()).toStdString());
    file.write(text.toUtf8());
    file.flush();
    // Closed before the file is handed to another application, so that buffered text has left this
    // process by then.
    file.close();
    platform::fileOpener().openWithDefaultApplication(path);
    co_return path;
}

// Validation is used here too, which limits the export to members of the caller's association and
// puts them in the order of selection.
QCoro::Task<BulkActionExecutionResult>
BulkMemberActionsService::exportMembersCsv(QStringList memberIds) const {
    // A copy: the page that owns this service may close while the calls below run.
    const BulkMemberActionsService self = *this;
    const BulkActionValidationResult v =
        co_await self.validateBulkAction(BulkMemberActionType::exportCsv, memberIds);
    if (auto none = nothingEligible(v))
        co_return *none;
    const QString text = membersCsv(v.eligibleMembers);
    const std::optional<QString> saved = co_await self._saveCsv(text);
    if (!saved)
        co_return BulkActionExecutionResult{
            // A cancelled dialog is reported as 0 done and 1 failed, whatever the size of the
            // selection, and it is not logged.
            0, 1, QStringLiteral("CSV export was cancelled before a file was saved.")};
    co_await self._logBulkMemberAction(BulkMemberActionType::exportCsv, v, v.eligibleMembers);
    const int n = int(v.eligibleMembers.size());
    co_return BulkActionExecutionResult{
        n, 0, QStringLiteral("%1 exported %2 %3 as CSV.").arg(v.actorName).arg(n).arg(noun(n))};
}

// Lets a caller start an action by its type. Each branch hands over memberIds by move, which works
// because only one branch runs.
QCoro::Task<BulkActionExecutionResult> BulkMemberActionsService::run(BulkMemberActionType action,
                                                                     QStringList memberIds) const {
    switch (action) {
    case BulkMemberActionType::deactivate:
        return deactivateMembersBulk(std::move(memberIds));
    case BulkMemberActionType::reactivate:
        return reactivateMembersBulk(std::move(memberIds));
    case BulkMemberActionType::delete_:
        return deleteMembersBulk(std::move(memberIds));
    case BulkMemberActionType::exportCsv:
        // Export leaves the switch and returns below, so the function has a return on every path.
        break;
    }
    return exportMembersCsv(std::move(memberIds));
}

// Three names read "A, B, and C"; two read "A, B" and one stands alone. activityDescription does
// not pass more than three.
QString BulkMemberActionsService::_memberNamesPreview(const QStringList &names) {
    if (names.size() == 3)
        return names[0] + QStringLiteral(", ") + names[1] + QStringLiteral(", and ") + names[2];
    return names.join(QStringLiteral(", "));
}

// Names up to three members and gives only a number beyond that, so four members exported reads
// "<actor> exported 4 members as CSV."
QString BulkMemberActionsService::activityDescription(BulkMemberActionType action,
                                                      const QString &actorName,
                                                      const QStringList &names) {
    const ActionWords w = wordsFor(action);
    QString text = actorName + QLatin1Char(' ') + w.verb + QLatin1Char(' ') +
                   (names.size() > 3 ? QString::number(names.size()) + QStringLiteral(" members")
                                     : _memberNamesPreview(names));
    if (!w.suffix.isEmpty())
        text += QLatin1Char(' ') + w.suffix;
    return text + QLatin1Char('.');
}

// Writes one activity entry for the whole group, not one per member. Callers run it after the
// action, with only the members it reached, so an empty list means there is nothing to record.
QCoro::Task<>
BulkMemberActionsService::_logBulkMemberAction(BulkMemberActionType action,
                                               BulkActionValidationResult validation,
                                               QList<BulkMemberRecord> affected) const {
    // A copy: the page that owns this service may close while the calls below run.
    const BulkMemberActionsService self = *this;
    if (affected.isEmpty())
        co_return;
    const QString userId = service_support::signedInUserId(self.m_client).value_or(QString());
    const ActionWords w = wordsFor(action);
    QStringList names;
    QJsonArray ids, nameList;
    for (const BulkMemberRecord &r : affected) {
        names.append(r.fullName());
        ids.append(r.id);
        nameList.append(r.fullName());
    }
    const int n = int(affected.size());
    ActivityLogOptions options;
    // One member is entered by name and id. A group has no single id, so entityId stays empty and
    // the name becomes, for example, "4 members"; the metadata holds the full lists of ids and
    // names either way.
    options.entityName = n == 1 ? names.first() : QString::number(n) + QStringLiteral(" members");
    options.metadata = QJsonObject{{"bulk_action", bulkActionName(action)},
                                   {"member_ids", ids},
                                   {"member_names", nameList},
                                   {"count", n}};
    options.severity = w.severity;
    ActivityLogService log(self.m_client);
    // Named values only: QCoro 0.8 with g++ 12 mishandles temporaries in a co_await.
    const QString description = activityDescription(action, validation.actorName, names);
    const QString entityId = n == 1 ? affected.first().id : QString();
    const QString entityType = QStringLiteral("member");
    auto task = log.logActivity(w.action, validation.associationId, description, entityId,
                                entityType, w.icon, userId, validation.actorName, options);
    co_await std::move(task);
}

} // namespace kelmar::members
