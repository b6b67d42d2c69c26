// The parsed form of a REST request's query string: the select tree, filter conditions and
// ordering for the top level and for each embedded resource, plus the write parameters.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar::backend {

// A column, optionally followed by a JSON path: data->a->>b.
struct RestField {
    struct Step {
        bool asText = false; // ->> rather than ->
        QString key;
    };
    QString name;
    QList<Step> path;
};

struct RestSelectItem {
    enum class Kind { Star, Column, Embed };
    Kind kind = Kind::Column;
    RestField field; // Column
    QString alias;
    QString cast;
    QString relation; // Embed: a table, a foreign-key column or a constraint name
    QString hint;     // Embed: the part after '!' other than inner/left
    bool inner = false;
    QList<RestSelectItem> children;
    // The key of the embed in the result and in the query string (embed.column=...).
    QString key() const { return alias.isEmpty() ? relation : alias; }
};

struct RestCondition {
    enum class Kind { Leaf, And, Or };
    Kind kind = Kind::Leaf;
    bool negate = false;
    RestField field;    // Leaf
    QString op;         // eq, neq, gt, ... (Leaf)
    QString quantifier; // any | all | empty
    QString value;
    QStringList list; // in
    QList<RestCondition> children;
};

struct RestOrderTerm {
    QString embed; // order by a column of a to-one embed: embed(column)
    RestField field;
    bool desc = false;
    int nulls = 0; // 0 default, 1 first, 2 last
};

// Everything that applies to one level of the select tree.
struct RestLevel {
    QList<RestCondition> conditions; // joined with AND
    QList<RestOrderTerm> order;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
};

struct RestQuery {
    QList<RestSelectItem> select;     // empty: *
    QHash<QString, RestLevel> levels; // by embed path ("" for the top level, "a.b" nested)
    QStringList onConflict;
    QStringList columns;
    bool hasColumns = false;
};

} // namespace kelmar::backend
