/*
 * Pauses, resumes, restores and deletes associations, and mails notices of subscription changes.
 * Each handler first refuses calls that are not a signed-in user's POST, then checks the body,
 * then runs one database function with the caller's id as its first argument, so the decision who
 * may act rests there. A database error goes through procedureFailure with a fallback text.
 * Deletion goes on to remove stored files once the rows are gone, and a notice goes on to the mail
 * queue. One LifecycleFunctions object serves all four registered names, because its notice
 * counter has to outlast a single call.
 */
#include "functions/lifecycle_functions.h"

#include "functions/function_support.h"

#include "auth/auth_service.h"
#include "core/backend.h"
#include "storage/object_files.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <memory>

namespace kelmar::backend {

namespace {

// One line of a notice: a text of the body, without line breaks, cut to `maxLen`.
QString noticeField(const QJsonObject &body, const char *key, int maxLen) {
    // A missing key or a value that is not a string gives an empty result, which sendNotice takes
    // as a line to leave out.
    const QJsonValue v = body.value(QLatin1String(key));
    if (!v.isString())
        return {};
    QString s = v.toString();
    // A run of breaks and tabs becomes one space, so "Gold\r\n\tyearly" turns into "Gold yearly"
    // and a field cannot start a line of its own in the mail. The cut comes after the trim, so
    // surrounding blanks do not use up maxLen.
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\t]+"));
    s.replace(breaks, QStringLiteral(" "));
    return s.trimmed().left(maxLen);
}

} // namespace

// The limit is 20 notices in 3,600,000 ms, which is one hour, counted under the key sendNotice
// passes.
LifecycleFunctions::LifecycleFunctions()
    : m_notices(kMaxNoticesPerAssociation, kNoticeWindowMs) {}

// The action selects one of two fixed statements. The body names no association: the database
// function gets just the caller's id and has to find the association from it.
QCoro::Task<HttpResponse> LifecycleFunctions::closureManagement(FunctionCall call) {
    if (auto refused =
            refuseUnlessUserPost(call, QStringLiteral("Sign in to manage the association.")))
        co_return *refused;
    const QString action = call.body.value(QLatin1String("action")).toString();
    // Each accepted action sets both the statement and its fallback text, and an unknown action
    // returns before the pool is used. A new action has to set both as well.
    QByteArray sql;
    QString fallback;
    if (action == QLatin1String("pause_association")) {
        sql = "select kelmar.pause_association($1::uuid)::text";
        fallback = QStringLiteral("Unable to pause the association.");
    } else if (action == QLatin1String("resume_on_admin_login")) {
        sql = "select kelmar.resume_association($1::uuid)::text";
        fallback = QStringLiteral("Unable to resume the association.");
    } else {
        co_return failure(400, QStringLiteral("Unknown action."));
    }
    const QList<PgParam> params{call.caller.userId};
    auto runTask = call.backend->pool().run(serverIdentityFor(call), sql, params);
    PgResult r = co_await runTask;
    if (!r.ok())
        co_return procedureFailure(r, fallback);
    // The statement casts the JSON reply to text, so it can be sent on without being parsed here.
    co_return HttpResponse::rawJson(200, r.value(0, 0));
}

// Checks the form of the two ids and leaves the recovery itself to one database call, whose JSON
// reply becomes the answer.
QCoro::Task<HttpResponse> LifecycleFunctions::restoreInactive(FunctionCall call) {
    if (auto refused =
            refuseUnlessUserPost(call, QStringLiteral("Sign in to restore the association.")))
        co_return *refused;
    const QString associationId = call.body.value(QLatin1String("associationId")).toString();
    const QString subscriptionId = call.body.value(QLatin1String("subscriptionId")).toString();
    if (!isUuid(associationId) || !isUuid(subscriptionId))
        co_return failure(400, QStringLiteral("associationId and subscriptionId are required."));
    // Of what the client sends, only the event's wording is kept: the path, plan, limit,
    // interval and period are worked out again on the server from its own reads.
    const QJsonValue summary =
        call.body.value(QLatin1String("event")).toObject().value(QLatin1String("summary"));
    // A summary that is missing or not a string goes in as SQL null and does not refuse the call,
    // unlike the two ids.
    const QList<PgParam> params{call.caller.userId, associationId, subscriptionId,
                                summary.isString() ? PgParam(summary.toString())
                                                   : PgParam::nullValue()};
    auto runTask = call.backend->pool().run(
        serverIdentityFor(call),
        "select kelmar.restore_inactive_association($1::uuid, $2::uuid, $3::uuid, $4)::text",
        params);
    PgResult r = co_await runTask;
    if (!r.ok())
        co_return procedureFailure(r, QStringLiteral("Unable to restore the association."));
    co_return HttpResponse::rawJson(200, r.value(0, 0));
}

