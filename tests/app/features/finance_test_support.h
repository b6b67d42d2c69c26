// Small helpers of the finance screen tests: a superuser statement's single value.
#pragma once

#include "support/admin_sql.h"

#include <gtest/gtest.h>

namespace kelmar::test {

// The first value of `sql` run as the superuser; a failure fails the test with the statement.
inline QString financeSql(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString() << "\n" << sql.constData();
    return r.value();
}

} // namespace kelmar::test
