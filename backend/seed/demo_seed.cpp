#include "seed/demo_seed.h"

#include "auth/jwt.h"
#include "core/backend.h"
#include "db/pg_connection.h"
#include "seed/demo_community_images.h"

#include <QDir>
#include <QFile>

namespace kelmar::backend {

QString applyDemoSeed(Backend &backend, PgConnection &admin, QString *password) {
    const QString path = backend.dataDir().filePath("demo-password");
    QByteArray pw;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        pw = f.readAll().trimmed();
    f.close();
    if (pw.isEmpty()) {
        pw = "Demo-" + randomToken(9) + "9a";
        if (!writePrivateFile(path, pw + "\n"))
            return QStringLiteral("cannot write %1").arg(path);
    }
    if (password)
        *password = QString::fromUtf8(pw);
    // demo.sql makes the associations and accounts; each feature adds its rows in a file of its
    // own (demo_<feature>.sql), run after it in name order, all in one transaction.
    QStringList names = QDir(QStringLiteral(":/seed")).entryList({"demo*.sql"}, QDir::Files);
    names.sort();
    if (names.removeAll(QStringLiteral("demo.sql")) > 0)
        names.prepend(QStringLiteral("demo.sql"));
    if (names.isEmpty())
        return {};
    QByteArray sql;
    for (const QString &name : names) {
        QFile script(QStringLiteral(":/seed/") + name);
        if (!script.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read the demo seed %1").arg(name);
        sql += "\n-- " + name.toUtf8() + "\n" + script.readAll() + "\n;";
    }
    // The seed scripts read the password from a session setting cleared afterwards.
    PgResult r = admin.execBlocking("select set_config('kelmar.demo_password', $1, false)", {pw});
    if (!r.ok())
        return r.error->message;
    r = admin.execScript("begin;\n" + sql + "\ncommit;");
    admin.execBlocking("select set_config('kelmar.demo_password', '', false)");
    if (!r.ok()) {
        admin.execScript("rollback");
        return QStringLiteral("demo seed failed: %1 %2").arg(r.error->message, r.error->detail);
    }
    // Pictures whose bytes the scripts cannot hold.
    if (const QString err = drawDemoCommunityImages(backend, admin); !err.isEmpty())
        return QStringLiteral("demo seed failed: %1").arg(err);
    return {};
}

} // namespace kelmar::backend
