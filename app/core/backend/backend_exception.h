// Errors of the backend client. Every failure a backend call can raise derives from
// BackendException, which carries the service's own message, the HTTP status and the service's
// error code, so that pages can match on the text the service sent. `what()` gives the error's
// text form ("PostgrestException(message: ..., code: ..., ...)"); several pages parse it, so the
// form of each subclass is fixed here and nowhere else.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <optional>

namespace kelmar::core {

// Renders a decoded JSON value the way the error texts show reply bodies: objects as
// `{k: v, k2: v2}` and arrays as `[a, b]`, with no quotes around keys or strings, integral
// numbers without a fraction and null as `null`.
QString jsonDisplayText(const QJsonValue &value);
// The same for JSON text, keeping the keys in the order the text has them (QJsonObject sorts
// them); none when the text is not JSON.
std::optional<QString> jsonDisplayText(const QByteArray &jsonText);

// What a person is shown of a failure: a backend error's own message (its text form when it has
// none), any other error's text. The text forms above are for pages that parse them and for
// logs, never for a toast.
QString errorMessage(const std::exception &error);

class BackendException : public std::exception {
public:
    BackendException(QString message, int status = 0, QString code = {},
                     QJsonValue details = QJsonValue::Null, QString hint = {});
    ~BackendException() override;

    const QString &message() const { return m_message; }
    int status() const { return m_status; } // 0 when no HTTP answer was involved
    const QString &code() const { return m_code; }
    const QJsonValue &details() const { return m_details; }
    const QString &hint() const { return m_hint; }

    // The error's text form, as `what()` returns it in UTF-8.
    virtual QString text() const;
    const char *what() const noexcept override;

protected:
    QString m_message;
    int m_status = 0;
    QString m_code;
    QJsonValue m_details;
    QString m_hint;

private:
    mutable QByteArray m_what;
};

// A request that got no HTTP answer: connection refused or closed, TLS failure, protocol
// failure, time-out or an aborted request.
class NetworkException : public BackendException {
public:
    enum class Kind { Connection, Tls, Protocol, Timeout, Aborted, Other };

    NetworkException(Kind kind, QString message, bool requestSent);

    Kind kind() const { return m_kind; }
    // Whether the request had left the client before the failure (QNetworkReply::requestSent).
    bool requestSent() const { return m_requestSent; }
    bool isTimeout() const { return m_kind == Kind::Timeout; }

    QString text() const override; // "NetworkException: <message>"

private:
    Kind m_kind;
    bool m_requestSent;
};

// Auth refused a call: "AuthException(message: Invalid login credentials, statusCode: 400,
// code: invalid_credentials)".
class AuthException : public BackendException {
public:
    using BackendException::BackendException;
    QString text() const override;
};

// The REST layer refused a query: "PostgrestException(message: ..., code: 23505, details: ...,
// hint: null)". `single`/`maybeSingle` failures carry code PGRST116 and status 406.
class PostgrestException : public BackendException {
public:
    using BackendException::BackendException;
    QString text() const override;
};

// A function answered with a non-success status: "FunctionException(status: 400, details:
// {error: Not allowed}, reasonPhrase: Bad Request)". `details()` is the decoded reply body.
class FunctionException : public BackendException {
public:
    // `body` is the raw reply; when it is JSON its text form keeps the reply's key order.
    FunctionException(int status, QJsonValue details, QString reasonPhrase, QByteArray body = {});
    const QString &reasonPhrase() const { return m_reasonPhrase; }
    // What the function said to the user: the reply's `error`, `message` or `details` text,
    // or a reply that is plain text; empty when the reply says nothing of the kind.
    const QString &reason() const { return m_reason; }
    QString text() const override;

private:
    QString m_reasonPhrase;
    QString m_reason;
    QString m_detailsText;
};

// Storage refused a call: "StorageException(message: ..., statusCode: 404, error: not_found)".
class StorageException : public BackendException {
public:
    using BackendException::BackendException;
    QString text() const override;
};

// Realtime failures that reach a caller (a push that was refused or timed out).
class RealtimeException : public BackendException {
public:
    using BackendException::BackendException;
    QString text() const override;
};

} // namespace kelmar::core
