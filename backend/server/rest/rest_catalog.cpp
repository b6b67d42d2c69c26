/*
 * Reads the public schema's relations, keys, functions and types from the PostgreSQL catalogue
 * into a RestSchema, which the rest of the front looks names up in. A read fills a fresh object
 * and then swaps the shared pointer m_schema, so a coroutine still holding the previous schema
 * keeps a complete one. current() reads when nothing is held yet, while refresh() reads again
 * unless the held schema is recent enough. Both rely on readAtMs, taken from one process-wide
 * clock, to tell which snapshot is newer.
 */
#include "rest/rest_catalog.h"

#include "db/pg_pool.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

namespace kelmar::backend {

namespace {

// The left join keeps a relation without columns as a single row with an empty column name, which
// read() relies on to register it. Ordering by attnum gives columns in declaration order.
const char *kRelationsSql = R"(
select c.relname, coalesce(a.attname, ''), coalesce(format_type(a.atttypid, a.atttypmod), '')
from pg_class c
join pg_namespace n on n.oid = c.relnamespace
left join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
where n.nspname = 'public' and c.relkind in ('r', 'v', 'm', 'f', 'p')
order by c.relname, a.attnum)";

// Ordinality keeps each key's own column order, so the n-th local column of a foreign key pairs
// with the n-th referenced one. Foreign keys that point outside public are left out, since their
// target would not be among the tables.
const char *kConstraintsSql = R"(
select c.conname, c.contype, r.relname,
       to_json(array(select a.attname from unnest(c.conkey) with ordinality k(n, i)
                     join pg_attribute a on a.attrelid = c.conrelid and a.attnum = k.n
                     order by k.i))::text,
       coalesce(fr.relname, ''),
       to_json(array(select a.attname from unnest(c.confkey) with ordinality k(n, i)
                     join pg_attribute a on a.attrelid = c.confrelid and a.attnum = k.n
                     order by k.i))::text
from pg_constraint c
join pg_class r on r.oid = c.conrelid
join pg_namespace n on n.oid = r.relnamespace
left join pg_class fr on fr.oid = c.confrelid
left join pg_namespace fn on fn.oid = fr.relnamespace
where n.nspname = 'public' and c.contype in ('p', 'u', 'f')
  and (c.contype <> 'f' or fn.nspname = 'public')
order by c.conname)";

// PostgreSQL leaves proallargtypes and proargmodes null when every argument is a plain input,
// hence the fallback to proargtypes and the empty list of modes. The last column is empty unless
// the result type is the row type of a public relation.
const char *kFunctionsSql = R"(
select p.proname,
       coalesce(to_json(p.proargnames), '[]')::text,
       to_json(array(select format_type(t, null)
                     from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[])) t))::text,
       coalesce(to_json(p.proargmodes::text[]), '[]')::text,
       p.pronargs, p.pronargdefaults, p.proretset, format_type(p.prorettype, null),
       t.typtype = 'c' or p.prorettype = 'record'::regtype,
       p.prorettype = 'void'::regtype, p.provolatile = 'v',
       coalesce((select rc.relname from pg_class rc join pg_namespace rn on rn.oid = rc.relnamespace
                 where rc.oid = t.typrelid and rn.nspname = 'public'
                   and rc.relkind in ('r', 'v', 'm', 'f', 'p')), '')
from pg_proc p
join pg_namespace n on n.oid = p.pronamespace
join pg_type t on t.oid = p.prorettype
where n.nspname = 'public' and p.prokind = 'f')";

const char *kTypesSql = R"(
select t.typname from pg_type t join pg_namespace n on n.oid = t.typnamespace
where n.nspname in ('pg_catalog', 'public') and t.typtype in ('b', 'd', 'e', 'r', 'm', 'c')
  and t.typname !~ '^(_|pg_)')";

// Text that is not a JSON array gives an empty list, and an element that is not a string becomes
// an empty string, so positions still line up.
QStringList jsonList(const QByteArray &text) {
    QStringList out;
    for (const auto &v : QJsonDocument::fromJson(text).array())
        out.append(v.toString());
    return out;
}

// Started once, on first use, and shared by all catalogues in the process; its values mean nothing
// outside it.
QElapsedTimer &clock() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

} // namespace

// Compares as sets, so order and repeats in cols don't matter, but the match must be exact: for a
// key (a, b), [b, a] is unique while [a] and [a, b, c] are not.
bool RestTable::isUnique(const QStringList &cols) const {
    const QSet<QString> want(cols.begin(), cols.end());
    for (const auto &key : uniqueKeys) {
        if (QSet<QString>(key.begin(), key.end()) == want)
            return true;
    }
    return false;
}

// The pointer refers into this schema, so the caller must keep the schema alive while using it.
const RestTable *RestSchema::table(const QString &name) const {
    auto it = tables.constFind(name);
    return it == tables.constEnd() ? nullptr : &it.value();
}

qint64 RestCatalog::nowMs() {
    return clock().elapsed();
}

// QCoro 0.8 moves from a non-const lvalue given to co_return, so the member is always returned
// as a copy made on the spot.
QCoro::Task<std::shared_ptr<const RestSchema>> RestCatalog::current() {
    if (m_schema)
        co_return std::shared_ptr<const RestSchema>(m_schema);
    co_return co_await read();
}

