/*
 * Builds the filter text in two layers of escaping, first for the wildcard pattern and then for
 * the quoted value around it.
 */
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
    // The pattern's own escape character and wildcards in the text match themselves.
    QString literal;
    literal.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            literal += QLatin1Char('\\');
        literal += c;
    }
    // Pattern escapes go in before quoting, which doubles their backslashes so that they survive
    // the unquoting. The text 50% becomes 50\%, then %50\%% as the pattern and "%50\\%%" as the
    // value.
    const QString value = quotedFilterValue(QLatin1Char('%') + literal + QLatin1Char('%'));
    QStringList parts;
    for (const QString &column : columns)
        parts.append(column + QStringLiteral(".ilike.") + value);
    return parts.join(QLatin1Char(','));
}

} // namespace kelmar::members
