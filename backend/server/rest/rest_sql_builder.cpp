/*
 * Builds parameterised PostgreSQL text for a request in two phases. resolve first turns the select
 * list into a tree of nodes, giving each an alias and the filters of its level, and each embed its
 * foreign key. The rendering methods then walk that tree, so they must not run before it. Embeds
 * become correlated subqueries that refer to the alias of the node above. All rendering appends to
 * one parameter list, and placeholders are numbered in the order of binding, so the parts of one
 * statement have to come from the same builder.
 */
#include "rest/rest_sql_builder.h"

#include "rest/rest_error.h"

#include <QSet>

namespace kelmar::backend {

namespace {

constexpr qsizetype kMaxParams = 30000;

// Tells an array index from an object key in a JSON path. Nine digits, at most 999999999, fit the
// 32-bit integer that PostgreSQL takes as an index. The empty string is no number, so a lone "-"
// is treated as a key.
bool isDigits(const QString &s) {
    if (s.isEmpty() || s.size() > 9)
        return false;
    for (const QChar c : s) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

RestError missingColumn(const RestTable &table, const QString &column) {
    return RestError::missing(
        400, QStringLiteral("42703"),
        QStringLiteral("column %1.%2 does not exist").arg(table.name, column));
}

} // namespace

// Both arguments are kept by reference and the node tree holds pointers into them, so schema and
// query must outlive the builder and stay unchanged while it is used.
RestSqlBuilder::RestSqlBuilder(const RestSchema &schema, const RestQuery &query)
    : m_schema(schema)
    , m_query(query) {}

// Doubling the inner quotes keeps the name one identifier: a"b becomes "a""b".
QString RestSqlBuilder::quote(const QString &identifier) {
    QString out = identifier;
    out.replace('"', QLatin1String("\"\""));
    return '"' + out + '"';
}

QString RestSqlBuilder::bind(const QByteArray &value) {
    // The protocol carries at most 65535 parameters per statement.
    if (m_params.size() >= kMaxParams)
        throw RestError(400, QStringLiteral("PGRST100"),
                        QStringLiteral("Too many values in one request"),
                        QStringLiteral("At most %1 values may be given").arg(kMaxParams));
    // Appended before the size is read because placeholders count from 1. Equal values are not
    // merged.
    m_params.append(PgParam(value));
    return '$' + QString::number(m_params.size());
}

void RestSqlBuilder::resolve(const RestTable &table) {
    m_root = Node{};
    m_root.path = QString();
    build(m_root, table, m_query.select);
    // Every level named in the query string must be an embed of the select tree.
    for (auto it = m_query.levels.constBegin(); it != m_query.levels.constEnd(); ++it) {
        if (it.key().isEmpty())
            continue;
        const Node *n = &m_root;
        // Walks down one key at a time: "orders.items" looks for orders under the root, then items
        // under orders. Once a step fails, n stays null, so a filter on an embed that was not
        // selected is reported and not ignored.
        for (const QString &seg : it.key().split('.')) {
            n = n ? findChild(*n, seg) : nullptr;
        }
        if (!n)
            throw RestError(
                400, QStringLiteral("PGRST108"),
                QStringLiteral("'%1' is not an embedded resource in this request").arg(it.key()),
                {},
                QStringLiteral("Verify that '%1' is included in the 'select' query "
                               "parameter.")
                    .arg(it.key()));
    }
}

// Fills the node before going down, so aliases are numbered parent first: the root takes t0, its
// first embed t1, an embed inside that one t2. resolve does not reset the counter, so the root is
// t0 for the first call on a builder.
void RestSqlBuilder::build(Node &node, const RestTable &table, const QList<RestSelectItem> &items) {
    node.table = &table;
    node.alias = QStringLiteral("t") + QString::number(m_aliases++);
    node.items = items;
    // Filters, order and paging are stored by dotted path. A node without an entry gets the shared
    // empty level, so the renderers can read node.level without a null test.
    auto level = m_query.levels.constFind(node.path);
    node.level = level == m_query.levels.constEnd() ? &m_emptyLevel : &level.value();
    for (const auto &item : items) {
        if (item.kind != RestSelectItem::Kind::Embed)
            continue;
        Node child;
        child.key = item.key();
        child.path = node.path.isEmpty() ? child.key : node.path + '.' + child.key;
        child.inner = item.inner;
        const RestTable *target = resolveEmbed(table, item, child);
        build(child, *target, item.children);
        node.children.push_back(std::move(child));
    }
}

// Finds the one foreign key that links the parent to an embed, records its direction in child and
// returns the table to read. The relation may name a table, a foreign key column of the parent or
// a constraint. No match and several matches both throw; an ambiguous name is not settled by
// picking one.
const RestTable *RestSqlBuilder::resolveEmbed(const RestTable &parent, const RestSelectItem &item,
                                              Node &child) {
    struct Candidate {
        const RestForeignKey *fk;
        bool onParent;
    };
    QList<Candidate> found;
    const QString &rel = item.relation;
    const RestTable *target = m_schema.table(rel);
    if (target) {
        for (const auto &fk : m_schema.foreignKeys) {
            // Both ends of a self-reference are the same table, so without a hint the key is found
            // in both directions and counts as ambiguous. A hint drops the one-to-many reading:
            // with a key employees.manager_id, employees!manager_id means the manager, not the
            // staff.
            const bool selfRef = fk.fromTable == fk.toTable;
            if (fk.fromTable == parent.name && fk.toTable == rel)
                found.append({&fk, true});
            if (fk.toTable == parent.name && fk.fromTable == rel &&
                !(selfRef && !item.hint.isEmpty()))
                found.append({&fk, false});
        }
        if (!item.hint.isEmpty()) {
            // Constraint names and referencing columns are compared first; referenced columns
            // count only if that finds nothing. The hint is compared as a one-element list, so a
            // key over several columns can be chosen by its constraint name alone.
            QList<Candidate> hinted;
            for (const auto &c : found) {
                if (c.fk->name == item.hint || c.fk->fromColumns == QStringList{item.hint})
                    hinted.append(c);
            }
            if (hinted.isEmpty()) {
                for (const auto &c : found) {
                    if (c.fk->toColumns == QStringList{item.hint})
                        hinted.append(c);
                }
            }
            found = hinted;
        }
    } else {
        // alias:fk_column(...) or a constraint name: the relationship is named directly.
        for (const auto &fk : m_schema.foreignKeys) {
            if (fk.fromTable == parent.name &&
                (fk.fromColumns == QStringList{rel} || fk.name == rel) &&
                (item.hint.isEmpty() || item.hint == fk.toTable || item.hint == fk.name))
                found.append({&fk, true});
            else if (fk.toTable == parent.name && fk.name == rel)
                found.append({&fk, false});
        }
    }
    if (found.isEmpty()) {
        const QString shown = item.hint.isEmpty() ? rel : rel + '!' + item.hint;
        throw RestError::missing(
            400, QStringLiteral("PGRST200"),
            QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema "
                           "cache")
                .arg(parent.name, rel),
            QStringLiteral("Searched for a foreign key relationship between '%1' and '%2' in the "
                           "schema 'public', but no matches were found.")
                .arg(parent.name, shown));
    }
    if (found.size() > 1) {
        QStringList options;
        QStringList details;
        for (const auto &c : found) {
            options.append(QStringLiteral("'%1!%2'").arg(rel, c.fk->name));
            details.append(
                QStringLiteral("%1 using %2(%3) and %4(%5)")
                    .arg(c.onParent ? QStringLiteral("many-to-one") : QStringLiteral("one-to-many"),
                         c.fk->fromTable, c.fk->fromColumns.join(", "), c.fk->toTable,
                         c.fk->toColumns.join(", ")));
        }
        throw RestError(300, QStringLiteral("PGRST201"),
                        QStringLiteral("Could not embed because more than one relationship was "
                                       "found for '%1' and '%2'")
                            .arg(parent.name, rel),
                        details.join("; "),
                        QStringLiteral("Try changing '%1' to one of the following: %2. Find the "
                                       "desired relationship in the 'details' key.")
                            .arg(rel, options.join(", ")));
    }
    child.fk = found[0].fk;
    child.fkOnParent = found[0].onParent;
    const QString targetName = child.fkOnParent ? child.fk->toTable : child.fk->fromTable;
    target = m_schema.table(targetName);
    if (!target)
        throw RestError::missing(404, QStringLiteral("PGRST205"),
                                 QStringLiteral("Could not find the table 'public.%1' in the "
                                                "schema cache")
                                     .arg(targetName));
    // A key held by the parent points at one row at most. In the other direction that holds if the
    // child's key columns are unique: with a unique profiles.user_id, a user embeds one profile
    // object instead of an array.
    child.toOne = child.fkOnParent || target->isUnique(child.fk->fromColumns);
    return target;
}

const RestSqlBuilder::Node *RestSqlBuilder::findChild(const Node &node, const QString &key) const {
    for (const auto &c : node.children) {
        if (c.key == key)
            return &c;
    }
    return nullptr;
}

// PostgreSQL does not read a quoted type name as an SQL keyword, so words like integer are first
// mapped to catalogue names such as int4. char has to become bpchar because quoted "char" is a
// different, one-byte type.
QString RestSqlBuilder::castType(const QString &cast) const {
    static const QHash<QString, QString> aliases{
        {"int", "int4"},      {"integer", "int4"},           {"bigint", "int8"},
        {"smallint", "int2"}, {"boolean", "bool"},           {"real", "float4"},
        {"float", "float8"},  {"double", "float8"},          {"decimal", "numeric"},
        {"char", "bpchar"},   {"timestamptz", "timestamptz"}};
    QString name = aliases.value(cast, cast);
    if (!m_schema.types.contains(name) || name.contains(' '))
        throw RestError(400, QStringLiteral("42704"),
                        QStringLiteral("type \"%1\" does not exist").arg(cast));
    return quote(name);
}

// Renders a column with its JSON path: data->tags->0 becomes t0."data"->$1::text->0. Numbers, also
// negative ones, are written out so that PostgreSQL picks the array index form of the operator;
// other keys are bound as text.
QString RestSqlBuilder::columnExpr(const Node &node, const RestField &field) {
    if (!node.table->hasColumn(field.name))
        throw missingColumn(*node.table, field.name);
    QString expr = node.alias + '.' + quote(field.name);
    for (const auto &step : field.path) {
        expr += step.asText ? QLatin1String("->>") : QLatin1String("->");
        if (isDigits(step.key) || (step.key.startsWith('-') && isDigits(step.key.mid(1))))
            expr += step.key;
        else
            expr += bind(step.key.toUtf8()) + QLatin1String("::text");
    }
    return expr;
}

QString RestSqlBuilder::selectList(const Node &node) {
    QStringList parts;
    if (node.items.isEmpty() && node.children.empty())
        parts.append(node.alias + QLatin1String(".*"));
    size_t childIndex = 0;
    for (const auto &item : node.items) {
        switch (item.kind) {
        case RestSelectItem::Kind::Star:
            parts.append(node.alias + QLatin1String(".*"));
            break;
        case RestSelectItem::Kind::Column: {
            QString expr = columnExpr(node, item.field);
            // A cast binds tighter than ->>, so without the brackets it would apply to the last
            // path key instead of the extracted value.
            if (!item.cast.isEmpty())
                expr = '(' + expr + ")::" + castType(item.cast);
            QString name = item.alias;
            if (name.isEmpty())
                name = item.field.path.isEmpty() ? item.field.name : item.field.path.last().key;
            parts.append(expr + QLatin1String(" as ") + quote(name));
            break;
        }
        case RestSelectItem::Kind::Embed: {
            // build adds children in the order of the embed items. The index moves on for skipped
            // embeds too, or later items would be paired with the wrong child.
            const Node &child = node.children[childIndex++];
            // An embed with an empty select list only filters its parent.
            if (child.items.isEmpty())
                break;
            parts.append('(' + embedSubquery(node, child) + QLatin1String(") as ") +
                         quote(child.key));
            break;
        }
        }
    }
    return parts.join(QLatin1String(", "));
}

// Ties the child's rows to the current parent row. The two column lists are matched by position,
// so a two-column key gives two equalities. With orders.customer_id on the parent side the result
// is t1."id" = t0."customer_id".
QString RestSqlBuilder::joinCondition(const Node &parent, const Node &child) const {
    QStringList parts;
    const auto &fk = *child.fk;
    for (int i = 0; i < fk.fromColumns.size(); ++i) {
        if (child.fkOnParent)
            parts.append(child.alias + '.' + quote(fk.toColumns[i]) + QLatin1String(" = ") +
                         parent.alias + '.' + quote(fk.fromColumns[i]));
        else
            parts.append(child.alias + '.' + quote(fk.fromColumns[i]) + QLatin1String(" = ") +
                         parent.alias + '.' + quote(fk.toColumns[i]));
    }
    return parts.join(QLatin1String(" and "));
}

// Joins the level's conditions with an exists test for each inner embed, which drops parent rows
// without a matching child. existsChild calls back here for the child, so its filters and the
// inner embeds below it count as well.
QString RestSqlBuilder::where(const Node &node) {
    QStringList parts;
    for (const auto &c : node.level->conditions)
        parts.append(condition(node, c));
    for (const auto &child : node.children) {
        if (child.inner)
            parts.append(existsChild(node, child));
    }
    return parts.join(QLatin1String(" and "));
}

QString RestSqlBuilder::existsChild(const Node &parent, const Node &child) {
    QString sql = QLatin1String("exists (select 1 from public.") + quote(child.table->name) + ' ' +
                  child.alias + QLatin1String(" where ") + joinCondition(parent, child);
    const QString w = where(child);
    if (!w.isEmpty())
        sql += QLatin1String(" and ") + w;
    return sql + ')';
}

QString RestSqlBuilder::condition(const Node &node, const RestCondition &c) {
    if (c.kind == RestCondition::Kind::Leaf)
        return leaf(node, c);
    QStringList parts;
    for (const auto &child : c.children)
        parts.append(condition(node, child));
    QString sql;
    // An empty group gives the neutral value, so it does not change an enclosing group of the same
    // kind.
    if (parts.isEmpty())
        sql = c.kind == RestCondition::Kind::And ? QStringLiteral("true") : QStringLiteral("false");
    else
        sql = '(' +
              parts.join(c.kind == RestCondition::Kind::And ? QLatin1String(" and ")
                                                            : QLatin1String(" or ")) +
              ')';
    return c.negate ? QLatin1String("not ") + sql : sql;
}

QString RestSqlBuilder::leaf(const Node &node, const RestCondition &c) {
    // embed=is.null / embed=not.is.null test whether the (filtered) embed has a row.
    if (c.field.path.isEmpty() && c.op == QLatin1String("is") &&
        !node.table->hasColumn(c.field.name)) {
        if (const Node *child = findChild(node, c.field.name)) {
            if (c.value == QLatin1String("null") || c.value == QLatin1String("not_null")) {
                // Value and negation cancel out: null with negate gives false != true, so a row is
                // wanted, just as for not_null without negate. A real column of the same name
                // takes precedence over the embed.
                const bool wantRow = (c.value == QLatin1String("not_null")) != c.negate;
                const QString exists = existsChild(node, *child);
                return wantRow ? exists : QLatin1String("not ") + exists;
            }
        }
    }
    const QString expr = columnExpr(node, c.field);
    static const QHash<QString, QString> binary{
        {"eq", "="},      {"neq", "<>"},
        {"gt", ">"},      {"gte", ">="},
        {"lt", "<"},      {"lte", "<="},
        {"like", "like"}, {"ilike", "ilike"},
        {"match", "~"},   {"imatch", "~*"},
        {"cs", "@>"},     {"cd", "<@"},
        {"ov", "&&"},     {"isdistinct", "is distinct from"}};
    QString sql;
    if (c.op == QLatin1String("is")) {
        // IS takes a keyword, not a parameter, so the value is translated to fixed SQL words
        // instead of being bound.
        static const QHash<QString, QString> is{{"null", "is null"},
                                                {"not_null", "is not null"},
                                                {"true", "is true"},
                                                {"false", "is false"},
                                                {"unknown", "is unknown"}};
        sql = expr + ' ' + is.value(c.value);
    } else if (c.op == QLatin1String("in")) {
        if (c.list.isEmpty()) {
            // SQL does not accept an empty in (). Negated, this becomes not (false) and the
            // condition holds for all rows.
            sql = QStringLiteral("false");
        } else {
            QStringList ps;
            for (const auto &v : c.list)
                ps.append(bind(v.toUtf8()));
            sql = expr + QLatin1String(" in (") + ps.join(QLatin1String(", ")) + ')';
        }
    } else {
        QString value = c.value;
        // The request writes * for the wildcard, as % has to be escaped in a URL: jo* is bound as
        // jo%. The regular expression operators keep their *.
        if (c.op == QLatin1String("like") || c.op == QLatin1String("ilike"))
            value.replace('*', '%');
        const QString op = binary.value(c.op);
        if (!c.quantifier.isEmpty())
            sql = expr + ' ' + op + ' ' + c.quantifier + '(' + bind(value.toUtf8()) + ')';
        else
            sql = expr + ' ' + op + ' ' + bind(value.toUtf8());
    }
    return c.negate ? QLatin1String("not (") + sql + ')' : sql;
}

QString RestSqlBuilder::orderBy(const Node &node) {
    QStringList parts;
    for (const auto &t : node.level->order) {
        QString expr;
        // An embed's column is read through a scalar subquery, which PostgreSQL rejects at run
        // time if it returns more than one row; hence the demand for a to-one relationship.
        if (!t.embed.isEmpty()) {
            const Node *child = findChild(node, t.embed);
            if (!child)
                throw RestError(
                    400, QStringLiteral("PGRST108"),
                    QStringLiteral("'%1' is not an embedded resource in this request").arg(t.embed),
                    {},
                    QStringLiteral("Verify that '%1' is included in the 'select' "
                                   "query parameter.")
                        .arg(t.embed));
            if (!child->toOne)
                throw RestError(
                    400, QStringLiteral("PGRST118"),
                    QStringLiteral("A related order on '%1' is not possible").arg(t.embed),
                    QStringLiteral("'%1' and '%2' do not form a many-to-one or "
                                   "one-to-one relationship")
                        .arg(node.table->name, child->table->name));
            expr = QLatin1String("(select ") + columnExpr(*child, t.field) +
                   QLatin1String(" from public.") + quote(child->table->name) + ' ' + child->alias +
                   QLatin1String(" where ") + joinCondition(node, *child) + ')';
        } else {
            expr = columnExpr(node, t.field);
        }
        expr += t.desc ? QLatin1String(" desc") : QLatin1String(" asc");
        if (t.nulls == 1)
            expr += QLatin1String(" nulls first");
        else if (t.nulls == 2)
            expr += QLatin1String(" nulls last");
        parts.append(expr);
    }
    return parts.isEmpty() ? QString() : QLatin1String(" order by ") + parts.join(", ");
}

// Renders one embed as a JSON value. A to-one embed gives an object, or null if no row passes, and
// skips order and paging as there is at most one row. A to-many embed gives an array.
QString RestSqlBuilder::embedSubquery(const Node &parent, const Node &child) {
    QString inner = QLatin1String("select ") + selectList(child) + QLatin1String(" from public.") +
                    quote(child.table->name) + ' ' + child.alias + QLatin1String(" where ") +
                    joinCondition(parent, child);
    const QString w = where(child);
    if (!w.isEmpty())
        inner += QLatin1String(" and ") + w;
    if (child.toOne)
        return QLatin1String("select row_to_json(_e) from (") + inner + QLatin1String(") _e");
    // Order and paging go inside the derived table, so they apply per parent row before json_agg
    // collects the rows. json_agg over no rows gives null, which coalesce turns into an empty
    // array.
    inner += orderBy(child);
    if (child.level->limit)
        inner += QLatin1String(" limit ") + QString::number(*child.level->limit);
    if (child.level->offset)
        inner += QLatin1String(" offset ") + bind(QByteArray::number(*child.level->offset));
    return QLatin1String("select coalesce(json_agg(_e), '[]') from (") + inner +
           QLatin1String(") _e");
}

// Each call binds the filter values again, so a count placed beside selectRows in one statement
// adds placeholders of its own.
QString RestSqlBuilder::whereClause() {
    const QString w = where(m_root);
    return w.isEmpty() ? QString() : QLatin1String(" where ") + w;
}

// With filtered false the top-level conditions and the exists tests of inner embeds are left out,
// but the embeds' own filters still apply inside their subqueries.
QString RestSqlBuilder::selectRows(const QString &source, std::optional<qint64> limit,
                                   std::optional<qint64> offset, bool filtered) {
    QString sql = QLatin1String("select ") + selectList(m_root) + QLatin1String(" from ") + source;
    if (filtered)
        sql += whereClause();
    sql += orderBy(m_root);
    // A limit is written out, not bound: the database plans a statement with a bound limit
    // for a tenth of the rows, a plan so much costlier than the one for the actual limit that a
    // kept statement is planned afresh at every run. Page sizes are few; offsets, which vary
    // without end, stay bound.
    if (limit)
        sql += QLatin1String(" limit ") + QString::number(*limit);
    if (offset && *offset > 0)
        sql += QLatin1String(" offset ") + bind(QByteArray::number(*offset));
    return sql;
}

// count(*) sees the rows of the page, after limit and offset. A total over all pages has to come
// from totalSql, which stands as a scalar subquery and so must yield a single value.
QString RestSqlBuilder::jsonRows(const QString &rows, const QString &totalSql) {
    QString sql = QStringLiteral("select coalesce(json_agg(_r), '[]')::text, count(*)");
    if (!totalSql.isEmpty())
        sql += QLatin1String(", (") + totalSql + ')';
    return sql + QLatin1String(" from (") + rows + QLatin1String(") _r");
}

} // namespace kelmar::backend
