/*
 * Runs SQL text or one parameterised statement over a single libpq connection that adminSql()
 * opens on first use and keeps for the process. Its address is the shared backend's data folder
 * and its password comes from secrets.json there. Results are copied into Qt types before the
 * libpq result is cleared.
 */
#include "admin_sql.h"

#include "test_backend.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <libpq-fe.h>

#include <vector>

namespace kelmar::test {

QByteArray adminConninfo() {
    const QString dir = backend().dataDir;
    QFile f(dir + "/secrets.json");
    f.open(QIODevice::ReadOnly);
    const QJsonObject s = QJsonDocument::fromJson(f.readAll()).object();
    return "host='" + (dir + "/socket").toUtf8() +
           "' port=5432 user=postgres dbname=kelmar password=" +
           s.value("db_super_password").toString().toUtf8() +
           " options='-c client_min_messages=warning'";
}

static PGconn *adminConnection() {
    // Session state such as an open transaction carries over between calls, since they share this
    // connection. A lost connection gets one reset attempt per call.
    static PGconn *conn = PQconnectdb(adminConninfo().constData());
    if (PQstatus(conn) == CONNECTION_BAD)
        PQreset(conn);
    return conn;
}

SqlResult adminSql(const QByteArray &sql, const QList<QByteArray> &params) {
    SqlResult out;
    PGconn *conn = adminConnection();
    if (PQstatus(conn) != CONNECTION_OK) {
        out.error = QString::fromUtf8(PQerrorMessage(conn));
        return out;
    }
    // Read before the statement runs, because afterwards nothing tells who opened the transaction.
    // After a separate "begin" call it is true, and a failing insert leaves the rollback to the
    // caller.
    const bool inTransaction = PQtransactionStatus(conn) != PQTRANS_IDLE;
    PGresult *r = nullptr;
    if (params.isEmpty()) {
        r = PQexec(conn, sql.constData());
    } else {
        // These pointers borrow the bytes of `params`, which outlives the call. A null pointer
        // becomes SQL NULL, while an empty but non-null array stays an empty string.
        std::vector<const char *> values;
        for (const auto &p : params)
            values.push_back(p.isNull() ? nullptr : p.constData());
        r = PQexecParams(conn, sql.constData(), int(values.size()), nullptr, values.data(), nullptr,
                         nullptr, 0);
    }
    const auto status = PQresultStatus(r);
    out.ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!out.ok)
        out.error = QString::fromUtf8(PQresultErrorMessage(r));
    for (int c = 0; c < PQnfields(r); ++c)
        out.columns.append(PQfname(r, c));
    for (int i = 0; i < PQntuples(r); ++i) {
        QStringList row;
        for (int c = 0; c < PQnfields(r); ++c)
            row.append(PQgetisnull(r, i, c) ? QString() : QString::fromUtf8(PQgetvalue(r, i, c)));
        out.rows.append(row);
    }
    PQclear(r);
    // A text that opens its own transaction ("begin; ...; commit;") and fails inside it would
    // leave the connection refusing every later statement: end that transaction. One the caller
    // opened in an earlier call stays theirs to roll back.
    if (!inTransaction && PQtransactionStatus(conn) == PQTRANS_INERROR)
        PQclear(PQexec(conn, "rollback"));
    return out;
}

} // namespace kelmar::test
