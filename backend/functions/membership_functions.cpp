/*
 * Accepts a join request and invites the new member by mail. The steps run in a fixed order:
 * approve the request, create the account, generate an invitation link, queue the mail. No single
 * transaction spans them, so each failure after the approval undoes by hand what came before it.
 * Replies have the shape {success, error}, including those for a missing session or a wrong
 * method.
 */
#include "functions/membership_functions.h"

#include "auth/auth_service.h"
#include "core/backend.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

namespace kelmar::backend {

namespace {

// Sent when the account cannot be created because its email is already taken.
const char kAlreadyRegistered[] = "This email is already registered as a member of an association.";

HttpResponse refusal(int status, const QString &message) {
    return HttpResponse::json(status, QJsonObject{{"success", false}, {"error", message}});
}

// The approval procedure tells its refusals by SQLSTATE with a message meant for the
// administrator; anything else is an internal fault whose details stay in the server.
HttpResponse approvalRefusal(const PgResult &r) {
    // Call this only with a failed result, since r.error is read without a check. P0403 becomes
    // 403 and P0409 becomes 409, each with the database's own message.
    const QString state = r.error->sqlState;
    if (state == QLatin1String("P0403"))
        return refusal(403, r.error->message);
    if (state == QLatin1String("P0409"))
        return refusal(409, r.error->message);
    qWarning("join request approval failed: %s %s", qPrintable(state),
             qPrintable(r.error->message));
    return refusal(500, QStringLiteral("Unable to send the registration email."));
}

// Takes 32 hexadecimal digits of either case in groups of 8-4-4-4-12. The pattern is static, so it
// is built once.
bool isUuid(const QString &s) {
    static const QRegularExpression uuid(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return uuid.match(s).hasMatch();
}

// The site's password panel exchanges the token for a session and sets the first password.
QString invitationLink(const Backend &backend, const QString &token) {
    // The token is percent-encoded because a character such as "&" or "+" would otherwise change
    // the meaning of the query string.
    return backend.siteUrl() + QStringLiteral("/?token_hash=") +
           QString::fromLatin1(QUrl::toPercentEncoding(token)) + QStringLiteral("&type=invite");
}

} // namespace

// Approves first, because the reply to the approval supplies the email and names that the later
// steps use. The database function gets the caller's id and decides whether that caller may
// approve.
QCoro::Task<HttpResponse> MembershipFunctions::sendInvitation(FunctionCall call) {
    if (call.request.method != "POST")
        co_return refusal(405, QStringLiteral("Method not allowed"));
    if (!call.caller.hasUser())
        co_return refusal(401, QStringLiteral("Sign in to accept join requests."));
    const QJsonValue requestId = call.body.value(QLatin1String("requestId"));
    if (!requestId.isString() || !isUuid(requestId.toString()))
        co_return refusal(400, QStringLiteral("requestId is required."));
    // Looked up before the approval, so a missing service ends the call while there is still
    // nothing to undo.
    AuthService *auth = AuthService::of(*call.backend);
    if (!auth)
        co_return refusal(500, QStringLiteral("Unable to send the registration email."));

    const QString id = requestId.toString();
    const QList<PgParam> params{call.caller.userId, id};
    auto runTask = call.backend->pool().run(
        serviceIdentity(), "select kelmar.approve_join_request($1::uuid, $2::uuid)::text", params);
    PgResult approved = co_await runTask;
    if (!approved.ok())
        co_return approvalRefusal(approved);
    const QJsonObject req = QJsonDocument::fromJson(approved.value(0, 0)).object();
    const QString email = req.value("email").toString();

    // Undo the approval when the invitation cannot go out, so the request stays in the queue.
    auto reopen = [&call, id]() -> QCoro::Task<void> {
        // The lambda is itself a coroutine and reads its captures from the lambda object. It must
        // therefore stay a named local that is awaited before this function returns, as each use
        // below does.
        const QList<PgParam> p{id};
        auto runTask2 = call.backend->pool().run(serviceIdentity(),
                                                 "select kelmar.reopen_join_request($1::uuid)", p);
        co_await runTask2;
    };

    NewUser invited;
    invited.email = email;
    invited.userMetadata =
        QJsonObject{{"first_name", req.value("first_name")}, {"last_name", req.value("last_name")}};
    // Ties the account to the join request it came from.
    invited.appMetadata = QJsonObject{{"join_request_id", id}};
    AuthResult<QJsonObject> created = co_await auth->createUser(invited);
    if (!created.ok()) {
        // No account exists at this point, so reopening the request is the whole undo.
        co_await reopen();
        if (created.error->code == AuthError::emailExists().code)
            co_return refusal(409, QString::fromLatin1(kAlreadyRegistered));
        co_return refusal(400, created.error->message);
    }
    // Kept because both later failures need it to delete the account again.
    const QString userId = created.value.value("id").toString();
    auto generateLinkTask = auth->generateLink(QStringLiteral("invite"), email,
                                               call.backend->siteUrl() + QStringLiteral("/"));
    AuthResult<GeneratedLink> link = co_await generateLinkTask;
    if (!link.ok()) {
        // The account goes before the request is reopened. Otherwise a new attempt could find the
        // request in the queue while the email is still taken, and end in 409.
        co_await auth->deleteUser(userId);
        co_await reopen();
        co_return refusal(500, QStringLiteral("Unable to send the registration email."));
    }

    const QString association = req.value("association_name").toString();
    const QString url = invitationLink(*call.backend, link.value.hashedToken);
    const QString subject =
        QStringLiteral("Your membership of %1 has been approved").arg(association);
    // The three values are filled in by one arg() call in a single pass, so a first name
    // containing "%2" is not replaced by the association's name.
    const QString body =
        QStringLiteral("Hello %1,\n\nyour request to join %2 on Kelmar has been approved. Follow "
                       "this link to choose your password and complete your registration:\n%3\n\n"
                       "The link expires in 24 hours.")
            .arg(req.value("first_name").toString(), association, url);
    const QJsonObject payload{{"request_id", id},
                              {"association_id", req.value("association_id")},
                              {"type", "member_invitation"}};
    // The order has to match $1 to $6 of the statement. The payload goes last as compact JSON
    // text, which the statement casts to jsonb.
    const QList<PgParam> mailParams{
        email,
        subject,
        body,
        url,
        QStringLiteral("invite"),
        QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))};
    auto runTask3 = call.backend->pool().run(
        serviceIdentity(), "select kelmar.send_logged_mail($1, $2, $3, $4, $5, $6::jsonb)",
        mailParams);
    PgResult mailed = co_await runTask3;
    // Without the mail the invited person would never receive the link, so the account and the
    // approval are both taken back.
    if (!mailed.ok()) {
        qWarning("queueing the invitation failed: %s", qPrintable(mailed.error->message));
        co_await auth->deleteUser(userId);
        co_await reopen();
        co_return refusal(500, QStringLiteral("Unable to send the registration email."));
    }
    // Success means that the mail was accepted for sending, not that it has arrived.
    co_return HttpResponse::json(200, QJsonObject{{"success", true}});
}

void registerMembershipFunctions(FunctionRegistry &registry) {
    auto functions = std::make_shared<MembershipFunctions>();
    // The handler answers a missing session itself, in the reply shape the client reads.
    const FunctionOptions anyone{.requireUser = false, .browserGet = false};
    registry.add(
        QStringLiteral("send-member-registration-invitation"),
        [functions](FunctionCall call) { return functions->sendInvitation(std::move(call)); },
        anyone);
}

} // namespace kelmar::backend
