// Reads the PostgREST query dialect into a RestQuery. Only the syntax is checked here; every
// name is checked against the catalogue when the statement is built.
#pragma once

#include "rest/rest_query.h"

#include <QPair>
#include <QSet>

namespace kelmar::backend {

class RestQueryParser {
public:
    // Parses the query items of a request; keys in `skip` (RPC arguments, apikey) are left
    // out. Throws RestError (400 PGRST100) for text that does not parse.
    static RestQuery parse(const QList<QPair<QString, QString>> &items,
                           const QSet<QString> &skip = {});

    static QList<RestSelectItem> parseSelect(const QString &text, int depth = 0);
    static RestCondition parseFilter(const RestField &field, const QString &value);
    static RestCondition parseLogic(const QString &value, bool isAnd, bool negate, int depth = 0);

    // Deepest nesting of and/or groups accepted.
    static constexpr int kMaxDepth = 16;
    // Deepest nesting of embeds: each level joins another subquery per row of the one above,
    // so a short URL could otherwise ask for seconds of database time.
    static constexpr int kMaxEmbedDepth = 8;
    static QList<RestOrderTerm> parseOrder(const QString &text);
    static RestField parseField(const QString &text);

    // Splits at `sep` outside double quotes and (), {}, [] nesting.
    static QStringList splitTopLevel(const QString &text, QChar sep);
};

} // namespace kelmar::backend
