/*
 * Reads the staff directory from the backend's tables and sends every change to one backend
 * function. A directory load needs a signed-in user; it fetches the caller's own staff row, then
 * one page of staff rows, then the users rows matching that page, and joins them into records.
 * Changes build a JSON body and pass through a single invoke step, which accepts a reply only if
 * it states success. Refusals come out as one exception type whose text has a prefix that the
 * interface strips before showing it.
 */
#include "features/super_admin/admins/super_admin_directory_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/backend/postgrest_query.h"
#include "features/members/services/member_search.h"

#include <QHash>
#include <QJsonArray>

namespace kelmar::super_admin {

// The text from what() carries the prefix and m_message does not: "No access" is thrown as "Bad
// state: No access".
SuperAdminStateError::SuperAdminStateError(const QString &message)
    : std::runtime_error((QStringLiteral("Bad state: ") + message).toStdString())
    , m_message(message) {}

// Cuts the first occurrence wherever it stands, for 11 characters, the prefix's length with its
// final space. Text without it is returned unchanged.
QString withoutBadState(const QString &text) {
    QString out = text;
    const int at = out.indexOf(QLatin1String("Bad state: "));
    if (at >= 0)
        out.remove(at, 11);
    return out;
}

const QString SuperAdminDirectoryService::kFallback =
    QStringLiteral("Unable to complete Super Admin management action.");
// Has to cover each column that fromMap reads, plus auth_user_id for the join with users. A column
// left out raises no error: its field would just come out empty or false.
const QString SuperAdminDirectoryService::kColumns = QStringLiteral(
    "id, auth_user_id, email, first_name, last_name, display_name, phone, avatar_url, job_title, "
    "department, access_level, is_platform_owner, status, is_active, created_at, last_login_at, "
    "must_change_password");

SuperAdminDirectoryService::SuperAdminDirectoryService(core::BackendClient *client)
    : m_client(client) {}

// Resolved on each call; a client passed to the constructor takes precedence over the shared
// instance.
core::BackendClient &SuperAdminDirectoryService::client() const {
    return m_client ? *m_client : core::BackendClient::instance();
}

// Builds the request for one page without sending it. The search and the filter narrow the result
// together.
core::PostgrestQuery
SuperAdminDirectoryService::listQuery(const SuperAdminDirectoryQuery &query) const {
    core::PostgrestQuery q = client().from(QStringLiteral("super_admins")).select(kColumns);
    // Commas separate the conditions inside a PostgREST "or" filter, so one typed by the user
    // would split the condition; "a,b" is searched as "a b".
    const QString search = query.search.trimmed().replace(QLatin1Char(','), QLatin1Char(' '));
    if (!search.isEmpty())
        q.or_(members::containsAnyFilter({QStringLiteral("display_name"),
                                          QStringLiteral("first_name"), QStringLiteral("last_name"),
                                          QStringLiteral("email"), QStringLiteral("department"),
                                          QStringLiteral("job_title")},
                                         search));
    switch (query.filter) {
    case SuperAdminDirectoryFilter::all:
        break;
    // Active needs both columns, while inactive looks at the flag alone. A suspended row whose
    // flag is still true is therefore in neither of these two, only under suspended.
    case SuperAdminDirectoryFilter::active:
        q.eq(QStringLiteral("is_active"), true)
            .eq(QStringLiteral("status"), QStringLiteral("active"));
        break;
    case SuperAdminDirectoryFilter::inactive:
        q.eq(QStringLiteral("is_active"), false);
        break;
    case SuperAdminDirectoryFilter::suspended:
        q.eq(QStringLiteral("status"), QStringLiteral("suspended"));
        break;
    case SuperAdminDirectoryFilter::owners:
        q.eq(QStringLiteral("is_platform_owner"), true);
        break;
    // Means everyone who is not an owner, so support and auditor staff are included.
    case SuperAdminDirectoryFilter::admins:
        q.eq(QStringLiteral("is_platform_owner"), false);
        break;
    }
    // Asks for one row more than a page shows, as the range includes both ends: page 2 requests
    // rows 40 to 60, which is 21. The extra row only tells whether another page follows.
    const int from = query.page * 20;
    q.order(QStringLiteral("created_at"), false, false).range(from, from + 20);
    return q;
}

// The query is taken by value because it is used again after the first wait, when a caller's
// temporary could be gone.
QCoro::Task<SuperAdminDirectoryResult>
SuperAdminDirectoryService::fetchDirectory(SuperAdminDirectoryQuery query) const {
    core::BackendClient &backend = client();
    const std::optional<core::User> user = backend.auth().currentUser();
    // Checked before any request, so without a session nothing is sent.
    if (!backend.auth().currentSession() || !user)
        throw SuperAdminStateError(QStringLiteral("Super Admin session unavailable."));
    SuperAdminDirectoryResult result;
    const auto ownQuery = backend.from(QStringLiteral("super_admins"))
                              .select(QStringLiteral("id, is_platform_owner, is_active, status"))
                              .eq(QStringLiteral("auth_user_id"), user->id);
    const std::optional<QJsonObject> own = co_await ownQuery.maybeSingle();
    // Without an own row the id stays unset and both flags stay false.
    if (own) {
        const QJsonValue id = own->value(QLatin1String("id"));
        if (!id.isNull() && !id.isUndefined())
            result.currentSuperAdminId = id.toVariant().toString();
        const QJsonValue status = own->value(QLatin1String("status"));
        // Requires a real JSON true and the status "active" in any case; a missing or non-text
        // status counts as not active.
        result.currentIsActive = own->value(QLatin1String("is_active")).toBool(false) &&
                                 own->value(QLatin1String("is_active")).isBool() &&
                                 (status.isString() ? status.toString() : QString()).toLower() ==
                                     QLatin1String("active");
        const QJsonValue owner = own->value(QLatin1String("is_platform_owner"));
        // Ownership depends on being active, so a suspended owner is reported as no owner.
        result.currentIsOwner = result.currentIsActive && owner.isBool() && owner.toBool();
    }

    const core::PostgrestQuery list = listQuery(query);
    const QJsonArray rows = co_await list.rows();
    // Collects the account ids so that a single request can fetch the users of the whole page.
    // Rows without an account id are skipped here but still become records below.
    QStringList ids;
    for (const QJsonValue &row : rows) {
        const QJsonValue v = row.toObject().value(QLatin1String("auth_user_id"));
        const QString id = v.isString() ? v.toString() : QString();
        if (!id.isEmpty())
            ids.append(id);
    }
    QHash<QString, QJsonObject> users;
    // With no ids there is nothing to match, so the second request is left out.
    if (!ids.isEmpty()) {
        const auto usersQuery = backend.from(QStringLiteral("users"))
                                    .select(QStringLiteral("id, is_email_verified, last_seen"))
                                    .in(QStringLiteral("id"), ids);
        const QJsonArray userRows = co_await usersQuery.rows();
        for (const QJsonValue &u : userRows)
            users.insert(u.toObject().value(QLatin1String("id")).toVariant().toString(),
                         u.toObject());
    }
    // Stops at 20 to drop the extra row. A row with no matching user is passed on without one, and
    // fromMap then decides verification from the staff row.
    for (int i = 0; i < rows.size() && i < 20; ++i) {
        const QJsonObject row = rows.at(i).toObject();
        const QString authId = row.value(QLatin1String("auth_user_id")).toString();
        const auto it = users.constFind(authId);
        result.records.append(SuperAdminDirectoryRecord::fromMap(
            row, it == users.constEnd() || authId.isEmpty() ? std::nullopt
                                                            : std::optional<QJsonObject>(*it)));
    }
    result.hasMore = rows.size() > 20;
    co_return result;
}

// Texts are trimmed and the email is also lowercased, so " Ann " is sent as "Ann". The access
// level goes out exactly as chosen.
QJsonObject SuperAdminDirectoryService::inviteBody(const CreateSuperAdminRequest &r) {
    return {{QStringLiteral("action"), QStringLiteral("invite")},
            {QStringLiteral("firstName"), r.firstName.trimmed()},
            {QStringLiteral("lastName"), r.lastName.trimmed()},
            {QStringLiteral("email"), r.email.trimmed().toLower()},
            {QStringLiteral("accessLevel"), r.accessLevel},
            {QStringLiteral("phone"), r.phone.trimmed()},
            {QStringLiteral("jobTitle"), r.jobTitle.trimmed()},
            {QStringLiteral("department"), r.department.trimmed()}};
}

// The reason key is always present: no reason is sent as JSON null, while a blank one is sent as
// an empty string.
QJsonObject SuperAdminDirectoryService::deleteBody(const QString &superAdminId,
                                                   const std::optional<QString> &reason) {
    return {{QStringLiteral("action"), QStringLiteral("delete")},
            {QStringLiteral("superAdminId"), superAdminId},
            {QStringLiteral("reason"), reason ? QJsonValue(reason->trimmed()) : QJsonValue()}};
}

// Returns normally only when the reply is an object whose "ok" is a JSON true; everything else
// throws. The error is used as the message if it yields text, so 403 becomes "403", and an empty,
// missing or structured one gives the fallback.
void SuperAdminDirectoryService::checkReply(const QJsonValue &reply) {
    if (reply.isObject()) {
        const QJsonObject o = reply.toObject();
        const QJsonValue ok = o.value(QLatin1String("ok"));
        if (ok.isBool() && ok.toBool())
            return;
        const QJsonValue error = o.value(QLatin1String("error"));
        const QString text = error.isString() ? error.toString()
                             : (error.isNull() || error.isUndefined())
                                 ? QString()
                                 : error.toVariant().toString();
        if (!text.isEmpty())
            throw SuperAdminStateError(text);
    }
    throw SuperAdminStateError(kFallback);
}

// Every change goes through here, so callers see success as a normal return and a refusal as an
// exception.
QCoro::Task<> SuperAdminDirectoryService::_invoke(QJsonObject body) const {
    core::FunctionResponse reply;
    try {
        const QString name = QLatin1String(kFunction);
        QCoro::Task<core::FunctionResponse> call = client().functions().invoke(name, body);
        reply = co_await call;
    } catch (const core::FunctionException &e) {
        checkReply(e.details());
    }
    checkReply(reply.data);
}

QCoro::Task<> SuperAdminDirectoryService::invite(CreateSuperAdminRequest request) const {
    const QJsonObject body = inviteBody(request);
    co_await _invoke(body);
}

QCoro::Task<> SuperAdminDirectoryService::updateRole(QString superAdminId,
                                                     QString accessLevel) const {
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("update_role")},
                           {QStringLiteral("superAdminId"), superAdminId},
                           {QStringLiteral("accessLevel"), accessLevel}};
    co_await _invoke(body);
}

