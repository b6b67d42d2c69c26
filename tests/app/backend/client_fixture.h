// Set-up for the client's end-to-end tests against the shared kelmar-backend: a client
// configured with the backend's address and publishable key, its session in memory, and
// fixture tables (random names) created through superuser SQL. Behaviour under test goes
// through the client only.
#pragma once

#include "coro_test_util.h"

#include "core/backend/backend_client.h"
#include "core/backend/memory_secret_store.h"

#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tokens.h"
#include "support/test_users.h"

#include <gtest/gtest.h>

#include <memory>

namespace kelmar::clienttest {

using namespace kelmar::core;
using namespace kelmar::test;

inline BackendConfig testConfig() {
    BackendConfig c;
    c.url = QUrl(backend().url);
    c.publishableKey = QString::fromUtf8(backend().anonKey);
    c.siteUrl = QUrl(backend().siteUrl);
    return c;
}

struct TestClient {
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    std::unique_ptr<RetryHttpClient> http = std::make_unique<RetryHttpClient>();
    std::unique_ptr<BackendClient> client;

    TestClient() {
        RetryPolicy p;
        p.firstDelay = std::chrono::milliseconds(20);
        http->setPolicy(p);
        client = std::make_unique<BackendClient>(testConfig(), store, http.get());
        client->realtime().timing.reconnectDelays = {std::chrono::milliseconds(50)};
        client->realtime().timing.rejoinDelay = std::chrono::milliseconds(50);
    }
    BackendClient *operator->() const { return client.get(); }
    BackendClient &operator*() const { return *client; }
};

// Tables of one test process: `parent` (people), `child` with a foreign key to it, and `live`
// for realtime (readable by every signed-in user, enabled for change capture).
struct ClientTables {
    QString prefix, parent, child, live;
    QString fn(const QString &name) const { return prefix + name; }
};

inline ClientTables createClientTables() {
    ClientTables t;
    const QString prefix = unique(QStringLiteral("cl_")) + QLatin1Char('_');
    t.prefix = prefix;
    t.parent = prefix + QStringLiteral("parent");
    t.child = prefix + QStringLiteral("child");
    t.live = prefix + QStringLiteral("live");
    QString sql = QStringLiteral(R"SQL(
create table public.$P (
  id uuid primary key default gen_random_uuid(), name text not null, age int,
  tags text[] not null default '{}', email text unique, born timestamptz);
create table public.$C (
  id bigserial primary key, title text not null, owner_id uuid references public.$P(id));
create table public.$L (
  id bigint generated always as identity primary key, association_id uuid not null,
  body text not null);
create policy everyone on public.$P for all using (true) with check (true);
create policy everyone on public.$C for all using (true) with check (true);
create policy signed_in on public.$L for all to authenticated using (true) with check (true);
select kelmar_meta.enable_realtime('public.$L');
create function public.$F_add(a int, b int default 1) returns int language sql immutable
  as 'select a + b';
create function public.$F_older(min_age int) returns setof public.$P language sql stable
  as 'select * from public.$P where age >= min_age order by age';
grant execute on function public.$F_add(int, int), public.$F_older(int) to anon, authenticated;
)SQL");
    sql.replace(QStringLiteral("$P"), t.parent)
        .replace(QStringLiteral("$C"), t.child)
        .replace(QStringLiteral("$L"), t.live)
        .replace(QStringLiteral("$F_"), t.prefix);
    const SqlResult r = adminSql(sql.toUtf8());
    if (!r.ok)
        ADD_FAILURE() << "fixture: " << r.error.toStdString();
    return t;
}

inline const ClientTables &tables() {
    static const ClientTables t = createClientTables();
    return t;
}

// Signs the client in as a fresh confirmed user.
inline TestUser signInFresh(TestClient &c, const QJsonObject &metadata = {}) {
    const TestUser u = createUser(metadata);
    await(c->auth().signInWithPassword(u.email, u.password));
    return u;
}

} // namespace kelmar::clienttest
