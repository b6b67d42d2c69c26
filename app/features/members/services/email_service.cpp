/*
 * Sends three kinds of member e-mail along two paths. An invitation goes through the backend
 * client's function call, and a refusal reaches the caller as an exception. Rejections and queries
 * become ordered fields, which are serialised by hand and posted with the client's bearer token;
 * their outcome ends in the log, so a caller cannot tell a sent notice from a failed one. Both
 * paths judge the answer by the same strict success test.
 */
#include "features/members/services/email_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/services/service_support.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace kelmar::members {

namespace {

const char kNoReason[] = "Unable to send the registration email.";

// The reason of a refused invitation: `error`, else `message`, else the fixed text.
QString replyReason(const QJsonValue &reply) {
    // A reply that is not an object becomes an empty one here, so it ends at the fixed text.
    const QJsonObject o = reply.toObject();
    for (const char *key : {"error", "message"}) {
        const QJsonValue v = o.value(QLatin1String(key));
        // An empty or non-string value counts as absent: {"error":"","message":"Expired"} gives
        // "Expired".
        if (v.isString() && !v.toString().isEmpty())
            return v.toString();
    }
    return QString::fromUtf8(kNoReason);
}

// One JSON value as text (an array of one, without its brackets).
QByteArray jsonValueText(const QJsonValue &v) {
    // QJsonDocument takes only an array or object at its top level, hence the wrapping: the text a
    // becomes ["a"], and dropping the first and last byte leaves "a", quoted and escaped.
    const QByteArray one = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return one.mid(1, one.size() - 2);
}

// A JSON object with its keys in the given order (QJsonObject would sort them).
QByteArray orderedObject(const EmailService::Fields &fields) {
    QByteArray out = "{";
    for (const auto &[key, value] : fields) {
        // Beyond the opening brace, something is already written, so a comma is due; an empty list
        // gives {}.
        if (out.size() > 1)
            out += ',';
        out += jsonValueText(key) + ':' + jsonValueText(value);
    }
    return out + '}';
}

using Fields = EmailService::Fields;

// Without a reason the key is still sent, with the value null; an empty reason goes out as ""
// instead.
Fields rejectionFields(const QString &associationName, const QString &firstName,
                       const QString &lastName, const std::optional<QString> &reason,
                       const QString &email) {
    return Fields{{QStringLiteral("first_name"), firstName},
                  {QStringLiteral("last_name"), lastName},
                  {QStringLiteral("association_name"), associationName},
                  {QStringLiteral("email"), email},
                  {QStringLiteral("reason"), reason ? QJsonValue(*reason) : QJsonValue()}};
}

Fields queryFields(const QString &associationId, const QString &associationName,
                   const QString &firstName, const QString &lastName, const QString &message,
                   const QString &email) {
    return Fields{{QStringLiteral("first_name"), firstName},
                  {QStringLiteral("last_name"), lastName},
                  {QStringLiteral("association_name"), associationName},
                  {QStringLiteral("association_id"), associationId},
                  {QStringLiteral("email"), email},
                  {QStringLiteral("query_message"), message}};
}

// {to, type, data}, in that order.
QByteArray noticeBody(const QString &to, const QString &type, const Fields &data) {
    QByteArray body =
        orderedObject(Fields{{QStringLiteral("to"), to}, {QStringLiteral("type"), type}});
    // Reopens the object by dropping its closing brace, so that {"to":"x","type":"query"} can go
    // on with ,"data":{...}} and keep its key order.
    body.chop(1);
    return body + ",\"data\":" + orderedObject(data) + '}';
}

QJsonObject invitationBody(const QString &requestId) {
    return QJsonObject{{QStringLiteral("requestId"), requestId}};
}

// Only the JSON boolean true counts; 1, "true" or a missing key is a failure.
bool succeeded(const QJsonValue &reply) {
    return reply.isObject() &&
           reply.toObject().value(QStringLiteral("success")) == QJsonValue(true);
}

} // namespace

