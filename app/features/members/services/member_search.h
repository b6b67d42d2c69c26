// The search filter of the member lists: one or-filter of case-insensitive "contains" matches
// over some columns, with the typed text as a quoted filter value, so that commas, dots,
// parentheses, quotes and backslashes in it match literally and cannot change the filter.
#pragma once

#include <QString>
#include <QStringList>

namespace kelmar::members {

// `text` as a quoted value of the filter syntax: "..." with `"` and `\` escaped.
QString quotedFilterValue(const QString &text);
// "first_name.ilike.\"%text%\",last_name.ilike.\"%text%\"" for `columns`; "%", "_" and "\" in
// the text are escaped, so that they match themselves.
QString containsAnyFilter(const QStringList &columns, const QString &text);

} // namespace kelmar::members