// Runs in two stages: the database function deletes the rows and returns the ids of the stored
// objects, then the files of those ids are removed. The reverse order would lose files of an
// association whose deletion was refused.
QCoro::Task<HttpResponse> LifecycleFunctions::deleteAssociation(FunctionCall call) {
    if (auto refused =
            refuseUnlessUserPost(call, QStringLiteral("Sign in to delete the association.")))
        co_return *refused;
    // The reference stays valid across the co_await below because call is a by-value parameter
    // kept in the coroutine's own frame.
    const QJsonObject &b = call.body;
    if (b.value(QLatin1String("action")).toString() != QLatin1String("delete_my_association"))
        co_return failure(400, QStringLiteral("Unknown action."));
    const QJsonValue confirmation = b.value(QLatin1String("confirmationName"));
    const QJsonValue reason = b.value(QLatin1String("reason"));
    const QJsonValue otherReason = b.value(QLatin1String("otherReason"));
    // otherReason may be absent or null and then reaches the database as null, but a number or an
    // object there is answered with 400. confirmationName and reason must be strings; whether the
    // name matches is left to the database function.
    if (!confirmation.isString() || !reason.isString() ||
        !(otherReason.isString() || otherReason.isNull() || otherReason.isUndefined()))
        co_return failure(400, QStringLiteral("confirmationName and reason are required texts."));
    const QList<PgParam> params{call.caller.userId, confirmation.toString(), reason.toString(),
                                otherReason.isString() ? PgParam(otherReason.toString())
                                                       : PgParam::nullValue()};
    Backend &backend = *call.backend;
    auto runTask =
        backend.pool().run(serverIdentityFor(call),
                           "select kelmar.delete_association($1::uuid, $2, $3, $4)::text", params);
    PgResult r = co_await runTask;
    if (!r.ok())
        co_return procedureFailure(r, QStringLiteral("Unable to delete the association."));

    // The rows are gone for good; now their files. A file left behind by a failure here is an
    // orphan the storage sweep removes at the next start.
    const QJsonObject done = QJsonDocument::fromJson(r.value(0, 0)).object();
    const QJsonArray objectIds = done.value(QLatin1String("object_ids")).toArray();
    removeCommittedFiles(backend, objectIds);
    // deleted_objects is the number of ids the database returned, not a count of files confirmed
    // as removed.
    co_return HttpResponse::json(
        200, QJsonObject{{"ok", true},
                         {"association_id", done.value(QLatin1String("association_id"))},
                         {"deleted_accounts", done.value(QLatin1String("deleted_accounts"))},
                         {"deleted_objects", objectIds.size()}});
}

// Checks the request and hands over to sendNotice, which takes the caller and the association as
// plain arguments and so needs no FunctionCall.
QCoro::Task<HttpResponse> LifecycleFunctions::subscriptionNotice(FunctionCall call) {
    if (auto refused = refuseUnlessUserPost(call, QStringLiteral("Sign in to send the notice.")))
        co_return *refused;
    const QJsonObject &b = call.body;
    const QString associationId = b.value(QLatin1String("associationId")).toString();
    if (!isUuid(associationId))
        co_return failure(400, QStringLiteral("associationId is required."));

    auto sendNoticeTask =
        sendNotice(*call.backend, serverIdentityFor(call), call.caller.userId, associationId, b);
    co_return co_await sendNoticeTask;
}

