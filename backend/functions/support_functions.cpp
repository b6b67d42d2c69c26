/*
 * Takes a support mail from a signed-in user, checks the types and lengths of its three texts, and
 * hands it with the caller's id to a database procedure that decides the outcome.
 */
#include "functions/support_functions.h"

#include "core/backend.h"
#include "functions/function_support.h"

namespace kelmar::backend {

namespace {

QCoro::Task<HttpResponse> sendNotificationEmail(FunctionCall call) {
    if (auto refused = refuseUnlessUserPost(call, QStringLiteral("Sign in to send support mail.")))
        co_return *refused;
    const QJsonValue to = call.body.value(QLatin1String("to"));
    const QJsonValue subject = call.body.value(QLatin1String("subject"));
    const QJsonValue text = call.body.value(QLatin1String("text"));
    if (!to.isString() || !subject.isString() || !text.isString())
        co_return failure(400, QStringLiteral("to, subject and text are required."));
    // Lengths count UTF-16 units, as QString does, and the limits are inclusive: a subject of 300
    // passes and one of 301 is refused.
    if (to.toString().size() > 320 || subject.toString().size() > 300 ||
        text.toString().size() > 10000)
        co_return failure(400, QStringLiteral("The mail is too long."));
    // The sender is the session's user, not a field of the body.
    const QList<PgParam> params{call.caller.userId, to.toString(), subject.toString(),
                                text.toString()};
    auto runTask = call.backend->pool().run(
        serverIdentityFor(call), "select kelmar.support_notification_email($1::uuid, $2, $3, $4)",
        params);
    PgResult r = co_await runTask;
    if (!r.ok())
        co_return procedureFailure(r, QStringLiteral("Unable to send the support mail."));
    co_return HttpResponse::json(200, QJsonObject{{"ok", true}});
}

} // namespace

void registerSupportFunctions(FunctionRegistry &registry) {
    // No user is required at the registry because sendNotificationEmail refuses a missing session
    // itself, with its own message.
    const FunctionOptions anyone{.requireUser = false, .browserGet = false};
    registry.add(QStringLiteral("send-notification-email"), sendNotificationEmail, anyone);
}

} // namespace kelmar::backend
