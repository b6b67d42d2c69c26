/*
 * Turns backend failures into text for logs and pages, including the JSON details a service sends.
 * Decoded JSON is printed from Qt's values, while raw JSON text goes through a small recursive
 * reader that keeps the order of keys and the fractions of numbers. The exception classes build
 * their `text` from these printers, and `FunctionException` prefers the raw body, falling back to
 * the decoded value when the reader rejects it. `errorMessage` picks the wording to show for any
 * standard exception.
 */
#include "core/backend/backend_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace kelmar::core {

// Prints for people, not for parsing: strings and keys carry no quotes. QJsonObject holds its keys
// sorted, so {"b":1,"a":[true,null]} comes out as {a: [true, null], b: 1}.
QString jsonDisplayText(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers print without a fraction, so 5.0 gives "5". The bound lies just under 2^53
        // (about 9.007e15), up to which a double holds every integer exactly, and it keeps the
        // cast within qint64.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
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

namespace {

// A small reader over JSON text that prints as it reads, so that keys keep their order.
class OrderedPrinter {
public:
    explicit OrderedPrinter(const QByteArray &text)
        : m_s(text) {}

    // Succeeds only when one value fills the whole text: "[1] x" gives nothing, because text is
    // left after the value. Output printed before a failure is discarded.
    std::optional<QString> run() {
        QString out;
        if (!value(out))
            return std::nullopt;
        skipSpace();
        if (m_i != m_s.size())
            return std::nullopt;
        return out;
    }

private:
    void skipSpace() {
        while (m_i < m_s.size() &&
               (m_s[m_i] == ' ' || m_s[m_i] == '\n' || m_s[m_i] == '\r' || m_s[m_i] == '\t'))
            ++m_i;
    }
    // Expects `m_i` on the opening quote and leaves it just past the closing one. The quoted slice
    // is wrapped in brackets so that QJsonDocument, which wants an array or object at the top,
    // decodes the escapes.
    bool string(QString &out) {
        const qsizetype start = m_i;
        ++m_i; // opening quote
        while (m_i < m_s.size() && m_s[m_i] != '"') {
            // Steps over the escaped character, so the inner quote in "a\"b" does not end the
            // string. A backslash at the very end moves the index past the text, which the check
            // below catches.
            if (m_s[m_i] == '\\')
                ++m_i;
            ++m_i;
        }
        if (m_i >= m_s.size())
            return false;
        ++m_i;
        const QJsonDocument doc = QJsonDocument::fromJson("[" + m_s.mid(start, m_i - start) + "]");
        if (!doc.isArray())
            return false;
        out += doc.array().first().toString();
        return true;
    }
    // Appends one value to `out` and leaves `m_i` behind it; false means the text is malformed or
    // too deep, and `out` may then hold a partial print. The outermost value has depth 0 and one
    // at depth 65 is refused, which bounds the recursion.
    bool value(QString &out, int depth = 0) {
        if (depth > 64)
            return false;
        skipSpace();
        if (m_i >= m_s.size())
            return false;
        const char c = m_s[m_i];
        if (c == '"')
            return string(out);
        if (c == '{' || c == '[') {
            const bool object = c == '{';
            const char close = object ? '}' : ']';
            ++m_i;
            out += QLatin1Char(c);
            skipSpace();
            // Empty containers end here, because the loop below demands a value before it accepts
            // the closing bracket.
            if (m_i < m_s.size() && m_s[m_i] == close) {
                ++m_i;
                out += QLatin1Char(close);
                return true;
            }
            for (bool first = true;; first = false) {
                if (!first)
                    out += QStringLiteral(", ");
                if (object) {
                    skipSpace();
                    if (m_i >= m_s.size() || m_s[m_i] != '"' || !string(out))
                        return false;
                    skipSpace();
                    if (m_i >= m_s.size() || m_s[m_i] != ':')
                        return false;
                    ++m_i;
                    out += QStringLiteral(": ");
                }
                if (!value(out, depth + 1))
                    return false;
                skipSpace();
                // After a comma another element must follow: in "[1,]" the next token is empty,
                // and the whole print fails.
                if (m_i < m_s.size() && m_s[m_i] == ',') {
                    ++m_i;
                    continue;
                }
                if (m_i < m_s.size() && m_s[m_i] == close) {
                    ++m_i;
                    out += QLatin1Char(close);
                    return true;
                }
                return false;
            }
        }
        // A literal or a number: its token as the decoded value prints it.
        const qsizetype start = m_i;
        while (m_i < m_s.size() && !QByteArrayView(",}] \n\r\t").contains(m_s[m_i]))
            ++m_i;
        const QByteArray token = m_s.mid(start, m_i - start);
        // The parser judges the token, so a misspelt literal is refused. An empty token becomes
        // "[]", whose size of 0 fails the check too.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + token + "]");
        if (!doc.isArray() || doc.array().size() != 1)
            return false;
        const QJsonValue v = doc.array().first();
        if (v.isDouble() && (token.contains('.') || token.contains('e') || token.contains('E'))) {
            // A number written with a fraction or exponent stays a fraction ("5.0").
            QString n = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
            // The shortest form of 5.0 is "5", which gets its ".0" back; 1.5 already has a point
            // and stays as it is. A token written as plain 5 skips this branch and prints "5".
            if (!n.contains(QLatin1Char('.')) && !n.contains(QLatin1Char('e')))
                n += QStringLiteral(".0");
            out += n;
            return true;
        }
        out += jsonDisplayText(v);
        return true;
    }

    // Held as a value, so the reader does not depend on the caller's byte array staying alive.
    const QByteArray m_s;
    // Index of the next unread byte, shared by all the reading methods. It can pass the end after
    // a trailing backslash, hence the comparisons with >=.
    qsizetype m_i = 0;
};

} // namespace

std::optional<QString> jsonDisplayText(const QByteArray &jsonText) {
    return OrderedPrinter(jsonText).run();
}

BackendException::BackendException(QString message, int status, QString code, QJsonValue details,
                                   QString hint)
    : m_message(std::move(message))
    , m_status(status)
    , m_code(std::move(code))
    , m_details(std::move(details))
    , m_hint(std::move(hint)) {}

BackendException::~BackendException() = default;

// A status of 0 and an empty code are left out: a message "Denied" with status 403 and no code
// gives "BackendException(message: Denied, status: 403)".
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
        // Kept in a member because the returned pointer must outlive this call; the next call to
        // `what` replaces it. Building the text can throw, which must not leave a noexcept
        // function.
        m_what = text().toUtf8();
    } catch (...) {
        return "BackendException";
    }
    return m_what.constData();
}

