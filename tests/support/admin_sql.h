// Superuser SQL on the shared test backend's embedded cluster, for test set-up only (fixture
// tables, policies, reading what a protocol call wrote). Behaviour under test always goes
// through the public protocol.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kelmar::test {

struct SqlResult {
    bool ok = false;
    QString error;
    QList<QByteArray> columns;
    QList<QStringList> rows; // text values; NULL as a null QString
    QString value(int row = 0, int col = 0) const {
        return row < rows.size() && col < rows[row].size() ? rows[row][col] : QString();
    }
};

// The superuser's libpq connection string for the shared backend's cluster.
QByteArray adminConninfo();

// Runs `sql` (several statements allowed when `params` is empty) as the cluster's superuser.
SqlResult adminSql(const QByteArray &sql, const QList<QByteArray> &params = {});

} // namespace kelmar::test
