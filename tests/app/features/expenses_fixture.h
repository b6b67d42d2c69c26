// Shared by the governance tests: one value read as the superuser, and a record of a test
// association inserted directly (set-up only).
#pragma once

#include "support/admin_sql.h"
#include "support/test_tenants.h"

#include <gtest/gtest.h>

namespace kelmar::test {

inline QString governanceValue(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString() << "\n" << sql.constData();
    return r.value();
}

// A record of `table` ("expenses" or "offline_payments") submitted by the treasurer
// `minutesAgo` minutes ago; its id.
inline QString seedGovernanceRecord(const TestTenant &t, const char *table, const char *status,
                                    const char *title = "Hall hire", const char *amount = "250",
                                    const char *currency = "EUR", int minutesAgo = 0) {
    return governanceValue(
        "insert into public." + QByteArray(table) +
            " (association_id, title, amount, currency, status, created_by, created_by_name, "
            "created_at) values ($1::uuid, $2, $3::numeric, $4, $5, $6::uuid, 'Tess', now() - "
            "make_interval(mins => $7::int)) returning id",
        {t.associationId.toUtf8(), title, amount, currency, status, t.treasurer.id.toUtf8(),
         QByteArray::number(minutesAgo)});
}

} // namespace kelmar::test
