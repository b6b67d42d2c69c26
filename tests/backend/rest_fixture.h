// Fixture tables for the REST tests: a parent table, a child with two foreign keys to it (so that
// embeds need hints), notes under the child, a table under owner-only row security, and a few
// functions. Names carry a random prefix so that test processes never share rows. Created once
// per process through superuser SQL; every behaviour is then driven over HTTP.
#pragma once

#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tokens.h"

#include <QJsonDocument>
#include <QUrl>

#include <gtest/gtest.h>

namespace kelmar::resttest {

using namespace kelmar::test;

inline const QString kAnn = QStringLiteral("a0000000-0000-4000-8000-000000000001");
inline const QString kBob = QStringLiteral("a0000000-0000-4000-8000-000000000002");
inline const QString kCe = QStringLiteral("a0000000-0000-4000-8000-000000000003");
// A name with a comma and a double quote, to exercise quoted values in lists and trees.
inline const QString kCeName = QStringLiteral("C\u00e9, \"Q\"");

struct RestTables {
    QString prefix; // rest_<random>_
    QString parent, child, note, secret, bulk;
    QString fn(const QString &name) const { return prefix + name; }
    // Replaces $P, $C, $N, $S, $F_ in `text` with this fixture's names.
    QString expand(QString text) const {
        text.replace("$P", parent).replace("$C", child).replace("$N", note);
        text.replace("$S", secret).replace("$B", bulk).replace("$F_", prefix);
        return text;
    }
};

inline RestTables createRestTables() {
    RestTables t;
    t.prefix = unique(QStringLiteral("rest_")) + '_';
    t.parent = t.prefix + "parent";
    t.child = t.prefix + "child";
    t.note = t.prefix + "note";
    t.secret = t.prefix + "secret";
    t.bulk = t.prefix + "bulk";
    const QString sql = t.expand(QStringLiteral(R"SQL(
create table public.$P (
  id uuid primary key default gen_random_uuid(),
  first_name text, last_name text, age int, tags text[] not null default '{}', data jsonb,
  born timestamptz, score numeric(14,2) not null default 0, email text unique);
create table public.$C (
  id bigserial primary key, title text not null,
  uploaded_by uuid references public.$P(id), reviewed_by uuid references public.$P(id),
  kind text not null default 'plain');
create table public.$N (
  id serial primary key, child_id bigint references public.$C(id) on delete cascade, body text);
create table public.$S (
  id bigserial primary key, owner uuid not null default auth.uid(), body text);
create table public.$B (id int primary key);
create policy everyone on public.$P for all using (true) with check (true);
create policy everyone on public.$C for all using (true) with check (true);
create policy everyone on public.$N for all using (true) with check (true);
create policy everyone on public.$B for all using (true) with check (true);
create policy owner_reads on public.$S for select to authenticated using (owner = auth.uid());
create policy owner_writes on public.$S for insert to authenticated with check (owner = auth.uid());
insert into public.$P (id, first_name, last_name, age, tags, data, born, score, email) values
  ('a0000000-0000-4000-8000-000000000001', 'Ann', 'Lee', 30, '{a,b}',
   '{"x": {"y": 1}, "k": "v1"}', '2026-01-01T00:00:00Z', 10.50, 'ann@example.test'),
  ('a0000000-0000-4000-8000-000000000002', 'Bob', 'Ray', null, '{b}', '{"x": {"y": 2}}', null,
   0, 'bob@example.test'),
  ('a0000000-0000-4000-8000-000000000003', E'C\u00e9, "Q"', null, 41, '{}', null, null, 3,
   null);
insert into public.$C (id, title, uploaded_by, reviewed_by) values
  (1, 'Report', 'a0000000-0000-4000-8000-000000000001', 'a0000000-0000-4000-8000-000000000002'),
  (2, 'Budget', 'a0000000-0000-4000-8000-000000000002', null),
  (3, 'Minutes', 'a0000000-0000-4000-8000-000000000001', 'a0000000-0000-4000-8000-000000000001');
select setval('public.$C_id_seq', 100);
insert into public.$N (child_id, body) values (1, 'n1'), (1, 'n2'), (3, 'n3');
insert into public.$B select generate_series(1, 1500);
create function public.$F_add(a int, b int default 1) returns int language sql immutable
  as 'select a + b';
create function public.$F_older(min_age int) returns setof public.$P language sql stable
  as 'select * from public.$P where age >= min_age order by age';
create function public.$F_noop() returns void language sql as 'select';
create function public.$F_echo(payload jsonb, tags text[] default '{}') returns jsonb
  language sql immutable as $$ select jsonb_build_object('payload', payload, 'tags', tags) $$;
create function public.$F_fail() returns int language plpgsql
  as $$ begin raise exception 'refused on purpose' using hint = 'a hint'; end $$;
create function public.$F_whoami() returns text language sql stable as 'select auth.uid()::text';
grant execute on function public.$F_whoami() to authenticated;
create function public.$F_private() returns int language sql as 'select 1';
revoke execute on function public.$F_private() from public, anon, authenticated;
)SQL"));
    const SqlResult r = adminSql(sql.toUtf8());
    if (!r.ok)
        ADD_FAILURE() << "fixture: " << r.error.toStdString();
    return t;
}

inline const RestTables &tables() {
    static const RestTables t = createRestTables();
    return t;
}

// A set of the same tables for the read tests that compare whole answers: the tests that write
// keep to `tables()`, so these hold what they were created with whichever tests share the
// process.
inline const RestTables &readTables() {
    static const RestTables t = createRestTables();
    return t;
}

// /rest/v1/<path>?k=v&... with every key and value percent-encoded.
inline QString target(const QString &path, const QList<QPair<QString, QString>> &query = {}) {
    QString out = QStringLiteral("/rest/v1/") + path;
    for (int i = 0; i < query.size(); ++i) {
        out += (i == 0 ? '?' : '&');
        out += QString::fromLatin1(QUrl::toPercentEncoding(query[i].first)) + '=' +
               QString::fromLatin1(QUrl::toPercentEncoding(query[i].second));
    }
    return out;
}

// Splits "a=1&b=2" (unencoded, '&' and the first '=' as separators) into query items.
inline QList<QPair<QString, QString>> items(const QString &query) {
    QList<QPair<QString, QString>> out;
    if (query.isEmpty())
        return out;
    for (const QString &part : query.split('&')) {
        const int eq = int(part.indexOf('='));
        out.append({part.left(eq), eq < 0 ? QString() : part.mid(eq + 1)});
    }
    return out;
}

inline QJsonDocument parseJson(const QString &text) {
    return QJsonDocument::fromJson(text.toUtf8());
}

inline QString rowCount(const QString &table, const QString &where = QStringLiteral("true")) {
    return adminSql(
               QStringLiteral("select count(*) from public.%1 where %2").arg(table, where).toUtf8())
        .value();
}

} // namespace kelmar::resttest
