#include "functions/profile_functions.h"

#include "core/backend.h"
#include "functions/function_support.h"

namespace kelmar::backend {

namespace {

QCoro::Task<HttpResponse> deleteUserAccount(FunctionCall call) {
    if (auto refused = refuseUnlessUserPost(call, QStringLiteral("Sign in to delete an account.")))
        co_return *refused;
    const QJsonValue userId = call.body.value(QLatin1String("userId"));
    if (!userId.isString() || !isUuid(userId.toString()))
        co_return failure(400, QStringLiteral("userId is required."));
    const QList<PgParam> params{call.caller.userId, userId.toString()};
    PgResult r = co_await call.backend->pool().run(
        serverIdentityFor(call), "select kelmar.delete_member_account($1::uuid, $2::uuid)::text",
        params);
    if (!r.ok())
        co_return procedureFailure(r, QStringLiteral("Unable to delete the account."));
    co_return HttpResponse::json(200, QJsonObject{{"ok", true}});
}

} // namespace

void registerProfileFunctions(FunctionRegistry &registry) {
    // The handler answers a missing session itself, in the reply shape the client reads.
    const FunctionOptions anyone{.requireUser = false, .browserGet = false};
    registry.add(QStringLiteral("delete-user-account"), deleteUserAccount, anyone);
}

} // namespace kelmar::backend
