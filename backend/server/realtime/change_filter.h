// A postgres_changes binding's row filter, `column=op.value` with the operators the hosted
// service accepts (eq, neq, lt, lte, gt, gte, in). It is evaluated on the new row of INSERT and
// UPDATE changes; deletes are never filtered.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar::backend {

class PgPool;

class ChangeFilter {
public:
    enum class Op { Eq, Neq, Lt, Lte, Gt, Gte, In };

    // Parses `text`; on failure returns nothing and sets `error`.
    static std::optional<ChangeFilter> parse(const QString &text, QString *error);

    QString column() const { return m_column; }
    Op op() const { return m_op; }
    QStringList values() const { return m_values; }

    // `columnType` is the column's type name (e.g. "uuid", "int8"), used to compare values the
    // way the database would after casting the filter value to the column's type.
    bool matches(const QJsonObject &record, const QString &columnType) const;

private:
    QString m_column;
    Op m_op = Op::Eq;
    QStringList m_values;
};

// Whether `role` may select `column` of `schema`.`table`, by the database's column privileges.
// Whether a filtered change arrives tells what the column holds, so a filter may name only a
// column its subscriber could read anyway. False when the database cannot answer.
QCoro::Task<bool> mayFilterOn(PgPool &pool, QString role, QString schema, QString table,
                              QString column);

} // namespace kelmar::backend