// The endpoint is fixed here, while `m_client` is kept as given, even null, and resolved again at
// each send. A client passed in must therefore outlive the service.
EmailService::EmailService(core::BackendClient *client, std::chrono::milliseconds timeout)
    : m_client(client)
    , m_timeout(timeout) {
    const QUrl site = service_support::resolveClient(client).config().siteUrl;
    QString base = site.toString(QUrl::StripTrailingSlash);
    m_endpoint = QUrl(base + QStringLiteral("/api/send-email.php"));
}

QCoro::Task<void> EmailService::sendCompletionEmail(QString requestId) {
    core::BackendClient &backend = service_support::resolveClient(m_client);
    core::FunctionInvokeOptions options;
    options.timeout = m_timeout;
    core::FunctionResponse reply;
    try {
        auto invokeTask =
            backend.functions().invoke(QStringLiteral("send-member-registration-invitation"),
                                       invitationBody(requestId), options);
        reply = co_await invokeTask;
    } catch (const core::FunctionException &refused) {
        // Errors of other types are not caught and reach the caller unchanged.
        throw EmailServiceException(replyReason(refused.details()));
    }
    if (succeeded(reply.data))
        co_return;
    // A call that went through can still carry a refusal: {"success":false,"error":"Closed"}
    // throws "Closed".
    throw EmailServiceException(replyReason(reply.data));
}

// The address is used twice, as the recipient and as a field of the data.
QCoro::Task<void> EmailService::sendRejectionEmail(QString associationName, QString firstName,
                                                   QString lastName, std::optional<QString> reason,
                                                   QString email) {
    auto sendRequestTask =
        _sendRequest(QStringLiteral("rejection"), email,
                     rejectionFields(associationName, firstName, lastName, reason, email));
    co_await sendRequestTask;
}

QCoro::Task<void> EmailService::sendQueryEmail(QString associationId, QString associationName,
                                               QString firstName, QString lastName, QString message,
                                               QString email) {
    auto sendRequestTask = _sendRequest(
        QStringLiteral("query"), email,
        queryFields(associationId, associationName, firstName, lastName, message, email));
    co_await sendRequestTask;
}

// The service must stay alive until this completes, because the pending reply belongs to
// `m_network`.
QCoro::Task<void> EmailService::_sendRequest(QString type, QString to, Fields data) {
    qCDebug(service_support::debugConsole).noquote() << "📧 Sending " + type + " email to: " + to;
    const QByteArray body = noticeBody(to, type, data);
    QNetworkRequest request(m_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // The site sends notices only for a signed-in officer of the request's association.
    const QString bearer = service_support::resolveClient(m_client).auth().bearerToken();
    request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    // The limit is on time without any transfer, not on the whole exchange.
    request.setTransferTimeout(int(m_timeout.count()));
    // The caller of post() has to delete the reply; the pointer does so on each way out.
    std::unique_ptr<QNetworkReply> reply(m_network.post(request, body));
    auto waitForFinishedTask = qCoro(reply.get()).waitForFinished();
    co_await waitForFinishedTask;
    // Qt also sets an error for statuses such as 404 or 500. The missing status is what marks a
    // request that got no HTTP answer; the others go on to the status check, where the body can be
    // printed.
    if (reply->error() != QNetworkReply::NoError &&
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull()) {
        qDebug().noquote() << "❌ Error: " + reply->errorString();
        co_return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    // Any other status, even 201 or 204, is logged as an error.
    if (status != 200) {
        qDebug().noquote()
            << QStringLiteral("❌ HTTP Error %1: %2").arg(status).arg(QString::fromUtf8(answer));
        co_return;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qDebug().noquote() << "❌ Error: " + parseError.errorString();
        co_return;
    }
    // Valid JSON that is not an object, such as [], yields an empty object here and is logged as
    // failed with no reason.
    if (succeeded(doc.object()))
        qCDebug(service_support::debugConsole).noquote() << "✅ Email sent successfully";
    else
        qDebug().noquote() << "❌ Failed: " + doc.object().value("error").toVariant().toString();
}

} // namespace kelmar::members
