/*
 * Brings the database schema up to date by running the bundled SQL files that the bookkeeping
 * table does not list yet. The loop stops at the first problem and returns its text, so a later
 * file does not run on top of a failed one.
 */
#include "db/migrations.h"

#include "db/pg_connection.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace kelmar::backend {

QStringList migrationNames()
{
    QStringList names = QDir(QStringLiteral(":/schema")).entryList({"*.sql"}, QDir::Files);
    names.sort();
    return names;
}

QString applyMigrations(PgConnection &admin, QStringList *applied)
{
    PgResult r = admin.execScript("create schema if not exists kelmar_meta; "
                                  "create table if not exists kelmar_meta.migrations ("
                                  "  name text primary key,"
                                  "  applied_at timestamptz not null default now())");
    if (!r.ok())
        return QStringLiteral("cannot record migrations: %1").arg(r.error->message);
    // Serialise concurrent starts on one database.
    admin.execBlocking("select pg_advisory_lock(4242)");
    QString error;
    for (const QString &name : migrationNames()) {
        PgResult done = admin.execBlocking("select 1 from kelmar_meta.migrations where name = $1",
                                           {name});
        if (!done.ok()) {
            error = done.error->message;
            break;
        }
        if (done.rowCount() > 0)
            continue;
        // The name is pasted into the SQL text below, because execScript takes no parameters; this
        // pattern keeps quotes and spaces out of the literal.
        if (!QRegularExpression(QStringLiteral("^[A-Za-z0-9_.-]+$")).match(name).hasMatch()) {
            error = QStringLiteral("bad migration name %1").arg(name);
            break;
        }
        QFile f(QStringLiteral(":/schema/") + name);
        if (!f.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read migration %1").arg(name);
            break;
        }
        // The insert shares the transaction with the file, so the change and its record are kept
        // or lost together. The newline and semicolon before it end a trailing line comment or an
        // unterminated last statement.
        const QByteArray sql = "begin;\n" + f.readAll() + "\n;insert into kelmar_meta.migrations(name) values ('" +
                               name.toUtf8() + "');\ncommit;";
        PgResult res = admin.execScript(sql);
        if (!res.ok()) {
            // An error makes the server skip the rest of the script, commit included, which leaves
            // the transaction open on this connection.
            admin.execScript("rollback");
            error = QStringLiteral("migration %1 failed: %2 %3")
                        .arg(name, res.error->message, res.error->detail);
            break;
        }
        if (applied)
            applied->append(name);
    }
    // Failures inside the loop break rather than return so that they pass here; the lock belongs
    // to the session and would otherwise last as long as the connection.
    admin.execBlocking("select pg_advisory_unlock(4242)");
    return error;
}

} // namespace kelmar::backend
