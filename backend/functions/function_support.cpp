/*
 * Gives the procedure-backed functions their common checks, replies and database identity. A
 * handler typically refuses wrong calls with refuseUnlessUserPost, tests ids with isUuid, runs its
 * statement under serverIdentityFor and hands a failed result to procedureFailure. Nothing is
 * remembered between calls except constant tables and patterns.
 */
#include "functions/function_support.h"

#include "core/backend.h"
#include "site/html_text.h"
#include "storage/object_files.h"

#include <QRegularExpression>

namespace kelmar::backend {

HttpResponse failure(int status, const QString &message) {
    return HttpResponse::json(status, QJsonObject{{"ok", false}, {"error", message}});
}

// The method is tested before the session, so a GET without a session answers 405 and not 401.
std::optional<HttpResponse> refuseUnlessUserPost(const FunctionCall &call,
                                                 const QString &signInMessage) {
    if (call.request.method != "POST")
        return failure(405, QStringLiteral("Method not allowed"));
    if (!call.caller.hasUser())
        return failure(401, signInMessage);
    return std::nullopt;
}

// Needs a failed result, since `r.error` is read without a test. The specific codes come first and
// the logged 500 last, so a new case belongs above the qWarning.
HttpResponse procedureFailure(const PgResult &r, const QString &fallback) {
    const QString state = r.error->sqlState;
    static const QHash<QString, int> statuses{
        {QStringLiteral("P0400"), 400}, {QStringLiteral("P0403"), 403},
        {QStringLiteral("P0404"), 404}, {QStringLiteral("P0409"), 409},
        {QStringLiteral("P0429"), 429},
    };
    if (statuses.contains(state))
        return failure(statuses.value(state), r.error->message);
    // A refusal that the REST front also answers: SQLSTATE PT<status>.
    if (state.startsWith(QLatin1String("PT"))) {
        // "PT409" gives 409. "PT500" is out of range and letters convert to 0, so both go on to
        // the checks below.
        const int status = state.mid(2).toInt();
        if (status >= 400 && status < 500)
            return failure(status, r.error->message);
    }
    // PostgreSQL raises this code when a text does not fit the type it is cast to, such as a
    // malformed id under ::uuid.
    if (state == QLatin1String("22P02"))
        return failure(400, QStringLiteral("The request names an invalid id."));
    if (const auto fault = databaseFault(*r.error))
        return failure(fault->status, fault->text);
    qWarning("server procedure failed: %s %s", qPrintable(state), qPrintable(r.error->message));
    return failure(500, fallback);
}

// Takes the hyphenated form alone, in either letter case, without braces.
bool isUuid(const QString &s) {
    static const QRegularExpression uuid(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return uuid.match(s).hasMatch();
}

// Of the caller, the time zone alone is carried over; the user id has to travel as a statement
// parameter.
DbIdentity serverIdentityFor(const FunctionCall &call) {
    DbIdentity identity = serviceIdentity();
    identity.timeZone = call.caller.identity.timeZone;
    return identity;
}

// `body` is markup, so callers escape the data they put into it.
HttpResponse htmlResponse(int status, const QString &title, const QString &body) {
    HttpResponse r = HttpResponse::text(status, htmlPage(title, body), "text/html; charset=utf-8");
    r.setHeader("Cache-Control", "no-store");
    return r;
}

// After a 303 the browser fetches the target with GET, even when it had sent a POST, so reloading
// that page does not repeat the step.
HttpResponse redirect(const QString &location) {
    HttpResponse r = HttpResponse::empty(303);
    r.setHeader("Location", location.toUtf8());
    r.setHeader("Cache-Control", "no-store");
    return r;
}

void removeCommittedFiles(Backend &backend, const QJsonArray &objectIds) {
    const storage::ObjectFiles files(backend.dataDir().filePath(QStringLiteral("storage")),
                                     !backend.config().noFsync);
    // An entry that is not a text reads as an empty one, fails the id test and is skipped.
    for (const QJsonValue &id : objectIds)
        if (isUuid(id.toString()))
            files.remove(id.toString());
}

} // namespace kelmar::backend
