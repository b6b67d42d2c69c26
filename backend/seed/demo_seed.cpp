#include "seed/demo_seed.h"

#include "auth/jwt.h"
#include "core/backend.h"
#include "db/pg_connection.h"

#include <QFile>

namespace kelmar::backend {

QString applyDemoSeed(Backend &backend, PgConnection &admin, QString *password)
{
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
    QFile script(QStringLiteral(":/seed/demo.sql"));
    if (!script.exists())
        return {};
    if (!script.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the demo seed");
    // The seed script reads the password from a transaction-local setting.
    const QByteArray sql = script.readAll();
    PgResult r = admin.execBlocking("select set_config('kelmar.demo_password', $1, false)", {pw});
    if (!r.ok())
        return r.error->message;
    r = admin.execScript("begin;\n" + sql + "\n;commit;");
    admin.execBlocking("select set_config('kelmar.demo_password', '', false)");
    if (!r.ok()) {
        admin.execScript("rollback");
        return QStringLiteral("demo seed failed: %1 %2").arg(r.error->message, r.error->detail);
    }
    return {};
}

} // namespace kelmar::backend
