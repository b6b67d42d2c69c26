// Server-side functions invoked by name: `POST /functions/v1/<name>` with a JSON body and the
// caller's bearer. A non-success status throws FunctionException with the status, the decoded
// body and the reason phrase (its text form is parsed by some pages, see backend_exception.h).
#pragma once

#include "core/backend/backend_config.h"
#include "core/backend/http_types.h"

#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace kelmar::core {

class RetryHttpClient;

struct FunctionResponse {
    int status = 0;
    QJsonValue data; // decoded JSON, else the body as text, null when empty
    QByteArray body;
};

struct FunctionInvokeOptions {
    HttpHeaders headers;
    QByteArray method = "POST";
    // A deadline for the call; running into it throws NetworkException (time-out), and a POST
    // that timed out after sending is not sent again.
    std::chrono::milliseconds timeout{0};
};

class FunctionsClient {
public:
    FunctionsClient(BackendConfig config, RetryHttpClient *http,
                    std::function<QCoro::Task<QString>()> bearer);

    // The coroutine takes every argument explicitly: with g++ 12 a defaulted argument of a
    // coroutine called inside `co_await` can be destroyed twice. The short forms build the
    // defaults in plain functions instead.
    QCoro::Task<FunctionResponse> invoke(QString name, QJsonValue body,
                                         FunctionInvokeOptions options) const;
    QCoro::Task<FunctionResponse> invoke(QString name, QJsonValue body = QJsonValue::Null) const {
        return invoke(std::move(name), std::move(body), FunctionInvokeOptions{});
    }

    // Decodes a reply body as the function client does (exposed for tests).
    static QJsonValue decodeBody(const QByteArray &body, const QByteArray &contentType);

private:
    BackendConfig m_config;
    RetryHttpClient *m_http;
    std::function<QCoro::Task<QString>()> m_bearer;
};

} // namespace kelmar::core
