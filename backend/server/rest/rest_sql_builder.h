// Turns a parsed request into SQL text for one table (or a function's rows): a select list whose
// embeds are correlated subqueries rendered as JSON by PostgreSQL, filter conditions, ordering
// and paging. Every identifier is looked up in the catalogue snapshot and quoted; every value
// becomes a bound parameter.
#pragma once

#include "db/pg_result.h"
#include "rest/rest_catalog.h"
#include "rest/rest_query.h"

#include <optional>
#include <vector>

namespace kelmar::backend {

class RestSqlBuilder {
public:
    RestSqlBuilder(const RestSchema &schema, const RestQuery &query);

    // Resolves the select tree with `table` at the top; throws RestError for unknown names,
    // missing or ambiguous relationships and levels that name no embed.
    void resolve(const RestTable &table);

    // Binds a value and returns its placeholder ($n).
    QString bind(const QByteArray &value);

    // "select <list> from <source> where ... order by ... limit ... offset ..." with the top
    // level as `t0`; `source` must name its relation t0 ("public"."x" t0).
    QString selectRows(const QString &source, std::optional<qint64> limit,
                       std::optional<qint64> offset, bool filtered = true);
    // The top-level conditions (" where ..." or empty), for writes and counts.
    QString whereClause();
    // One row of (json array text, row count[, total]) over a row query.
    static QString jsonRows(const QString &rows, const QString &totalSql = {});

    const QList<PgParam> &params() const { return m_params; }
    static QString quote(const QString &identifier);

private:
    struct Node {
        const RestTable *table = nullptr;
        QString alias;
        QString key;
        QString path;
        QList<RestSelectItem> items;
        const RestForeignKey *fk = nullptr;
        bool fkOnParent = false;
        bool toOne = false;
        bool inner = false;
        const RestLevel *level = nullptr;
        std::vector<Node> children;
    };

    void build(Node &node, const RestTable &table, const QList<RestSelectItem> &items);
    const RestTable *resolveEmbed(const RestTable &parent, const RestSelectItem &item, Node &child);
    QString selectList(const Node &node);
    QString columnExpr(const Node &node, const RestField &field);
    QString joinCondition(const Node &parent, const Node &child) const;
    QString where(const Node &node);
    QString condition(const Node &node, const RestCondition &c);
    QString leaf(const Node &node, const RestCondition &c);
    QString existsChild(const Node &parent, const Node &child);
    QString orderBy(const Node &node);
    QString embedSubquery(const Node &parent, const Node &child);
    QString castType(const QString &cast) const;
    const Node *findChild(const Node &node, const QString &key) const;

    const RestSchema &m_schema;
    const RestQuery &m_query;
    Node m_root;
    int m_aliases = 0;
    QList<PgParam> m_params;
    RestLevel m_emptyLevel;
};

} // namespace kelmar::backend
