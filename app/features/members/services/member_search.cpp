#include "features/members/services/member_search.h"

namespace kelmar::members {

QString quotedFilterValue(const QString &text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

QString containsAnyFilter(const QStringList &columns, const QString &text) {
    const QString value = quotedFilterValue(QLatin1Char('%') + text + QLatin1Char('%'));
    QStringList parts;
    for (const QString &column : columns)
        parts.append(column + QStringLiteral(".ilike.") + value);
    return parts.join(QLatin1Char(','));
}

} // namespace kelmar::members
