/*
 * Turns filter text into a column, an operator and a list of values, then tests JSON rows against
 * them. Parsing splits the text with one pattern and breaks up the list of an `in` filter;
 * matching looks the column up in the row and compares it with each value by the JSON type the row
 * holds. A pair that cannot be compared counts as no match, whatever the operator. The privilege
 * check at the end is separate and asks the database through a pooled connection.
 */
#include "realtime/change_filter.h"

#include "db/pg_pool.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace kelmar::backend {

namespace {

// Splits the list of `in.(a,b,"c,d")`: commas separate, double quotes protect.
QStringList splitList(const QString &inner) {
    // `a, b,"c, d"` gives `a`, `b` and `c, d`: items without quotes are trimmed, quoted ones keep
    // their spaces. Empty text gives one empty item, not an empty list.
    QStringList out;
    QString current;
    bool quoted = false;
    bool wasQuoted = false;
    for (int i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (c == '"') {
            quoted = !quoted;
            wasQuoted = true;
        } else if (c == '\\' && quoted && i + 1 < inner.size()) {
            // Inside quotes a backslash takes the next character as it is, so `\"` neither ends
            // the quoting nor is lost.
            current += inner[++i];
        } else if (c == ',' && !quoted) {
            out.append(wasQuoted ? current : current.trimmed());
            current.clear();
            wasQuoted = false;
        } else {
            current += c;
        }
    }
    out.append(wasQuoted ? current : current.trimmed());
    return out;
}

QString valueText(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        const qint64 i = v.toInteger();
        // toInteger gives 0 for a number with a fraction, so 2.5 fails the test and is printed
        // with 17 digits, enough to read the same double back; 3.0 prints as `3`.
        return double(i) == d ? QString::number(i) : QString::number(d, 'g', 17);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

std::optional<bool> boolText(const QString &s) {
    const QString l = s.toLower();
    if (l == "true" || l == "t" || l == "yes" || l == "on" || l == "1")
        return true;
    if (l == "false" || l == "f" || l == "no" || l == "off" || l == "0")
        return false;
    return std::nullopt;
}

// -1, 0, 1, or nothing when the two cannot be compared.
std::optional<int> compare(const QJsonValue &v, const QString &filterValue, const QString &type) {
    // The row's JSON type picks the comparison: numbers compare by value, so 9 is below `10`,
    // which text order would reverse.
    if (v.isDouble()) {
        bool ok = false;
        const double f = filterValue.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        const double d = v.toDouble();
        return d < f ? -1 : (d > f ? 1 : 0);
    }
    if (v.isBool()) {
        const auto b = boolText(filterValue);
        if (!b)
            return std::nullopt;
        // false sorts before true, and the difference of the two is already -1, 0 or 1.
        return int(v.toBool()) - int(*b);
    }
    QString text = valueText(v);
    QString other = filterValue;
    // Letter case does not count for these types, so an upper-case UUID in the filter still equals
    // the lower-case text in the row.
    if (type == QLatin1String("uuid") || type == QLatin1String("citext")) {
        text = text.toLower();
        other = other.toLower();
    }
    const int c = QString::compare(text, other);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

std::optional<ChangeFilter> ChangeFilter::parse(const QString &text, QString *error) {
    // The column ends at the first `=`, so `id=eq.a=b.c` has the value `a=b.c`. The dot after the
    // operator makes `lte.` match as lte although lt is tried first. The option lets a value span
    // line breaks.
    static const QRegularExpression re(
        QStringLiteral("^([^=\\s]+)=(eq|neq|lt|lte|gt|gte|in)\\.(.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(text);
    if (!m.hasMatch()) {
        if (error)
            *error = QStringLiteral("invalid filter: %1").arg(text);
        return std::nullopt;
    }
    ChangeFilter f;
    f.m_column = m.captured(1);
    const QString op = m.captured(2);
    const QString value = m.captured(3);
    if (op == "eq")
        f.m_op = Op::Eq;
    else if (op == "neq")
        f.m_op = Op::Neq;
    else if (op == "lt")
        f.m_op = Op::Lt;
    else if (op == "lte")
        f.m_op = Op::Lte;
    else if (op == "gt")
        f.m_op = Op::Gt;
    else if (op == "gte")
        f.m_op = Op::Gte;
    else
        f.m_op = Op::In;
    if (f.m_op == Op::In) {
        if (!value.startsWith('(') || !value.endsWith(')')) {
            if (error)
                *error =
                    QStringLiteral("invalid filter: %1 (in needs a list in parentheses)").arg(text);
            return std::nullopt;
        }
        f.m_values = splitList(value.mid(1, value.size() - 2));
    } else {
        // A single value is kept verbatim: quotes, commas and spaces are part of it.
        f.m_values = {value};
    }
    return f;
}

bool ChangeFilter::matches(const QJsonObject &record, const QString &columnType) const {
    const auto it = record.constFind(m_column);
    // SQL comparison with NULL is never true, whatever the operator.
    if (it == record.constEnd() || it->isNull() || it->isUndefined())
        return false;
    const QJsonValue v = *it;
    if (m_op == Op::In) {
        for (const QString &candidate : m_values) {
            const auto c = compare(v, candidate, columnType);
            if (c && *c == 0)
                return true;
        }
        return false;
    }
    const auto c = compare(v, m_values.value(0), columnType);
    // This covers neq too: `neq.abc` on a column holding the number 5 does not match.
    if (!c)
        return false;
    switch (m_op) {
    case Op::Eq:
        return *c == 0;
    case Op::Neq:
        return *c != 0;
    case Op::Lt:
        return *c < 0;
    case Op::Lte:
        return *c <= 0;
    case Op::Gt:
        return *c > 0;
    case Op::Gte:
        return *c >= 0;
    case Op::In:
        break;
    }
    return false;
}

// The strings are taken by value so that the coroutine owns them while it is suspended; `pool` is
// only a reference and must outlive the call.
QCoro::Task<bool> mayFilterOn(PgPool &pool, QString role, QString schema, QString table,
                              QString column) {
    PgLease lease = co_await pool.acquire();
    const QList<PgParam> params{PgParam(role.toUtf8()), PgParam(schema.toUtf8()),
                                PgParam(table.toUtf8()), PgParam(column.toUtf8())};
    auto execTask = lease.exec(
        "select has_column_privilege($1::text, format('%I.%I', $2::text, $3::text)::regclass, "
        "$4::text, 'SELECT')",
        params);
    const PgResult r = co_await execTask;
    co_return r.ok() && r.rowCount() == 1 && r.value(0, 0) == "t";
}

} // namespace kelmar::backend
