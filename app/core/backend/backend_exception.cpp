#include "core/backend/backend_exception.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace kelmar::core {

QString jsonDisplayText(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue &v : value.toArray())
            parts << jsonDisplayText(v);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QJsonValue::Object: {
        QStringList parts;
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            parts << it.key() + QStringLiteral(": ") + jsonDisplayText(it.value());
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return {};
}

BackendException::BackendException(QString message, int status, QString code, QJsonValue details,
                                   QString hint)
    : m_message(std::move(message))
    , m_status(status)
    , m_code(std::move(code))
    , m_details(std::move(details))
    , m_hint(std::move(hint)) {}

BackendException::~BackendException() = default;

QString BackendException::text() const {
    QString s = QStringLiteral("BackendException(message: ") + m_message;
    if (m_status)
        s += QStringLiteral(", status: ") + QString::number(m_status);
    if (!m_code.isEmpty())
        s += QStringLiteral(", code: ") + m_code;
    return s + QLatin1Char(')');
}

const char *BackendException::what() const noexcept {
    try {
        m_what = text().toUtf8();
    } catch (...) {
        return "BackendException";
    }
    return m_what.constData();
}

NetworkException::NetworkException(Kind kind, QString message, bool requestSent)
    : BackendException(std::move(message))
    , m_kind(kind)
    , m_requestSent(requestSent) {}

QString NetworkException::text() const {
    return QStringLiteral("NetworkException: ") + m_message;
}

static QString orNull(const QString &s) {
    return s.isNull() ? QStringLiteral("null") : s;
}

QString AuthException::text() const {
    QString s = QStringLiteral("AuthException(message: ") + m_message +
                QStringLiteral(", statusCode: ") +
                (m_status ? QString::number(m_status) : QStringLiteral("null"));
    if (!m_code.isEmpty())
        s += QStringLiteral(", code: ") + m_code;
    return s + QLatin1Char(')');
}

QString PostgrestException::text() const {
    return QStringLiteral("PostgrestException(message: ") + m_message + QStringLiteral(", code: ") +
           orNull(m_code) + QStringLiteral(", details: ") + jsonDisplayText(m_details) +
           QStringLiteral(", hint: ") + orNull(m_hint) + QLatin1Char(')');
}

FunctionException::FunctionException(int status, QJsonValue details, QString reasonPhrase)
    : BackendException(jsonDisplayText(details), status, {}, details)
    , m_reasonPhrase(std::move(reasonPhrase)) {
    // The message pages fall back to: the body's own error text when it has one.
    if (details.isObject()) {
        const QJsonObject o = details.toObject();
        for (const char *key : {"error", "message", "details"}) {
            const QJsonValue v = o.value(QLatin1String(key));
            if (v.isString() && !v.toString().trimmed().isEmpty()) {
                m_message = v.toString();
                break;
            }
        }
    }
}

QString FunctionException::text() const {
    return QStringLiteral("FunctionException(status: ") + QString::number(m_status) +
           QStringLiteral(", details: ") + jsonDisplayText(m_details) +
           QStringLiteral(", reasonPhrase: ") + orNull(m_reasonPhrase) + QLatin1Char(')');
}

QString StorageException::text() const {
    return QStringLiteral("StorageException(message: ") + m_message +
           QStringLiteral(", statusCode: ") +
           (m_status ? QString::number(m_status) : QStringLiteral("null")) +
           QStringLiteral(", error: ") + orNull(m_code) + QLatin1Char(')');
}

QString RealtimeException::text() const {
    return QStringLiteral("RealtimeException(message: ") + m_message + QLatin1Char(')');
}

} // namespace kelmar::core
