// For the demo-data tests: a seed file compiled into the backend's resources, and one value read
// as a demo account under its own row security (inside the caller's transaction).
#pragma once

#include "support/admin_sql.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kelmar::test {

inline QByteArray seedFile(const char *name) {
    QFile f(QStringLiteral(":/seed/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// One value read with the administrator's rights.
inline QString adminValue(const QByteArray &sql) {
    const SqlResult r = adminSql(sql);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

inline QString valueAs(const QByteArray &email, const QByteArray &sql) {
    adminSql("savepoint as_user");
    adminSql("select set_config('request.jwt.claims', jsonb_build_object('role', "
             "'authenticated', 'sub', (select id from auth.users where email = $1))::text, true)",
             {email});
    adminSql("set local role authenticated");
    const SqlResult r = adminSql(sql);
    adminSql("rollback to savepoint as_user");
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

} // namespace kelmar::test
