// What the REST layer knows of the public schema: relations with their columns and keys,
// foreign keys for embedding, callable functions and type names for casts. Every identifier of
// a request is checked against a snapshot of it; a snapshot is read again when a request names
// something it does not hold, so that tables created while the server runs are found.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kelmar::backend {

class PgPool;

struct RestColumn {
    QString name;
    QString type; // format_type() text, e.g. "timestamp with time zone"
};

struct RestForeignKey {
    QString name;
    QString fromTable;
    QStringList fromColumns;
    QString toTable;
    QStringList toColumns;
};

struct RestTable {
    QString name;
    QList<RestColumn> columns;
    QHash<QString, int> columnIndex;
    QStringList primaryKey;
    QList<QStringList> uniqueKeys; // primary key included
    bool hasColumn(const QString &c) const { return columnIndex.contains(c); }
    bool isUnique(const QStringList &cols) const;
};

struct RestFunction {
    QString name;
    QStringList argNames; // input arguments in order
    QStringList argTypes;
    int requiredArgs = 0; // arguments without a default
    bool returnsSet = false;
    bool returnsComposite = false;
    bool returnsVoid = false;
    bool isVolatile = true;
    QString returnType;
    QString returnTable;          // a public table when the result is rows of it
    QList<RestColumn> outColumns; // OUT / TABLE columns
};

struct RestSchema {
    QHash<QString, RestTable> tables;
    QList<RestForeignKey> foreignKeys;
    QMultiHash<QString, RestFunction> functions;
    QSet<QString> types;
    qint64 readAtMs = 0; // monotonic time at which the read started

    const RestTable *table(const QString &name) const;
};

class RestCatalog {
public:
    explicit RestCatalog(PgPool &pool)
        : m_pool(pool) {}

    // The current snapshot, read on first use.
    QCoro::Task<std::shared_ptr<const RestSchema>> current();
    // Reads the catalogue again unless a read started after `sinceMs`.
    QCoro::Task<std::shared_ptr<const RestSchema>> refresh(qint64 sinceMs);

    static qint64 nowMs();

private:
    QCoro::Task<std::shared_ptr<const RestSchema>> read();

    PgPool &m_pool;
    std::shared_ptr<const RestSchema> m_schema;
};

} // namespace kelmar::backend
