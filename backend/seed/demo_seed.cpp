#include "seed/demo_seed.h"

#include "auth/jwt.h"
#include "core/backend.h"
#include "db/pg_connection.h"
#include "seed/demo_community_images.h"
#include "seed/demo_documents.h"
#include "seed/demo_projects.h"
#include "storage/object_files.h"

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
    // Stored document addresses name the data folder's port when it has one yet.
    {
        QFile portFile(backend.dataDir().filePath("port"));
        const QByteArray port =
            portFile.open(QIODevice::ReadOnly) ? portFile.readAll().trimmed() : QByteArray();
        admin.execBlocking("select set_config('kelmar.demo_base_url', $1, false)",
                           {"http://127.0.0.1" + (port.isEmpty() ? QByteArray() : ":" + port)});
    }
    r = admin.execScript("begin;\n" + sql + "\ncommit;");
    admin.execBlocking("select set_config('kelmar.demo_password', '', false)");
    if (!r.ok()) {
        admin.execScript("rollback");
        return QStringLiteral("demo seed failed: %1 %2").arg(r.error->message, r.error->detail);
    }
    // Seeded objects carry their bytes in their metadata until they are written as files.
    r = admin.execBlocking("select id::text, metadata ->> 'seed_base64' from storage.objects "
                           "where metadata ? 'seed_base64'");
    if (r.ok() && r.rowCount() > 0) {
        storage::ObjectFiles files(backend.dataDir().filePath(QStringLiteral("storage")), false);
        files.prepare();
        for (int i = 0; i < r.rowCount(); ++i) {
            const QString id = r.text(i, 0);
            const std::optional<QString> staged =
                files.stage(QByteArray::fromBase64(r.text(i, 1).toLatin1()));
            if (!staged || !files.place(*staged, id))
                return QStringLiteral("cannot store the demo object %1").arg(id);
            admin.execBlocking("update storage.objects set metadata = metadata - 'seed_base64' "
                               "where id = $1",
                               {id.toUtf8()});
        }
    }
    if (const QString err = storeDemoDocumentFiles(backend, admin); !err.isEmpty())
        return QStringLiteral("demo documents failed: %1").arg(err);
    // Pictures whose bytes the scripts cannot hold.
    if (const QString err = drawDemoCommunityImages(backend, admin); !err.isEmpty())
        return QStringLiteral("demo seed failed: %1").arg(err);
    if (const QString err = storeDemoProjectPictures(backend, admin); !err.isEmpty())
        return QStringLiteral("demo project pictures failed: %1").arg(err);
    return {};
}

} // namespace kelmar::backend
