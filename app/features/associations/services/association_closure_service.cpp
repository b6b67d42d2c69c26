/*
 * Asks backend functions to pause or delete an association and turns their replies into a result
 * or an AssociationClosureException. Both calls follow the same path: build a body with an action,
 * await the function, then check the reply after the try block. A reply can fail in two ways, as a
 * thrown FunctionException or as a payload without a true "ok", and both end in the same exception
 * type. Its message comes from the backend's "error" value when there is one, otherwise from a
 * fixed text.
 */
#include "features/associations/services/association_closure_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/services/time_stamps.h"

#include <QJsonObject>

namespace kelmar {

namespace {
const QString kDeleteFailed = QStringLiteral("Unable to delete the association.");
const QString kPauseFailed = QStringLiteral("Unable to pause the association.");
} // namespace

// The client is kept as a plain pointer and not owned, so one passed in must outlive its use here;
// null selects the shared instance.
AssociationClosureService::AssociationClosureService(core::BackendClient *client)
    : m_client(client ? client : &core::BackendClient::instance()) {}

std::optional<QString> AssociationClosureService::messageFromPayload(const QJsonValue &payload) {
    if (!payload.isObject())
        return std::nullopt;
    const QJsonValue error = payload.toObject().value(QStringLiteral("error"));
    if (error.isNull() || error.isUndefined())
        return std::nullopt;
    QString text;
    if (error.isString())
        text = error.toString();
    else
        text = core::jsonDisplayText(error);
    // Trimming comes before the empty test, so an error of only spaces gives no message and the
    // caller's fixed text is used.
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Only the JSON boolean true confirms: a payload with "ok" as 1 or "true", or without it, counts
// as refused.
bool AssociationClosureService::isConfirmed(const QJsonValue &payload) {
    return payload.isObject() && payload.toObject().value(QStringLiteral("ok")) == QJsonValue(true);
}

// For example, {"ok": false, "error": " Name differs "} throws with "Name differs", while {"ok":
// false} throws with kDeleteFailed.
void AssociationClosureService::checkDeleteReply(const QJsonValue &payload) {
    if (!isConfirmed(payload))
        throw AssociationClosureException(messageFromPayload(payload).value_or(kDeleteFailed));
}

AssociationClosureService::PauseResult
AssociationClosureService::readPauseReply(const QJsonValue &payload) {
    if (!isConfirmed(payload))
        throw AssociationClosureException(messageFromPayload(payload).value_or(kPauseFailed));
    PauseResult result;
    const QJsonValue pause = payload.toObject().value(QStringLiteral("pause"));
    // A "pause" that is missing or not an object reads as an empty object, so a confirmed pause
    // without a usable date still succeeds and reviewDate keeps its default.
    const QJsonValue deleteAfter = pause.toObject().value(QStringLiteral("pause_delete_after"));
    if (deleteAfter.isString()) {
        if (const auto parsed = parseTimestamp(deleteAfter.toString()))
            result.reviewDate = parsed->toLocalTime();
    }
    return result;
}

QCoro::Task<>
AssociationClosureService::deleteAssociation(QString confirmationName, QString reason,
                                             std::optional<QString> otherReason) const {
    // The "otherReason" key is sent even when there is no value, as JSON null.
    const QJsonObject body{
        {QStringLiteral("action"), QStringLiteral("delete_my_association")},
        {QStringLiteral("confirmationName"), confirmationName},
        {QStringLiteral("reason"), reason},
        {QStringLiteral("otherReason"), otherReason ? QJsonValue(*otherReason) : QJsonValue()}};
    QJsonValue payload;
    try {
        // A default argument would be a temporary inside the await, which g++ 12 destroys twice.
        const core::FunctionInvokeOptions options;
        const QString name = QStringLiteral("association-admin-delete-association");
        const QJsonValue value = body;
        auto invokeTask = m_client->functions().invoke(name, value, options);
        const core::FunctionResponse reply = co_await invokeTask;
        payload = reply.data;
    } catch (const core::FunctionException &error) {
        throw AssociationClosureException(
            messageFromPayload(error.details()).value_or(kDeleteFailed));
    }
    checkDeleteReply(payload);
}

QCoro::Task<AssociationClosureService::PauseResult>
AssociationClosureService::pauseAssociation() const {
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("pause_association")}};
    QJsonValue payload;
    try {
        // A default argument would be a temporary inside the await, which g++ 12 destroys twice.
        const core::FunctionInvokeOptions options;
        const QString name = QStringLiteral("association-closure-management");
        const QJsonValue value = body;
        auto invokeTask = m_client->functions().invoke(name, value, options);
        const core::FunctionResponse reply = co_await invokeTask;
        payload = reply.data;
    } catch (const core::FunctionException &error) {
        throw AssociationClosureException(
            messageFromPayload(error.details()).value_or(kPauseFailed));
    }
    co_return readPauseReply(payload);
}

} // namespace kelmar
