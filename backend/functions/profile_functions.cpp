#include "functions/profile_functions.h"

#include "core/backend.h"
#include "functions/function_support.h"
#include "storage/object_files.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kelmar::backend {

namespace {

QCoro::Task<HttpResponse> deleteUserAccount(FunctionCall call) {
    if (auto refused = refuseUnlessUserPost(call, QStringLiteral("Sign in to delete an account.")))
        co_return *refused;
    // No id, or the caller's own: the caller's own account, taken from the token. Any other id
    // is an administrator deleting a member.
    const QJsonValue userId = call.body.value(QLatin1String("userId"));
    if (!userId.isUndefined() && (!userId.isString() || !isUuid(userId.toString())))
        co_return failure(400, QStringLiteral("userId is required."));
    const QString target = userId.isString() ? userId.toString() : call.caller.userId;
    const QList<PgParam> params{call.caller.userId, target};
    Backend &backend = *call.backend;
    auto runTask =
        backend.pool().run(serverIdentityFor(call),
                           "select kelmar.delete_member_account($1::uuid, $2::uuid)::text", params);
    PgResult r = co_await runTask;
    if (!r.ok())
        co_return procedureFailure(r, QStringLiteral("Unable to delete the account."));

    // The rows are committed; the avatar files follow. One left behind by a failure here is an
    // orphan the storage sweep removes at the next start.
    const QJsonObject done = QJsonDocument::fromJson(r.value(0, 0)).object();
    const QJsonArray objectIds = done.value(QLatin1String("object_ids")).toArray();
    removeCommittedFiles(backend, objectIds);
    co_return HttpResponse::json(200, QJsonObject{{"ok", true}});
}

} // namespace

void registerProfileFunctions(FunctionRegistry &registry) {
    // The handler answers a missing session itself, in the reply shape the client reads.
    const FunctionOptions anyone{.requireUser = false, .browserGet = false};
    registry.add(QStringLiteral("delete-user-account"), deleteUserAccount, anyone);
}

} // namespace kelmar::backend