// With a schema read at 500, sinceMs 400 returns it as it is, while 500 or later forces a new
// read.
QCoro::Task<std::shared_ptr<const RestSchema>> RestCatalog::refresh(qint64 sinceMs) {
    if (m_schema && m_schema->readAtMs > sinceMs)
        co_return std::shared_ptr<const RestSchema>(m_schema);
    co_return co_await read();
}

QCoro::Task<std::shared_ptr<const RestSchema>> RestCatalog::read() {
    auto schema = std::make_shared<RestSchema>();
    // Stamped before waiting for a connection, so the time is never later than the snapshot:
    // changes committed before it are included.
    schema->readAtMs = nowMs();
    PgLease lease = co_await m_pool.acquire();

    // One snapshot for all four reads: a table and a function created together by another
    // session must appear together, or a function's result rows name a table not yet known.
    auto execTask = lease.exec("begin transaction isolation level repeatable read read only");
    const PgResult begin = co_await execTask;
    const PgResult rel = co_await lease.exec(kRelationsSql);
    const PgResult con = co_await lease.exec(kConstraintsSql);
    const PgResult fun = co_await lease.exec(kFunctionsSql);
    const PgResult typ = co_await lease.exec(kTypesSql);
    // Sent even when a read has failed, because it also ends an aborted transaction before the
    // connection is given back.
    auto execTask2 = lease.exec("commit");
    const PgResult end = co_await execTask2;
    if (!begin.ok() || !rel.ok() || !con.ok() || !fun.ok() || !typ.ok() || !end.ok()) {
        qWarning("kelmar-backend: cannot read the catalogue for REST");
        // A failed read keeps the last good schema. With none, the caller gets an empty one that
        // is not stored, so the next current() tries again.
        co_return m_schema ? m_schema : std::shared_ptr<const RestSchema>(schema);
    }

    for (int i = 0; i < rel.rowCount(); ++i) {
        const QString name = rel.text(i, 0);
        RestTable &t = schema->tables[name];
        t.name = name;
        const QString col = rel.text(i, 1);
        if (col.isEmpty())
            continue;
        // The size before the append is the new column's position, 0 for the first.
        t.columnIndex.insert(col, int(t.columns.size()));
        t.columns.append({col, rel.text(i, 2)});
    }
    for (int i = 0; i < con.rowCount(); ++i) {
        const QString type = con.text(i, 1);
        auto it = schema->tables.find(con.text(i, 2));
        if (it == schema->tables.end())
            continue;
        const QStringList cols = jsonList(con.value(i, 3));
        // The primary key also joins uniqueKeys, so isUnique() covers it.
        if (type == QLatin1String("p")) {
            it->primaryKey = cols;
            it->uniqueKeys.append(cols);
        } else if (type == QLatin1String("u")) {
            it->uniqueKeys.append(cols);
        } else {
            RestForeignKey fk;
            fk.name = con.text(i, 0);
            fk.fromTable = con.text(i, 2);
            fk.fromColumns = cols;
            fk.toTable = con.text(i, 4);
            fk.toColumns = jsonList(con.value(i, 5));
            schema->foreignKeys.append(fk);
        }
    }
    for (int i = 0; i < fun.rowCount(); ++i) {
        RestFunction f;
        f.name = fun.text(i, 0);
        const QStringList names = jsonList(fun.value(i, 1));
        const QStringList types = jsonList(fun.value(i, 2));
        const QStringList modes = jsonList(fun.value(i, 3));
        const int nargs = fun.value(i, 4).toInt();
        const int defaults = fun.value(i, 5).toInt();
        f.returnsSet = fun.value(i, 6) == "t";
        f.returnType = fun.text(i, 7);
        f.returnsComposite = fun.value(i, 8) == "t";
        f.returnsVoid = fun.value(i, 9) == "t";
        f.isVolatile = fun.value(i, 10) == "t";
        f.returnTable = fun.text(i, 11);
        bool unnamed = false;
        for (int a = 0; a < types.size(); ++a) {
            // No modes means all arguments are inputs.
            const QString mode = a < modes.size() ? modes[a] : QStringLiteral("i");
            const QString argName = a < names.size() ? names[a] : QString();
            // An inout argument ("b") counts as input here and as output below.
            if (mode == QLatin1String("i") || mode == QLatin1String("b") ||
                mode == QLatin1String("v")) {
                if (argName.isEmpty())
                    unnamed = true;
                f.argNames.append(argName);
                f.argTypes.append(types[a]);
            }
            if (mode == QLatin1String("o") || mode == QLatin1String("b") ||
                mode == QLatin1String("t"))
                f.outColumns.append({argName, types[a]});
        }
        // pronargs counts inputs only: three inputs with one default leave two required.
        f.requiredArgs = nargs - defaults;
        // A single unnamed argument takes the whole JSON body; other unnamed arguments cannot
        // be called with named JSON arguments.
        if (unnamed && !(f.argNames.size() == 1 && (f.argTypes[0] == QLatin1String("json") ||
                                                    f.argTypes[0] == QLatin1String("jsonb"))))
            continue;
        schema->functions.insert(f.name, f);
    }
    for (int i = 0; i < typ.rowCount(); ++i)
        schema->types.insert(typ.text(i, 0));

    // Reads can overlap; an older snapshot finishing last must not replace a newer one.
    if (!m_schema || m_schema->readAtMs <= schema->readAtMs)
        m_schema = schema;
    // Returns the stored schema, not the one just built: a read stamped 100 that finishes after
    // one stamped 200 hands out the latter.
    co_return std::shared_ptr<const RestSchema>(m_schema);
}

} // namespace kelmar::backend
