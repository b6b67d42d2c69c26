/*
 * Posts a named function call through RetryHttpClient and turns the reply into a FunctionResponse
 * or a thrown FunctionException. invoke fills the request, waits for the bearer and sends it;
 * decodeBody then reads success and error replies alike. The RetryHttpClient is held by plain
 * pointer and not deleted here, so it must outlive the client and its running calls.
 */
#include "core/backend/functions_client.h"

#include "core/backend/backend_exception.h"
#include "core/backend/retry_http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelmar::core {

FunctionsClient::FunctionsClient(BackendConfig config, RetryHttpClient *http,
                                 std::function<QCoro::Task<QString>()> bearer)
    : m_config(std::move(config))
    , m_http(http)
    , m_bearer(std::move(bearer)) {}

QJsonValue FunctionsClient::decodeBody(const QByteArray &body, const QByteArray &contentType) {
    // A body of whitespace alone counts as empty.
    if (body.trimmed().isEmpty())
        return QJsonValue::Null;
    const bool jsonType = contentType.toLower().contains("json");
    const std::optional<QJsonValue> v = parseJsonValue(body);
    // A bare scalar is taken as JSON only under a JSON content type: `7` sent as text/plain stays
    // the string "7", while `{"a":1}` is decoded whatever its type.
    if (v && (jsonType || v->isObject() || v->isArray()))
        return *v;
    return QString::fromUtf8(body);
}

QCoro::Task<FunctionResponse> FunctionsClient::invoke(QString name, QJsonValue body,
                                                      FunctionInvokeOptions options) const {
    HttpRequest r;
    r.method = options.method;
    r.url = m_config.endpoint(QStringLiteral("/functions/v1/") + name);
    r.timeout = options.timeout;
    r.setHeader("apikey", m_config.publishableKey.toUtf8());
    const QString bearer = co_await m_bearer();
    r.setHeader("Authorization", "Bearer " + bearer.toUtf8());
    if (body.isObject() || body.isArray()) {
        r.setHeader("Content-Type", "application/json");
        r.body = body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                                 : QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    } else if (body.isString()) {
        r.setHeader("Content-Type", "text/plain");
        r.body = body.toString().toUtf8();
    } else if (r.method == "POST") {
        // Null, boolean and number bodies are not sent; a POST then carries an empty object.
        r.setHeader("Content-Type", "application/json");
        r.body = "{}";
    }
    // Applied last, so a caller's header replaces the one set above under the same name.
    for (const auto &h : options.headers)
        r.setHeader(h.first, h.second);

    const HttpResponse reply = co_await m_http->send(r);
    const QJsonValue data = decodeBody(reply.body, reply.header("Content-Type"));
    if (!reply.isSuccess())
        throw FunctionException(reply.status, data, QString::fromUtf8(reply.reasonPhrase),
                                reply.body);
    co_return FunctionResponse{reply.status, data, reply.body};
}

} // namespace kelmar::core
