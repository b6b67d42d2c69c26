/*
 * Reads the users pages and the details of one user from the backend, and sends the staff actions
 * as procedure calls. A page load awaits the users read first, because its rows supply the ids for
 * a batch of seven further reads. A details load starts everything keyed by the user at once and
 * looks up the association afterwards. Batch results are told apart by position alone, so the code
 * that starts a batch and the code that unpacks it must keep the same order. The rows then go to
 * the pure builders of the models header, and the providers at the end expose both loads.
 */
#include "features/super_admin/users/super_admin_user_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/postgrest_query.h"
#include "core/platform/clipboard.h"
#include "core/platform/clock.h"
#include "core/services/time_stamps.h"
#include "features/members/services/member_search.h"
#include "features/super_admin/admins/super_admin_directory_service.h"
#include "features/super_admin/associations/super_admin_association_models.h"

#include <exception>
#include <vector>

namespace kelmar::super_admin {

namespace {

const QString kAssociationId = QStringLiteral("association_id");
const QString kCreatedAt = QStringLiteral("created_at");

// Any failure of a read that only feeds counts gives no rows.
QCoro::Task<QJsonArray> rowsOrNone(core::PostgrestQuery query) {
    // The await has to stay inside the try: a failed read throws when it is awaited, so handing
    // the task on unawaited would let the exception past this handler.
    try {
        co_return co_await query.rows();
    } catch (const std::exception &) {
        // The caller can't tell this from a read that found nothing, so a failed read shows up as
        // a count of 0.
        co_return QJsonArray();
    }
}

// Collects the ids in order of first appearance. Going through QVariant turns a numeric id into
// text too, while a null or missing value becomes empty and is skipped: "a", " a ", null, "b"
// gives "a", "b". The linear `contains` is fine for the few rows of one page.
QStringList distinctTexts(const QJsonArray &rows, const char *key) {
    QStringList out;
    for (const QJsonValue &v : rows) {
        const QString id = v.toObject().value(QLatin1String(key)).toVariant().toString().trimmed();
        if (!id.isEmpty() && !out.contains(id))
            out << id;
    }
    return out;
}

// Where the details' batch has the results of its related reads: after the user's own read and
// the four detail reads (the batch's lookups are empty).
constexpr qsizetype kDetailsLookupsAt = 5;

// The rows of `query`, or none without a read when `any` is false.
QCoro::Task<QJsonArray> rowsWhen(bool any, core::PostgrestQuery query) {
    // The query is already built at this point but is not sent. The empty result still fills its
    // place in the batch, so the positions after it don't shift.
    if (!any)
        co_return QJsonArray();
    // Not wrapped by `rowsOrNone`, so a failure here reaches the caller.
    co_return co_await query.rows();
}

} // namespace

// Shared by the page read and the details read, because both pass their rows to
// `buildUserSummary`. A column added for the summary belongs here once.
const QString SuperAdminUserService::kUserColumns =
    QStringLiteral("id, association_id, first_name, last_name, email, phone, avatar_url, "
                   "role_slug, is_active, status, is_email_verified, created_at, last_seen");

SuperAdminUserService::SuperAdminUserService(core::BackendClient *client)
    : m_client(client) {}

// The fallback is resolved at each call, not in the constructor, so a service made without a
// client doesn't touch the shared instance until it is used.
core::BackendClient &SuperAdminUserService::client() const {
    return m_client ? *m_client : core::BackendClient::instance();
}

core::PostgrestQuery SuperAdminUserService::usersQuery(const SuperAdminUserQuery &query) const {
    core::PostgrestQuery q = client().from(QStringLiteral("users")).select(kUserColumns);
    // Leaves out users without an association. It takes an `is` test, since an ordinary SQL
    // comparison with null is never true.
    q.not_(kAssociationId, QStringLiteral("is"), QVariant());
    // Commas separate the conditions inside an `or` filter, so one typed by the user must not get
    // through. The second trim handles what the replacement leaves at the ends: "ann," becomes
    // "ann", and a lone "," becomes empty and adds no filter.
    const QString term =
        query.search.trimmed().replace(QLatin1Char(','), QLatin1Char(' ')).trimmed();
    if (!term.isEmpty())
        q.or_(members::containsAnyFilter({QStringLiteral("first_name"), QStringLiteral("last_name"),
                                          QStringLiteral("email"), QStringLiteral("phone"),
                                          QStringLiteral("role_slug")},
                                         term));
    const QDateTime now = platform::clock().now();
    const QString status = QStringLiteral("status");
    switch (query.filter) {
    // Needs both the flag and the status, while `inactive` looks at the flag alone. A user with
    // `is_active` true and status "suspended" is therefore in neither list.
    case SuperAdminUserFilter::active:
        q.eq(QStringLiteral("is_active"), true).eq(status, QStringLiteral("active"));
        break;
    case SuperAdminUserFilter::inactive:
        q.eq(QStringLiteral("is_active"), false);
        break;
    case SuperAdminUserFilter::suspended:
        q.eq(status, QStringLiteral("suspended"));
        break;
    case SuperAdminUserFilter::disabled:
        q.eq(status, QStringLiteral("disabled"));
        break;
    case SuperAdminUserFilter::underReview:
        q.in(status, QStringList{QStringLiteral("under_review"), QStringLiteral("investigation")});
        break;
    case SuperAdminUserFilter::verified:
        q.eq(QStringLiteral("is_email_verified"), true);
        break;
    case SuperAdminUserFilter::unverified:
        q.eq(QStringLiteral("is_email_verified"), false);
        break;
    case SuperAdminUserFilter::recentlyCreated:
        // 2592000 seconds are 30 days of 86400 seconds.
        q.gte(kCreatedAt, localTimestampText(now.addSecs(-2592000)));
        break;
    case SuperAdminUserFilter::recentlyActive:
        // 1209600 seconds are 14 days. Users whose `last_seen` is null drop out, as null passes no
        // comparison.
        q.gte(QStringLiteral("last_seen"), localTimestampText(now.addSecs(-1209600)));
        break;
    // Nothing is added to the query for these. Plan and payment data come from other tables, so
    // `buildUsersPage` applies those conditions to the fetched rows, and such a page can hold
    // fewer users than were read. Naming the cases instead of using `default` lets the compiler
    // warn when a new filter value isn't handled.
    case SuperAdminUserFilter::all:
    case SuperAdminUserFilter::paidPlan:
    case SuperAdminUserFilter::freePlan:
    case SuperAdminUserFilter::paymentParticipants:
        break;
    }
    const QString &sort = query.sort;
    if (sort == QLatin1String("name")) {
        q.order(QStringLiteral("first_name"), false, false)
            .order(QStringLiteral("last_name"), false, false);
    } else if (sort == QLatin1String("last_active")) {
        q.order(QStringLiteral("last_seen"), false, false);
    } else if (sort == QLatin1String("oldest")) {
        q.order(kCreatedAt, true, false);
    } else if (sort == QLatin1String("role")) {
        q.order(QStringLiteral("role_slug"), false, false);
    } else {
        // Also the fallback for a sort key that matches none of the above, so an unknown key gives
        // newest first rather than an error.
        q.order(kCreatedAt, false, false);
    }
    // Both ends of the range are included, so it asks for one row more than a page holds; that row
    // reveals whether another page follows. Page 0 reads rows 0 to 24 and page 1 reads 24 to 48,
    // so the extra row comes back as the first of the next page.
    const int from = query.page * SuperAdminUserQuery::kPageSize;
    q.range(from, from + SuperAdminUserQuery::kPageSize);
    return q;
}

// The parameters are taken by value because this is a coroutine: the copies live in its frame,
// whereas references to the caller's temporaries would dangle after the first suspension.
QCoro::Task<QJsonArray> SuperAdminUserService::_fetchRowsByUser(QString table, QString column,
                                                                QString columns,
                                                                QStringList userIds) const {
    if (userIds.isEmpty())
        co_return QJsonArray();
    // The cap covers all the given users together, not each one, so the counts of a whole page
    // come from at most 500 rows per table.
    const auto query = client().from(table).select(columns).in(column, userIds).limit(kRelatedCap);
    co_return co_await rowsOrNone(query);
}

// The order of the pushes is the contract with `_lookupsFrom`. Each of the seven reads is pushed
// even when its id list is empty, so a position always means the same table. A new read has to be
// added in both methods, and at the end to leave the existing offsets alone.
std::vector<QCoro::Task<QJsonArray>>
SuperAdminUserService::_startLookups(QStringList associationIds, QStringList userIds) const {
    // A QCoro task starts running when it is created, so filling this vector already starts the
    // reads side by side; awaiting them later only collects the results.
    std::vector<QCoro::Task<QJsonArray>> reads;
    const bool any = !associationIds.isEmpty();
    reads.push_back(rowsWhen(any, client()
                                      .from(QStringLiteral("associations"))
                                      .select(QStringLiteral("id, name, status"))
                                      .in(QStringLiteral("id"), associationIds)));
    // `plan:plan_id(...)` embeds the row that `plan_id` refers to as an object under the key
    // `plan`, which saves a separate plans read.
    reads.push_back(rowsWhen(
        any, client()
                 .from(QStringLiteral("subscriptions"))
                 .select(QStringLiteral("association_id, status, billing_interval, cancelled_at, "
                                        "purchase_price, purchase_price_yearly, "
                                        "plan:plan_id(name, display_name, price, price_yearly)"))
                 .in(kAssociationId, associationIds)));
    reads.push_back(_fetchRowsByUser(
        QStringLiteral("member_payments"), QStringLiteral("member_id"),
        QStringLiteral("member_id, gross_amount, platform_fee, net_amount_to_association, status"),
        userIds));
    // Just the key column is read, since one row per attendance is enough to count them by user.
    reads.push_back(_fetchRowsByUser(QStringLiteral("meeting_attendance"),
                                     QStringLiteral("member_id"), QStringLiteral("member_id"),
                                     userIds));
    reads.push_back(_fetchRowsByUser(QStringLiteral("live_meeting_participants"),
                                     QStringLiteral("user_id"), QStringLiteral("user_id"),
                                     userIds));
    // The voters' view names every ballot's voter, anonymous votes included, to staff; the
    // ballots view hides those.
    reads.push_back(_fetchRowsByUser(QStringLiteral("vote_voters"), QStringLiteral("voter_user_id"),
                                     QStringLiteral("voter_user_id"), userIds));
    reads.push_back(_fetchRowsByUser(QStringLiteral("super_admin_user_actions"),
                                     QStringLiteral("target_user_id"),
                                     QStringLiteral("target_user_id, action"), userIds));
    return reads;
}

// Needs seven results from `at` on. With `at` 5, the associations come from index 5 and the
// payments from index 7.
SuperAdminUserService::Lookups SuperAdminUserService::_lookupsFrom(const QList<QJsonArray> &results,
                                                                   qsizetype at) {
    Lookups out;
    out.associations = user_read::byKey(results.at(at), "id");
    out.subscriptions = user_read::byKey(results.at(at + 1), "association_id");
    out.related.payments = results.at(at + 2);
    out.related.attendance = results.at(at + 3);
    out.related.liveMeetings = results.at(at + 4);
    out.related.votes = results.at(at + 5);
    out.related.moderation = results.at(at + 6);
    return out;
}

QCoro::Task<SuperAdminUsersPageResult>
SuperAdminUserService::fetchUsers(SuperAdminUserQuery query) const {
    const core::PostgrestQuery read = usersQuery(query);
    const QJsonArray rows = co_await read.rows();
    // Without rows there are no ids to look up, so the batch is skipped and the default result
    // says there are no more pages.
    if (rows.isEmpty())
        co_return SuperAdminUsersPageResult{};
    std::vector<QCoro::Task<QJsonArray>> reads =
        _startLookups(distinctTexts(rows, "association_id"), distinctTexts(rows, "id"));
    // Tasks can't be copied, so the vector is moved in and must not be used afterwards. The
    // results come back in the order of the reads.
    auto awaitEveryReadTask = core::awaitEveryRead(std::move(reads));
    const QList<QJsonArray> results = co_await awaitEveryReadTask;
    const Lookups found = _lookupsFrom(results, 0);
    co_return buildUsersPage(rows, query.filter, found.associations, found.subscriptions,
                             found.related);
}

// Reads the rows where `column` equals `value`. With `orderBy` set, the order is descending, so
// the limit keeps the latest rows; an empty `orderBy` leaves the order open, which is enough for
// reads that are only counted. Failures give no rows.
QCoro::Task<QJsonArray> SuperAdminUserService::_safeSelect(QString table, QString columns,
                                                           QString column, QString value,
                                                           QString orderBy, int limit) const {
    core::PostgrestQuery query = client().from(table).select(columns).eq(column, value);
    if (!orderBy.isEmpty())
        query.order(orderBy, false);
    query.limit(limit);
    co_return co_await rowsOrNone(query);
}

QCoro::Task<SuperAdminUserDetails> SuperAdminUserService::fetchUserDetails(QString userId) const {
    // Everything keyed by the user starts with the user's own read; the association's two
    // lookups follow once the row names it.
    const QString userIdColumn = QStringLiteral("user_id");
    std::vector<QCoro::Task<QJsonArray>> reads;
    reads.push_back(client()
                        .from(QStringLiteral("users"))
                        .select(kUserColumns)
                        .eq(QStringLiteral("id"), userId)
                        .limit(1)
                        .rows());
    // At most 200 rows are read here and for the documents, so the figures taken from them stop at
    // 200.
    reads.push_back(_safeSelect(QStringLiteral("notifications"), QStringLiteral("id, is_read"),
                                userIdColumn, userId, QString(), 200));
    reads.push_back(_safeSelect(QStringLiteral("documents"), QStringLiteral("id"),
                                QStringLiteral("uploaded_by"), userId, QString(), 200));
    reads.push_back(
        _safeSelect(QStringLiteral("activity_logs"),
                    QStringLiteral("id, action, entity_type, description, severity, created_at"),
                    userIdColumn, userId, kCreatedAt, 8));
    reads.push_back(_safeSelect(QStringLiteral("super_admin_user_actions"),
                                QStringLiteral("id, action, reason, severity, created_at"),
                                QStringLiteral("target_user_id"), userId, kCreatedAt, 10));
    // The association isn't known yet, so its two lookups return empty without a request. They
    // still take up indexes 5 and 6, and the related reads land at 7 to 11.
    const QStringList none;
    const QStringList onlyUser{userId};
    std::vector<QCoro::Task<QJsonArray>> byUser = _startLookups(none, onlyUser);
    for (QCoro::Task<QJsonArray> &r : byUser)
        reads.push_back(std::move(r));
    auto awaitEveryReadTask = core::awaitEveryRead(std::move(reads));
    const QList<QJsonArray> results = co_await awaitEveryReadTask;
    // The user's own read isn't wrapped by `rowsOrNone`, so an empty array means that no row has
    // this id, not that the read failed.
    if (results.first().isEmpty())
        throw SuperAdminStateError(QStringLiteral("User not found."));
    const QJsonObject row = results.first().first().toObject();
    const QString associationId = assoc_read::text(row.value(QLatin1String("association_id")));
    // Unlike the page query, the details read doesn't filter on the association, so a user without
    // one can get here. The second batch then sends nothing and the summary is built without
    // association and plan rows.
    const QStringList associationIds =
        associationId.isEmpty() ? QStringList() : QStringList{associationId};
    std::vector<QCoro::Task<QJsonArray>> byAssociation = _startLookups(associationIds, none);
    auto awaitEveryReadTask2 = core::awaitEveryRead(std::move(byAssociation));
    const QList<QJsonArray> lookups = co_await awaitEveryReadTask2;
    Lookups found = _lookupsFrom(lookups, 0);
    // The second batch was started without user ids, so its related rows are empty. They are
    // replaced by those of the first batch, and this has to happen before the summary is built
    // from `found`.
    found.related = _lookupsFrom(results, kDetailsLookupsAt).related;
    const SuperAdminUserSummary summary =
        buildUserSummary(row, found.associations, found.subscriptions, found.related);
    // Indexes 1 to 4 follow the order of the pushes above: notifications, documents, activity,
    // moderation.
    co_return buildUserDetails(summary, results[1], results[2], results[3], results[4]);
}

void SuperAdminUserService::_requireSession() const {
    if (!client().auth().currentUser())
        throw SuperAdminStateError(QStringLiteral("Super Admin session unavailable."));
}

// The common path of the staff actions. The session check comes first, so nothing is sent when it
// fails. Since this is a coroutine, that exception too arrives when the task is awaited, not at
// the call.
QCoro::Task<> SuperAdminUserService::_call(QString procedure, QJsonObject args) const {
    _requireSession();
    const auto call = client().rpc(procedure, args);
    co_await call.execute();
}

// All three parameters are strings, so swapped arguments still compile; the order is reason,
// status, user.
QCoro::Task<> SuperAdminUserService::updateUserStatus(QString reason, QString status,
                                                      QString userId) const {
    const QJsonObject args{{QStringLiteral("p_user_id"), userId},
                           {QStringLiteral("p_status"), status},
                           {QStringLiteral("p_reason"), reason}};
    const QString procedure = QStringLiteral("super_admin_update_user_status");
    co_await _call(procedure, args);
}

// Each user is a separate procedure call, so nothing is rolled back when a later one fails: with
// three ids and a failure on the second, the first stays changed and the third is never tried. An
// empty list does nothing, not even the session check.
QCoro::Task<> SuperAdminUserService::bulkUpdateStatus(QString reason, QString status,
                                                      QStringList userIds) const {
    for (const QString &id : userIds)
        co_await updateUserStatus(reason, status, id);
}

// `verified` is the state to set, not a toggle, so the same call serves to grant and to withdraw
// verification.
QCoro::Task<> SuperAdminUserService::setUserVerification(QString reason, QString userId,
                                                         bool verified) const {
    const QJsonObject args{{QStringLiteral("p_user_id"), userId},
                           {QStringLiteral("p_verified"), verified},
                           {QStringLiteral("p_reason"), reason}};
    const QString procedure = QStringLiteral("super_admin_set_user_verification");
    co_await _call(procedure, args);
}

QCoro::Task<> SuperAdminUserService::sendPlatformNotice(QString message, QString title,
                                                        QString userId) const {
    const QJsonObject args{{QStringLiteral("p_user_id"), userId},
                           {QStringLiteral("p_title"), title},
                           {QStringLiteral("p_message"), message}};
    const QString procedure = QStringLiteral("super_admin_send_user_notice");
    co_await _call(procedure, args);
}

// Exports exactly the users it is given and fetches no further pages. The returned text is the
// same as the one that replaces the clipboard's content.
QString SuperAdminUserService::exportUsersCsv(const QList<SuperAdminUserSummary> &users) const {
    const QString text = usersCsv(users);
    platform::clipboard().setText(text);
    return text;
}

// Built without a client, so the service works on the shared backend instance.
const core::Provider<std::shared_ptr<SuperAdminUserService>> superAdminUserServiceProvider{
    [](core::Ref) { return std::make_shared<SuperAdminUserService>(); },
    core::ProviderOptions{false, QStringLiteral("superAdminUserServiceProvider")}};

// Keyed by the whole query: a different page, search, filter or sort is a separate entry with its
// own load, while equal queries share one.
const core::ProviderFamily<core::FutureProvider<SuperAdminUsersPageResult>, SuperAdminUserQuery>
    superAdminUsersProvider{
        [](core::Ref ref, SuperAdminUserQuery query) -> QCoro::Task<SuperAdminUsersPageResult> {
            // The local pointer is held in the coroutine's frame and keeps the service alive until
            // the load ends; `fetchUsers` uses `this` again after its awaits.
            const std::shared_ptr<SuperAdminUserService> service =
                ref.read(superAdminUserServiceProvider);
            co_return co_await service->fetchUsers(query);
        },
        core::ProviderOptions::autoDisposed(QStringLiteral("superAdminUsersProvider"))};

// Keyed by the user id, with the service held across the await in the same way as above.
const core::ProviderFamily<core::FutureProvider<SuperAdminUserDetails>, QString>
    superAdminUserDetailsProvider{
        [](core::Ref ref, QString userId) -> QCoro::Task<SuperAdminUserDetails> {
            const std::shared_ptr<SuperAdminUserService> service =
                ref.read(superAdminUserServiceProvider);
            co_return co_await service->fetchUserDetails(userId);
        },
        core::ProviderOptions::autoDisposed(QStringLiteral("superAdminUserDetailsProvider"))};

} // namespace kelmar::super_admin
