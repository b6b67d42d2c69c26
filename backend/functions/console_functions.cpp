/*
 * Answers two staff endpoints: one invites, re-mails, re-levels or deletes staff accounts, the
 * other deletes an association. Each handler refuses a call that is not a signed-in POST, checks
 * the shape of the body, and leaves the question of who may do what to a SQL procedure that gets
 * the caller's id as its first argument. manageStaff picks the action and hands invite and
 * resend_setup to coroutines of their own, which fetch a link from the auth service between two
 * procedure calls. A procedure's JSON becomes the reply, except after an association deletion,
 * which removes files and then answers a bare ok.
 */
#include "functions/console_functions.h"

#include "auth/auth_service.h"
#include "core/backend.h"
#include "functions/function_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace kelmar::backend {

namespace {

// The user sees this text when a failure carries no message meant for them.
const char kFallback[] = "Unable to complete Super Admin management action.";

// A text field of the body, trimmed; none when it is not a text or longer than `limit`.
std::optional<QString> textField(const QJsonObject &body, const char *key, int limit,
                                 bool required) {
    // An absent or null optional field gives an empty text, so the caller can tell it from
    // nullopt, which means the field was sent but cannot be used. A required field that is absent
    // falls through to the next check and fails there.
    const QJsonValue v = body.value(QLatin1String(key));
    if ((v.isUndefined() || v.isNull()) && !required)
        return QString();
    if (!v.isString())
        return std::nullopt;
    // Trimming comes before both checks, so outer blanks neither count towards the limit nor
    // satisfy a required field: "  " gives nullopt when required and an empty text when not. The
    // size counts UTF-16 units, so an emoji takes two or more.
    const QString text = v.toString().trimmed();
    if (text.size() > limit || (required && text.isEmpty()))
        return std::nullopt;
    return text;
}

// The token is percent-encoded because it may hold characters with a meaning in a query: "a+b"
// becomes "a%2Bb". `type` is appended as it stands and so must be a plain word, like the "invite"
// and "recovery" passed here.
QString setupLink(const Backend &backend, const QString &token, const QString &type) {
    return backend.siteUrl() + QStringLiteral("/?super_admin_invite=1&token_hash=") +
           QString::fromLatin1(QUrl::toPercentEncoding(token)) + QStringLiteral("&type=") + type;
}

QString jsonText(const QJsonObject &o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Expects one row whose first column is a JSON object in text form, which is why the statements
// passed through here end in ::text.
HttpResponse answer(const PgResult &r) {
    if (!r.ok())
        return procedureFailure(r, QString::fromLatin1(kFallback));
    return HttpResponse::json(200, QJsonDocument::fromJson(r.value(0, 0)).object());
}

// Works in three steps: the database says whether the invite may go ahead, the auth service makes
// the login and its link, and a second procedure records the staff row. Checking first keeps a
// refused invite from leaving a login behind; the last step can still fail, and then the login is
// deleted again.
QCoro::Task<HttpResponse> invite(FunctionCall call, AuthService *auth) {
    // The reference points into the coroutine's own copy of the call, so it stays valid across the
    // awaits as long as the call is not moved away.
    const QJsonObject &b = call.body;
    const std::optional<QString> first = textField(b, "firstName", 100, true);
    const std::optional<QString> last = textField(b, "lastName", 100, true);
    const std::optional<QString> emailText = textField(b, "email", 254, true);
    const std::optional<QString> level = textField(b, "accessLevel", 20, true);
    const std::optional<QString> phone = textField(b, "phone", 40, false);
    const std::optional<QString> jobTitle = textField(b, "jobTitle", 120, false);
    const std::optional<QString> department = textField(b, "department", 120, false);
    if (!first || !last)
        co_return failure(400, QStringLiteral("First name and last name are required."));
    // A missing, overlong or unacceptable address ends up as an empty text here, so one test
    // covers them.
    const QString email = emailText ? AuthService::normalizeEmail(*emailText) : QString();
    if (email.isEmpty())
        co_return failure(400, QStringLiteral("Enter a valid email address."));
    if (!level)
        co_return failure(400, QStringLiteral("Choose a valid Super Admin role."));
    // These fields are optional, so nullopt means a wrong type or too many characters; an absent
    // field is an empty text and passes.
    if (!phone || !jobTitle || !department)
        co_return failure(400, QStringLiteral("The profile fields are too long."));

    // The statements run as the service role, so the database learns who is asking from the user
    // id passed as $1.
    const DbIdentity identity = serverIdentityFor(call);
    // The level is lowered here and again in the profile, so "Owner" is checked and recorded under
    // the same spelling, "owner".
    const QList<PgParam> checkParams{call.caller.userId, email, level->toLower()};
    auto runTask = call.backend->pool().run(
        identity, "select kelmar.super_admin_invite_check($1::uuid, $2, $3)", checkParams);
    PgResult checked = co_await runTask;
    if (!checked.ok())
        co_return procedureFailure(checked, QString::fromLatin1(kFallback));

    auto generateLinkTask = auth->generateLink(QStringLiteral("invite"), email,
                                               call.backend->siteUrl() + QStringLiteral("/"));
    AuthResult<GeneratedLink> link = co_await generateLinkTask;
    if (!link.ok()) {
        // A taken address is something the caller can act on and gets its own 409; other auth
        // errors end in the general 500.
        if (link.error->code == AuthError::emailExists().code)
            co_return failure(409,
                              QStringLiteral("This email address already has a Kelmar account."));
        co_return failure(500, QString::fromLatin1(kFallback));
    }
    const QString login = link.value.user.value("id").toString();
    // The optionals were tested above, so they can be dereferenced. A new field needs its own test
    // before this point.
    const QJsonObject profile{{"firstName", *first},      {"lastName", *last},
                              {"email", email},           {"accessLevel", level->toLower()},
                              {"phone", *phone},          {"jobTitle", *jobTitle},
                              {"department", *department}};
    const QString url = setupLink(*call.backend, link.value.hashedToken, QStringLiteral("invite"));
    const QList<PgParam> params{call.caller.userId, login, jsonText(profile), url};
    // What the procedure writes takes effect together or not at all, but the login was made
    // outside that transaction and needs the explicit removal below.
    auto runTask2 = call.backend->pool().run(
        identity, "select kelmar.super_admin_invite($1::uuid, $2::uuid, $3::jsonb, $4)::text",
        params);
    PgResult made = co_await runTask2;
    if (!made.ok()) {
        // The login was made for this row only: without the row it goes too.
        co_await auth->deleteUser(login);
        co_return procedureFailure(made, QString::fromLatin1(kFallback));
    }
    co_return answer(made);
}

// The account is looked up first because its state decides the kind of link: a pending one gets
// "invite", another "recovery". `target` has already passed isUuid in manageStaff.
QCoro::Task<HttpResponse> resend(FunctionCall call, AuthService *auth, QString target) {
    const DbIdentity identity = serverIdentityFor(call);
    const QList<PgParam> params{call.caller.userId, target};
    auto runTask = call.backend->pool().run(
        identity, "select kelmar.super_admin_setup_target($1::uuid, $2::uuid)::text", params);
    PgResult found = co_await runTask;
    if (!found.ok())
        co_return procedureFailure(found, QString::fromLatin1(kFallback));
    const QJsonObject account = QJsonDocument::fromJson(found.value(0, 0)).object();
    const QString kind =
        account.value("pending").toBool() ? QStringLiteral("invite") : QStringLiteral("recovery");
    // The address comes from the account's row and not from the request, so the caller cannot have
    // the link made for some other address.
    auto generateLinkTask = auth->generateLink(kind, account.value("email").toString(),
                                               call.backend->siteUrl() + QStringLiteral("/"));
    AuthResult<GeneratedLink> link = co_await generateLinkTask;
    if (!link.ok())
        co_return failure(500, QString::fromLatin1(kFallback));
    const QString url = setupLink(*call.backend, link.value.hashedToken, kind);
    const QList<PgParam> sendParams{call.caller.userId, target, kind, url};
    auto runTask2 = call.backend->pool().run(
        identity, "select kelmar.super_admin_resend($1::uuid, $2::uuid, $3, $4)::text", sendParams);
    PgResult sent = co_await runTask2;
    co_return answer(sent);
}

QCoro::Task<HttpResponse> manageStaff(FunctionCall call) {
    if (auto refused =
            refuseUnlessUserPost(call, QStringLiteral("Sign in to manage Super Admin accounts.")))
        co_return *refused;
    AuthService *auth = AuthService::of(*call.backend);
    // Without an auth service no action runs, not even update_role and delete, which do not call
    // it.
    if (!auth)
        co_return failure(500, QString::fromLatin1(kFallback));
    const QJsonValue actionValue = call.body.value(QLatin1String("action"));
    const QString action = actionValue.isString() ? actionValue.toString() : QString();
    // Branches off before the id check, because an invite has no account to name yet.
    if (action == QLatin1String("invite")) {
        // `call` is moved away here, so nothing below may read it on this path; `action` is a copy
        // of its own.
        auto inviteTask = invite(std::move(call), auth);
        co_return co_await inviteTask;
    }

    const QJsonValue idValue = call.body.value(QLatin1String("superAdminId"));
    const QString target = idValue.isString() ? idValue.toString() : QString();
    // After this test and the branches below, "delete" is the case left at the end and is not
    // compared again. A new action listed here without its own branch would fall through to the
    // deletion.
    const bool known = action == QLatin1String("resend_setup") ||
                       action == QLatin1String("update_role") || action == QLatin1String("delete");
    if (!known)
        co_return failure(400, QStringLiteral("Unknown Super Admin management action."));
    if (!isUuid(target))
        co_return failure(400, QStringLiteral("superAdminId is required."));
    if (action == QLatin1String("resend_setup")) {
        auto resendTask = resend(std::move(call), auth, target);
        co_return co_await resendTask;
    }

    const DbIdentity identity = serverIdentityFor(call);
    if (action == QLatin1String("update_role")) {
        // Presence and length are all that is tested; which levels exist is left to the procedure.
        const std::optional<QString> level = textField(call.body, "accessLevel", 20, true);
        if (!level)
            co_return failure(400, QStringLiteral("Choose a valid Super Admin role."));
        const QList<PgParam> params{call.caller.userId, target, level->toLower()};
        auto runTask = call.backend->pool().run(
            identity, "select kelmar.super_admin_update_role($1::uuid, $2::uuid, $3)::text",
            params);
        PgResult r = co_await runTask;
        co_return answer(r);
    }
    // A missing reason passes. The 400 is for a value that is not a text or is longer than 1000
    // after trimming.
    const std::optional<QString> reason = textField(call.body, "reason", 1000, false);
    if (!reason)
        co_return failure(400, QStringLiteral("The reason is too long."));
    const QList<PgParam> params{call.caller.userId, target, *reason};
    auto runTask2 = call.backend->pool().run(
        identity, "select kelmar.super_admin_delete($1::uuid, $2::uuid, $3)::text", params);
    PgResult r = co_await runTask2;
    co_return answer(r);
}

// The rows go first and the files after, so a refused deletion leaves the files in place.
QCoro::Task<HttpResponse> manageAssociations(FunctionCall call) {
    if (auto refused =
            refuseUnlessUserPost(call, QStringLiteral("Sign in to manage associations.")))
        co_return *refused;
    const QJsonObject &b = call.body;
    if (b.value(QLatin1String("action")).toString() != QLatin1String("delete_free_association"))
        co_return failure(400, QStringLiteral("Unknown association management action."));
    const QJsonValue idValue = b.value(QLatin1String("associationId"));
    const QString associationId = idValue.isString() ? idValue.toString() : QString();
    if (!isUuid(associationId))
        co_return failure(400, QStringLiteral("associationId is required."));
    const QJsonValue confirmation = b.value(QLatin1String("confirmationName"));
    const QJsonValue reason = b.value(QLatin1String("reason"));
    // Both texts must be present, but may be empty as far as this test goes. They are passed on
    // untrimmed, since the name has to match exactly.
    if (!confirmation.isString() || !reason.isString() || confirmation.toString().size() > 500 ||
        reason.toString().size() > 4000)
        co_return failure(400, QStringLiteral("confirmationName and reason are required texts."));
    const QList<PgParam> params{call.caller.userId, associationId, confirmation.toString(),
                                reason.toString()};
    Backend &backend = *call.backend;
    auto runTask = backend.pool().run(
        serverIdentityFor(call),
        "select kelmar.super_admin_delete_free_association($1::uuid, $2::uuid, $3, $4)::text",
        params);
    PgResult r = co_await runTask;
    if (!r.ok())
        co_return procedureFailure(r, QStringLiteral("Unable to delete association."));

    // The rows are gone for good; now their files.
    const QJsonObject done = QJsonDocument::fromJson(r.value(0, 0)).object();
    // A reply without this key gives an empty array, and then no file is touched.
    const QJsonArray objectIds = done.value(QLatin1String("object_ids")).toArray();
    removeCommittedFiles(backend, objectIds);
    // The deletion is committed by now, so the answer is ok whatever became of the files, and the
    // object ids stay on the server.
    co_return HttpResponse::json(200, QJsonObject{{"ok", true}});
}

} // namespace

void registerConsoleFunctions(FunctionRegistry &registry) {
    // The handler answers a missing session itself, in the reply shape the client reads.
    const FunctionOptions anyone{.requireUser = false, .browserGet = false};
    registry.add(QStringLiteral("super-admin-management"), manageStaff, anyone);
    registry.add(QStringLiteral("super-admin-association-management"), manageAssociations, anyone);
}

} // namespace kelmar::backend