QCoro::Task<> SuperAdminDirectoryService::resendPasswordSetup(QString superAdminId) const {
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("resend_setup")},
                           {QStringLiteral("superAdminId"), superAdminId}};
    co_await _invoke(body);
}

// The trailing underscore is needed because delete is a C++ keyword.
QCoro::Task<> SuperAdminDirectoryService::delete_(QString superAdminId,
                                                  std::optional<QString> reason) const {
    const QJsonObject body = deleteBody(superAdminId, reason);
    co_await _invoke(body);
}

const core::Provider<std::shared_ptr<SuperAdminDirectoryService>>
    superAdminDirectoryServiceProvider{[](core::Ref) {
        return std::make_shared<SuperAdminDirectoryService>();
    }};

// Each combination of page, search and filter has its own entry, since these are what the query's
// comparison uses.
const core::ProviderFamily<core::FutureProvider<SuperAdminDirectoryResult>,
                           SuperAdminDirectoryQuery>
    superAdminDirectoryProvider{
        [](core::Ref ref,
           SuperAdminDirectoryQuery query) -> QCoro::Task<SuperAdminDirectoryResult> {
            // The shared pointer is held in the coroutine's frame, so the service stays alive
            // until the load has finished.
            const std::shared_ptr<SuperAdminDirectoryService> service =
                ref.read(superAdminDirectoryServiceProvider);
            co_return co_await service->fetchDirectory(query);
        },
        core::ProviderOptions::autoDisposed(QStringLiteral("superAdminDirectoryProvider"))};

} // namespace kelmar::super_admin