// Backend errors give their bare message, or the full text when the message is empty, so the
// reader still sees the status or code. Other exceptions give `what`, read as UTF-8.
QString errorMessage(const std::exception &error) {
    if (const auto *backend = dynamic_cast<const BackendException *>(&error))
        return backend->message().isEmpty() ? backend->text() : backend->message();
    return QString::fromUtf8(error.what());
}

NetworkException::NetworkException(Kind kind, QString message, bool requestSent)
    : BackendException(std::move(message))
    , m_kind(kind)
    , m_requestSent(requestSent) {}

QString NetworkException::text() const {
    return QStringLiteral("NetworkException: ") + m_message;
}

// Tells a null string from an empty one: null prints the word "null", while an empty string prints
// as nothing.
static QString orNull(const QString &s) {
    return s.isNull() ? QStringLiteral("null") : s;
}

// Unlike the base text, this one shows a status of 0 as "null" and does not drop the field.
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

// The printed details serve as the first message, which the body may replace. `details` is copied
// into the base, not moved, because the body still reads it.
FunctionException::FunctionException(int status, QJsonValue details, QString reasonPhrase,
                                     QByteArray body)
    : BackendException(jsonDisplayText(details), status, {}, details)
    , m_reasonPhrase(std::move(reasonPhrase)) {
    // The raw body is read again only for objects and arrays, since decoding has lost the order of
    // an object's keys. A body that the reader rejects leaves the decoded print in use.
    const std::optional<QString> ordered =
        details.isObject() || details.isArray() ? jsonDisplayText(body) : std::nullopt;
    m_detailsText = ordered ? *ordered : jsonDisplayText(details);
    // The message pages fall back to: the body's own error text when it has one.
    if (details.isObject()) {
        const QJsonObject o = details.toObject();
        // The first key with a non-blank string wins: for {"error":"","message":"Seat taken "} the
        // message is "Seat taken " and the reason "Seat taken". When none fits, the printed
        // details stay as the message and no reason is set.
        for (const char *key : {"error", "message", "details"}) {
            const QJsonValue v = o.value(QLatin1String(key));
            if (v.isString() && !v.toString().trimmed().isEmpty()) {
                m_message = v.toString();
                m_reason = m_message.trimmed();
                break;
            }
        }
    } else if (details.isString()) {
        // The base already has this string as its message, so only the trimmed reason is added.
        m_reason = details.toString().trimmed();
    }
}

QString FunctionException::text() const {
    return QStringLiteral("FunctionException(status: ") + QString::number(m_status) +
           QStringLiteral(", details: ") + m_detailsText + QStringLiteral(", reasonPhrase: ") +
           orNull(m_reasonPhrase) + QLatin1Char(')');
}

// The code is printed under the label "error", as "null" when it is a null string; a status of 0
// also prints as "null".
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