// Reads the recipients, charges the association's limit, builds one text and queues it once per
// recipient. The parameters other than backend are taken by value so that they live as long as the
// coroutine does.
QCoro::Task<HttpResponse> LifecycleFunctions::sendNotice(Backend &backend, DbIdentity identity,
                                                         QString callerId, QString associationId,
                                                         QJsonObject b) {
    // Recipients and the association's name come from the backend, never from the request.
    const QList<PgParam> params{callerId, associationId};
    auto runTask = backend.pool().run(
        identity,
        "select association_name, to_email from kelmar.subscription_notice_recipients($1::uuid, "
        "$2::uuid)",
        params);
    PgResult r = co_await runTask;
    if (!r.ok())
        co_return procedureFailure(r, QStringLiteral("Unable to send the subscription notice."));
    // With nobody to mail the call succeeds with 0 recipients, and it returns before the limiter,
    // so it does not use up a notice.
    if (r.rowCount() == 0)
        co_return HttpResponse::json(200, QJsonObject{{"ok", true}, {"recipients", 0}});
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    // Lower case makes two spellings of the same UUID share one count.
    const QString limitKey = associationId.toLower();
    if (!m_notices.allows(limitKey, nowMs))
        co_return failure(429, QStringLiteral("Too many notices. Please try again later."));
    // The limiter's failure count serves here as a count of notices, so accepted ones are recorded
    // too. One call is one entry, however many recipients it has, and nothing is awaited between
    // the check and the entry.
    m_notices.recordFailure(limitKey, nowMs);

    const int n = kMaxNoticeField;
    const QString associationName = r.text(0, 0);
    QStringList lines;
    // The summary comes first, followed by an empty line. With the summary "Plan changed", the
    // association "Oak" and the plan "Gold", the text reads "Plan changed", an empty line,
    // "Association: Oak", "Plan: Gold".
    const QString summaryLine = noticeField(b, "summaryLine", n);
    if (!summaryLine.isEmpty())
        lines << summaryLine << QString();
    lines << QStringLiteral("Association: %1").arg(associationName);
    // Both arguments go into one arg() call, which fills the places in a single pass, so a "%1"
    // inside a client's value stays as it is.
    auto addLine = [&lines, &b, n](const QString &label, const char *key) {
        const QString value = noticeField(b, key, n);
        if (!value.isEmpty())
            lines << QStringLiteral("%1: %2").arg(label, value);
    };
    addLine(QStringLiteral("Plan"), "planDisplayName");
    addLine(QStringLiteral("Previous plan"), "oldPlanName");
    addLine(QStringLiteral("Billing interval"), "billingInterval");
    addLine(QStringLiteral("Amount"), "amountDisplay");
    addLine(QStringLiteral("Payment provider"), "paymentProvider");
    addLine(QStringLiteral("Period starts"), "periodStartsAt");
    addLine(QStringLiteral("Period ends"), "periodEndsAt");
    addLine(QStringLiteral("Reference"), "gatewayReference");
    const QString subject = QStringLiteral("Subscription update for %1").arg(associationName);
    const QString text = lines.join('\n');

    AuthService *auth = AuthService::of(backend);
    if (!auth)
        co_return failure(503, QStringLiteral("Mail is not available."));
    // Mails are queued one after another, and the first that is not accepted ends the call with
    // 500. The full recipient count is therefore reported only when all were queued.
    for (int i = 0; i < r.rowCount(); ++i) {
        const QString to = r.text(i, 1);
        const QString noLink;
        const QString kind = QStringLiteral("subscription");
        const bool queued = co_await auth->queueMail(to, subject, text, noLink, kind);
        if (!queued)
            co_return failure(500, QStringLiteral("Unable to send the subscription notice."));
    }
    co_return HttpResponse::json(200, QJsonObject{{"ok", true}, {"recipients", r.rowCount()}});
}

// The four handlers share ownership of one object, which keeps it alive as long as the registry
// holds them. An object per call would start the notice count at zero each time.
void registerLifecycleFunctions(FunctionRegistry &registry) {
    auto functions = std::make_shared<LifecycleFunctions>();
    registry.add(QStringLiteral("association-closure-management"), [functions](FunctionCall call) {
        return functions->closureManagement(std::move(call));
    });
    registry.add(QStringLiteral("inactive-association-restore"), [functions](FunctionCall call) {
        return functions->restoreInactive(std::move(call));
    });
    registry.add(
        QStringLiteral("association-admin-delete-association"),
        [functions](FunctionCall call) { return functions->deleteAssociation(std::move(call)); });
    registry.add(QStringLiteral("subscription-email-notify"), [functions](FunctionCall call) {
        return functions->subscriptionNotice(std::move(call));
    });
}

} // namespace kelmar::backend
