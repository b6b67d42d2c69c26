/*
 * Serves table and function requests under the REST prefix by turning each one into a single SQL
 * statement and its result into an HTTP response. A request passes through identify, which finds
 * the caller, then plan, which builds SQL from the catalogue and the request without touching the
 * database, then handle, which runs that SQL as the caller and shapes status, headers and body.
 * Plans of reads and checked callers are kept in two caches of the RestApi object. Steps report a
 * refusal by throwing RestError inside plan; handle catches it and may plan once more on a fresh
 * catalogue. installRest decides whether one RestApi serves everything or each REST thread builds
 * its own.
 */
#include "rest/rest_api.h"

#include "core/backend.h"
#include "core/caller.h"
#include "rest/rest_error.h"
#include "rest/rest_plan.h"
#include "rest/rest_query_parser.h"
#include "rest/rest_sql_builder.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <limits>
#include <memory>

namespace kelmar::backend {

namespace {

const QString kRestPrefix = QStringLiteral("/rest/v1/");
// Lies under kRestPrefix, so plan must test for it before it reads the rest of the path as a table
// name.
const QString kRpcPrefix = QStringLiteral("/rest/v1/rpc/");
const QByteArray kObjectType = "application/vnd.pgrst.object+json";
// Both cache sizes are limits per RestApi object. A cache that has reached its limit is emptied as
// a whole before the next insert, so no order of use is tracked.
constexpr qsizetype kPlanCacheSize = 512;
constexpr qsizetype kCallerCacheSize = 1024;
// The largest answer sent; a larger one is refused, not cut.
constexpr qsizetype kMaxResponseBytes = 32 * 1024 * 1024;

// The parts of the Prefer header that shape a plan. The texts are kept as sent and not checked
// here; an unknown `returning` is later handled like minimal, because only "representation" makes
// a write return rows.
struct Preferences {
    QString returning; // representation | minimal | headers-only | empty
    bool count = false;
    QString resolution; // merge-duplicates | ignore-duplicates | empty
    bool missingDefault = false;
};

// Reads the header as key=value tokens. A token without '=' is skipped, an unknown key is ignored,
// and of a repeated key the last value counts. "return=minimal; count=planned" gives returning
// "minimal" and count true: the three count variants all lead to an exact count.
Preferences preferences(const HttpRequest &request) {
    Preferences p;
    const QString text = QString::fromUtf8(request.header("prefer"));
    QString normalized = text;
    // Semicolons become commas first, so that one split handles both separators.
    normalized.replace(';', ',');
    for (const QString &raw : normalized.split(',')) {
        const QString token = raw.trimmed();
        const int eq = int(token.indexOf('='));
        if (eq < 0)
            continue;
        const QString key = token.left(eq).trimmed();
        const QString value = token.mid(eq + 1).trimmed();
        if (key == QLatin1String("return"))
            p.returning = value;
        else if (key == QLatin1String("count"))
            p.count = value == QLatin1String("exact") || value == QLatin1String("planned") ||
                      value == QLatin1String("estimated");
        else if (key == QLatin1String("resolution"))
            p.resolution = value;
        else if (key == QLatin1String("missing"))
            p.missingDefault = value == QLatin1String("default");
    }
    return p;
}

// A substring test, so the type is also found in a longer Accept list or with parameters after it.
bool wantsObject(const HttpRequest &request) {
    return request.header("accept").contains(kObjectType);
}

// The rows a Range header asks for: "0-9", "items=0-9" or "10-".
void applyRange(const HttpRequest &request, std::optional<qint64> &limit,
                std::optional<qint64> &offset) {
    // Tightens what the query string asked for and never widens it. A missing header, or one in
    // another form, leaves both values as they are.
    const QByteArray range = request.header("range").trimmed();
    if (range.isEmpty())
        return;
    static const QRegularExpression re(QStringLiteral("^(?:items=)?(\\d+)-(\\d*)$"));
    const auto m = re.match(QString::fromLatin1(range));
    if (!m.hasMatch())
        return;
    const qint64 from = m.captured(1).toLongLong();
    // An offset given in the query wins; the start of the range is used only when there is none.
    if (!offset)
        offset = from;
    if (!m.captured(2).isEmpty()) {
        const qint64 to = m.captured(2).toLongLong();
        if (to < from)
            throw RestError(416, QStringLiteral("PGRST103"),
                            QStringLiteral("Requested range not satisfiable"));
        // Both ends are included, hence the + 1: "10-19" is 10 rows from offset 10. With limit=5
        // in the query the smaller value wins and 5 rows are asked for. An open range such as
        // "10-" sets no limit.
        const qint64 size = to - from + 1;
        limit = limit ? std::min(*limit, size) : size;
    }
}

RestError missingTable(const QString &name) {
    return RestError::missing(404, QStringLiteral("PGRST205"),
                              QStringLiteral("Could not find the table 'public.%1' in the schema "
                                             "cache")
                                  .arg(name));
}

RestError invalidBody(const QString &details = {}) {
    return RestError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"),
                     details);
}

QString tableSql(const RestTable &t) {
    return QLatin1String("public.") + RestSqlBuilder::quote(t.name);
}

// The columns of an insert or update: the union of the keys of the body's objects (or the
// `columns` parameter), each checked against the table.
QStringList writeColumns(const RestTable &table, const RestQuery &query, const QJsonArray &rows) {
    QStringList cols;
    // An explicit column list replaces the keys of the body, so keys outside that list are not
    // written.
    if (query.hasColumns) {
        cols = query.columns;
    } else {
        // The set only answers whether a key was seen; the list keeps the order of first
        // appearance. Rows {"a","b"} and {"b","c"} give a, b, c.
        QSet<QString> seen;
        for (const auto &row : rows) {
            const QJsonObject o = row.toObject();
            for (auto it = o.begin(); it != o.end(); ++it) {
                if (!seen.contains(it.key())) {
                    seen.insert(it.key());
                    cols.append(it.key());
                }
            }
        }
    }
    // The check runs before any SQL is made, so an unknown name ends in an error that names the
    // column rather than in a failed statement.
    for (const QString &c : cols) {
        if (!table.hasColumn(c))
            throw RestError::missing(400, QStringLiteral("PGRST204"),
                                     QStringLiteral("Could not find the '%1' column of '%2' in "
                                                    "the schema cache")
                                         .arg(c, table.name));
    }
    return cols;
}

QString quotedList(const QStringList &names) {
    QStringList out;
    for (const auto &n : names)
        out.append(RestSqlBuilder::quote(n));
    return out.join(QLatin1String(", "));
}

// Plans a select over `source`, which must bring the alias t0 and whose row type must already have
// been given to b.resolve. The caller copies b.params() into the plan afterwards, once every value
// has been bound.
void planRead(RestPlan &p, RestSqlBuilder &b, const QString &source, const RestQuery &q,
              const HttpRequest &request, const Preferences &prefs) {
    // The level under the empty key holds the limit and offset of the outermost rows; the Range
    // header is applied to these alone.
    const RestLevel top = q.levels.value(QString());
    std::optional<qint64> limit = top.limit;
    std::optional<qint64> offset = top.offset;
    applyRange(request, limit, offset);
    p.kind = RestPlan::Kind::Rows;
    p.count = prefs.count;
    p.ranged = true;
    // Kept in the plan because handle computes Content-Range from it after the query has run.
    p.offset = offset.value_or(0);
    if (prefs.count)
        p.applied.append(QStringLiteral("count=exact"));
    const QString rows = b.selectRows(source, limit, offset);
    QString total;
    // The total counts the same source under the same conditions but without limit and offset, so
    // it can be larger than the number of rows returned.
    if (prefs.count)
        total = QLatin1String("select count(*) from ") + source + b.whereClause();
    p.sql = RestSqlBuilder::jsonRows(rows, total).toUtf8();
}

// Completes the plan of a write made of one or more statements on the table aliased t0.
void finishWrite(RestPlan &p, RestSqlBuilder &b, const QStringList &statements,
                 const Preferences &prefs) {
    // Makes handle commit instead of rolling back. All statements must be built, with their values
    // bound, before this function is called, as it copies the parameters at its end.
    p.write = true;
    // A write's count is the number of rows it touched (Content-Range */N).
    p.count = prefs.count;
    if (prefs.count)
        p.applied.append(QStringLiteral("count=exact"));
    if (prefs.returning == QLatin1String("representation")) {
        p.kind = RestPlan::Kind::Rows;
        p.applied.append(QStringLiteral("return=representation"));
        // The select reads from the CTE w under the alias t0, the same alias that reads use, so
        // the requested columns are taken from the written rows and not from the table.
        const QString rows =
            b.selectRows(QStringLiteral("w t0"), std::nullopt, std::nullopt, false);
        QString sql = QStringLiteral("with ");
        if (statements.size() == 1) {
            sql += QLatin1String("w as (") + statements[0] + QLatin1String(" returning t0.*) ");
        } else {
            // Several statements become one: w0 and w1 each write and return their rows, and w is
            // their union all. The select after them then sees a single row set, just as for one
            // statement.
            QStringList parts;
            for (int i = 0; i < statements.size(); ++i) {
                sql += QStringLiteral("w%1 as (").arg(i) + statements[i] +
                       QLatin1String(" returning t0.*), ");
                parts.append(QStringLiteral("select * from w%1").arg(i));
            }
            sql += QLatin1String("w as (") + parts.join(QLatin1String(" union all ")) +
                   QLatin1String(") ");
        }
        p.sql = (sql + RestSqlBuilder::jsonRows(rows)).toUtf8();
    } else {
        // No RETURNING: the rows need not be readable by the caller.
        p.kind = RestPlan::Kind::Affected;
        if (!prefs.returning.isEmpty())
            p.applied.append(QStringLiteral("return=") + prefs.returning);
        QString sql;
        // PostgreSQL runs a data-changing CTE even when nothing reads it, so all statements but
        // the last go into the WITH list. Two statements A and B give "with w0 as (A) B", and one
        // statement stays as it is. The affected count that comes back then covers B only.
        for (int i = 0; i + 1 < statements.size(); ++i)
            sql += (i == 0 ? QStringLiteral("with ") : QStringLiteral(", ")) +
                   QStringLiteral("w%1 as (").arg(i) + statements[i] + ')';
        p.sql = (sql + ' ' + statements.last()).toUtf8();
    }
    p.params = b.params();
}

} // namespace

RestApi::RestApi(Backend &backend, PgPool &pool)
    : m_backend(backend)
    , m_pool(pool)
    , m_catalog(pool) {}

// Depends on nothing but the schema and the request, and changes no state of the object. That lets
// handle cache the result, share it between callers with different rights, and call this a second
// time when the first attempt failed on an old catalogue.
RestPlan RestApi::plan(const RestSchema &schema, const HttpRequest &request) {
    RestPlan p;
    p.single = wantsObject(request);
    const Preferences prefs = preferences(request);
    const QByteArray &method = request.method;

    if (request.path.startsWith(kRpcPrefix)) {
        const QString name = request.path.mid(kRpcPrefix.size());
        const bool get = method == "GET" || method == "HEAD";
        if (!get && method != "POST")
            throw RestError(
                405, QStringLiteral("PGRST117"),
                QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(method)));
        // One name can stand for several overloads. They are copied into this local list, and `fn`
        // below points into it, so the list has to live as long as `fn` is used.
        const auto overloads = schema.functions.values(name);
        // Arguments: the JSON body of a POST, the query items of a GET.
        QJsonObject args;
        QByteArray body = request.body.trimmed();
        QSet<QString> argKeys;
        if (get) {
            // A GET mixes arguments and filters in one query string. An item counts as an argument
            // when some overload has a parameter of that name; the others are left for the query
            // parser. Values stay JSON strings, and json_to_record converts them to the declared
            // types.
            QSet<QString> known;
            for (const auto &f : overloads) {
                for (const auto &a : f.argNames)
                    known.insert(a);
            }
            for (const auto &[k, v] : request.query) {
                if (known.contains(k)) {
                    args.insert(k, v);
                    argKeys.insert(k);
                }
            }
            body = QJsonDocument(args).toJson(QJsonDocument::Compact);
        } else {
            // An empty body counts as an object without keys, so a function without parameters can
            // be called by a bare POST.
            if (body.isEmpty())
                body = "{}";
            QJsonParseError err;
            const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
            if (err.error != QJsonParseError::NoError)
                throw invalidBody(err.errorString());
            // An array body is accepted but names no arguments, so argKeys stays empty for it. A
            // bare scalar is refused.
            if (doc.isObject()) {
                args = doc.object();
                for (auto it = args.begin(); it != args.end(); ++it)
                    argKeys.insert(it.key());
            } else if (!doc.isArray()) {
                throw invalidBody();
            }
        }
        const RestFunction *fn = nullptr;
        for (const auto &f : overloads) {
            // A single unnamed parameter takes the whole body whatever its keys are, so no key
            // check applies. Such a function is chosen here only while nothing else has matched.
            const bool wholeBody = f.argNames.size() == 1 && f.argNames[0].isEmpty();
            if (wholeBody) {
                if (!fn)
                    fn = &f;
                continue;
            }
            // An overload fits when it knows every key sent and every required parameter was sent.
            // For f(a, b default), the keys {a} and {a, b} fit; {b} lacks a, and {a, c} has an
            // unknown key.
            bool ok = true;
            for (const auto &k : argKeys)
                ok = ok && f.argNames.contains(k);
            // The required parameters are the first ones of the list, since PostgreSQL allows
            // defaults only at the end, so checking the leading names is enough.
            for (int i = 0; i < f.requiredArgs && ok; ++i)
                ok = argKeys.contains(f.argNames[i]);
            if (ok && (!fn || fn->argNames.size() > f.argNames.size() || fn->argNames[0].isEmpty()))
                fn = &f;
        }
        if (!fn) {
            // A QSet has no stable order; sorting gives the same message for the same request each
            // time.
            QStringList keys(argKeys.begin(), argKeys.end());
            keys.sort();
            throw RestError::missing(
                404, QStringLiteral("PGRST202"),
                keys.isEmpty()
                    ? QStringLiteral("Could not find the function public.%1 without parameters "
                                     "in the schema cache")
                          .arg(name)
                    : QStringLiteral("Could not find the function public.%1(%2) in the schema "
                                     "cache")
                          .arg(name, keys.join(", ")),
                keys.isEmpty()
                    ? QStringLiteral("Searched for the function public.%1 without parameters or "
                                     "with a single unnamed json/jsonb parameter, but no matches "
                                     "were found in the schema cache.")
                          .arg(name)
                    : QStringLiteral("Searched for the function public.%1 with parameters %2 or "
                                     "with a single unnamed json/jsonb parameter, but no matches "
                                     "were found in the schema cache.")
                          .arg(name, keys.join(", ")));
        }
        // A GET runs in a transaction that is rolled back, so changes made by the function would
        // be lost without notice.
        if (get && fn->isVolatile)
            throw RestError(405, QStringLiteral("PGRST101"),
                            QStringLiteral("Cannot use the GET method on a volatile function; "
                                           "use POST"));

        // The names already used as arguments are hidden from the parser, which would otherwise
        // read them as filters on the result. In a POST the arguments come from the body, so
        // nothing is skipped.
        const QSet<QString> skip = get ? argKeys : QSet<QString>{};
        const RestQuery q = RestQueryParser::parse(request.query, skip);
        RestSqlBuilder b(schema, q);
        QString call;
        QString from;
        if (fn->argNames.size() == 1 && fn->argNames[0].isEmpty()) {
            const QString bodyParam = b.bind(body);
            call = QLatin1String("public.") + RestSqlBuilder::quote(fn->name) + '(' + bodyParam +
                   QLatin1String("::") + fn->argTypes[0] + ')';
        } else {
            // Only parameters that were sent are named in the call; the others take the function's
            // own defaults. For a sent integer `a` the call has the form f(a := _a.a), read from
            // json_to_record(body) as _a(a integer).
            QStringList named;
            QStringList defs;
            for (int i = 0; i < fn->argNames.size(); ++i) {
                const QString &a = fn->argNames[i];
                if (!argKeys.contains(a))
                    continue;
                named.append(RestSqlBuilder::quote(a) + QLatin1String(" := _a.") +
                             RestSqlBuilder::quote(a));
                defs.append(RestSqlBuilder::quote(a) + ' ' + fn->argTypes[i]);
            }
            call = QLatin1String("public.") + RestSqlBuilder::quote(fn->name) + '(' +
                   named.join(", ") + ')';
            // Without arguments there is no _a to read from, and the call stands alone without a
            // FROM clause.
            if (!defs.isEmpty())
                from = QLatin1String("json_to_record(") + b.bind(body) +
                       QLatin1String("::json) as _a(") + defs.join(", ") + ')';
        }
        p.write = !get;
        if (fn->returnsVoid) {
            p.kind = RestPlan::Kind::Void;
            p.sql = (QLatin1String("select ") + call +
                     (from.isEmpty() ? QString() : QLatin1String(" from ") + from))
                        .toUtf8();
        } else if (!fn->returnsSet) {
            p.kind = RestPlan::Kind::Scalar;
            p.sql = (QLatin1String("select to_json(") + call + QLatin1String(")::text") +
                     (from.isEmpty() ? QString() : QLatin1String(" from ") + from))
                        .toUtf8();
        } else {
            // The call refers to columns of _a, which a FROM item may do only when it is lateral
            // and comes after _a. Without arguments neither part is needed.
            const QString lateral = from.isEmpty() ? QString() : from + QLatin1String(", lateral ");
            const RestTable *rowType = schema.table(fn->returnTable);
            // Declared outside the `if` because rowType may point to it until planRead is done. It
            // describes the OUT columns of a function whose rows match no table, so that they can
            // be selected and filtered like table columns.
            RestTable synthetic;
            if (!rowType && fn->returnsComposite && !fn->outColumns.isEmpty()) {
                synthetic.name = fn->name;
                for (const auto &c : fn->outColumns) {
                    synthetic.columnIndex.insert(c.name, int(synthetic.columns.size()));
                    synthetic.columns.append(c);
                }
                rowType = &synthetic;
            }
            if (rowType) {
                b.resolve(*rowType);
                planRead(p, b, lateral + call + QLatin1String(" t0"), q, request, prefs);
            } else {
                // A set of plain values has no columns to select by, so the values are gathered
                // directly. The two result columns, JSON text and row count, are in the order
                // handle reads them.
                p.kind = RestPlan::Kind::Rows;
                p.sql = (QLatin1String("select coalesce(json_agg(t0.v), '[]')::text, count(*) "
                                       "from ") +
                         lateral + call + QLatin1String(" as t0(v)"))
                            .toUtf8();
            }
        }
        p.params = b.params();
        return p;
    }

    const QString name = request.path.mid(kRestPrefix.size());
    const RestTable *table = schema.table(name);
    if (!table)
        throw missingTable(name);
    const RestQuery q = RestQueryParser::parse(request.query);
    RestSqlBuilder b(schema, q);

    if (method == "GET" || method == "HEAD") {
        b.resolve(*table);
        planRead(p, b, tableSql(*table) + QLatin1String(" t0"), q, request, prefs);
        p.params = b.params();
        return p;
    }

    if (method == "POST") {
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &err);
        if (err.error != QJsonParseError::NoError || (!doc.isObject() && !doc.isArray()))
            throw invalidBody(err.error != QJsonParseError::NoError ? err.errorString()
                                                                    : QString());
        QJsonArray rows;
        // A single object becomes a list of one, so that the code below has one shape to deal
        // with.
        if (doc.isObject()) {
            rows.append(doc.object());
        } else {
            rows = doc.array();
            for (const auto &r : rows) {
                if (!r.isObject())
                    throw invalidBody(QStringLiteral("All object keys must match"));
            }
        }
        const QStringList cols = writeColumns(*table, q, rows);
        // Also checked when the request is no upsert, and before the test for an empty array, so a
        // wrong name is reported in those cases too.
        for (const auto &c : q.onConflict) {
            if (!table->hasColumn(c))
                throw RestError::missing(
                    400, QStringLiteral("42703"),
                    QStringLiteral("column %1.%2 does not exist").arg(table->name, c));
        }
        b.resolve(*table);
        p.successStatus = 201;
        // There is nothing to insert, so handle answers without running a statement.
        if (rows.isEmpty()) {
            p.kind = RestPlan::Kind::Empty;
            return p;
        }
        // Rows with different key sets are inserted by one statement per key set, so that a
        // key missing from a row takes the column's default rather than null.
        QList<QStringList> groupCols;
        QList<QJsonArray> groupRows;
        // With an explicit column list all rows share one statement. A key missing from a row is
        // then written as null, because json_populate_recordset fills it from a null base record.
        if (q.hasColumns) {
            groupCols.append(cols);
            groupRows.append(rows);
        } else {
            // Groups rows by their key set. QJsonObject returns its keys sorted, so {"a","b"} and
            // {"b","a"} meet in one group while {"a"} opens a second. The zero character between
            // the names keeps the keys "a", "b" apart from a single key "ab".
            QHash<QString, int> groupOf;
            for (const auto &r : rows) {
                const QStringList keys = r.toObject().keys();
                const QString sig = keys.join(QChar(0));
                auto it = groupOf.find(sig);
                if (it == groupOf.end()) {
                    it = groupOf.insert(sig, int(groupCols.size()));
                    groupCols.append(keys);
                    groupRows.append(QJsonArray());
                }
                groupRows[it.value()].append(r);
            }
        }
        const bool upsert = prefs.resolution == QLatin1String("merge-duplicates") ||
                            prefs.resolution == QLatin1String("ignore-duplicates");
        // Without on_conflict the primary key decides what a duplicate is. The target is used for
        // upserts only; a plain insert of an existing key ends in the database's error.
        const QStringList target = q.onConflict.isEmpty() ? table->primaryKey : q.onConflict;
        if (upsert) {
            if (target.isEmpty())
                throw RestError(400, QStringLiteral("PGRST100"),
                                QStringLiteral("\"on_conflict\" is required: table '%1' has no "
                                               "primary key")
                                    .arg(table->name));
            p.applied.append(QStringLiteral("resolution=") + prefs.resolution);
        }
        QStringList statements;
        for (int g = 0; g < groupCols.size(); ++g) {
            const QStringList &gc = groupCols[g];
            // With one group and an array body, the client's text is bound as it came, which saves
            // writing it out again and keeps its numbers as sent. A single object always takes the
            // other path, since the SQL functions below expect an array.
            const QString bodyParam =
                groupCols.size() == 1 && doc.isArray()
                    ? b.bind(request.body)
                    : b.bind(QJsonDocument(groupRows[g]).toJson(QJsonDocument::Compact));
            QString stmt;
            // Rows without columns still have to be inserted: the empty select list yields one
            // all-default row per array element, so [{}, {}] inserts two.
            if (gc.isEmpty()) {
                stmt = QLatin1String("insert into ") + tableSql(*table) +
                       QLatin1String(" as t0 select from json_array_elements(") + bodyParam +
                       QLatin1String("::json)");
            } else {
                stmt = QLatin1String("insert into ") + tableSql(*table) +
                       QLatin1String(" as t0 (") + quotedList(gc) + QLatin1String(") select ") +
                       quotedList(gc) + QLatin1String(" from json_populate_recordset(null::") +
                       tableSql(*table) + QLatin1String(", ") + bodyParam +
                       QLatin1String("::json)");
            }
            if (upsert) {
                stmt += QLatin1String(" on conflict (") + quotedList(target) + ')';
                // Only columns of this group are updated, so a key missing from a row leaves the
                // stored value alone.
                QStringList sets;
                for (const auto &c : gc)
                    sets.append(RestSqlBuilder::quote(c) + QLatin1String(" = excluded.") +
                                RestSqlBuilder::quote(c));
                // With no column to set, "do update" would not be valid SQL, so that case also
                // falls back to "do nothing". Rows skipped this way are not part of RETURNING and
                // are absent from a representation.
                if (prefs.resolution == QLatin1String("merge-duplicates") && !sets.isEmpty())
                    stmt += QLatin1String(" do update set ") + sets.join(", ");
                else
                    stmt += QLatin1String(" do nothing");
            }
            statements.append(stmt);
        }
        finishWrite(p, b, statements, prefs);
        // The database reports the count of the last insert only. For three rows in two key sets
        // the plan therefore carries 3, the number of rows in the body.
        if (statements.size() > 1)
            p.affectedOverride = rows.size();
        return p;
    }

    if (method == "PATCH") {
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject())
            throw invalidBody(err.error != QJsonParseError::NoError ? err.errorString()
                                                                    : QString());
        // The object is wrapped in an array to reuse the collection and checks written for
        // inserts.
        const QStringList cols = writeColumns(*table, q, QJsonArray{doc.object()});
        b.resolve(*table);
        // An update with an empty SET list is not valid SQL, so an empty object ends here without
        // a statement.
        if (cols.isEmpty()) {
            p.kind = RestPlan::Kind::Empty;
            return p;
        }
        // The body is bound once and read as the one-row source _b, so every matching row gets the
        // same values, each converted to its column's type. Only the listed columns are set.
        const QString bodyParam = b.bind(request.body);
        QStringList sets;
        for (const auto &c : cols)
            sets.append(RestSqlBuilder::quote(c) + QLatin1String(" = _b.") +
                        RestSqlBuilder::quote(c));
        const QString stmt = QLatin1String("update ") + tableSql(*table) +
                             QLatin1String(" as t0 set ") + sets.join(", ") +
                             QLatin1String(" from json_populate_record(null::") + tableSql(*table) +
                             QLatin1String(", ") + bodyParam + QLatin1String("::json) _b") +
                             b.whereClause();
        finishWrite(p, b, {stmt}, prefs);
        return p;
    }

    if (method == "DELETE") {
        b.resolve(*table);
        const QString stmt = QLatin1String("delete from ") + tableSql(*table) +
                             QLatin1String(" as t0") + b.whereClause();
        finishWrite(p, b, {stmt}, prefs);
        return p;
    }

    throw RestError(405, QStringLiteral("PGRST117"),
                    QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(method)));
}

// Fills `caller` and returns nothing on success; otherwise it returns the refusal to send, and
// `caller` must not be used.
std::optional<HttpResponse> RestApi::identify(const HttpRequest &request, Caller &caller) {
    // A token checked once is not checked again until it expires: the signature of the same
    // bytes cannot change, and its expiry is kept with it.
    const QByteArray apikey = request.header("apikey");
    // The key holds both credentials in fixed places, so a change in either one misses the cache.
    // The query parameter counts only when the header is empty.
    const QByteArray key =
        apikey + '\n' + (apikey.isEmpty() ? request.queryValue("apikey").toUtf8() : QByteArray()) +
        '\n' + request.header("authorization");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    auto hit = m_callers.constFind(key);
    if (hit != m_callers.constEnd() && hit->expiresAt > now) {
        caller = hit->caller;
        // Time zone and address belong to the request and not to the token, so a cached caller
        // gets them anew each time.
        caller.identity.timeZone = preferredTimeZone(request);
        caller.identity.clientAddress = clientAddress(request);
        return std::nullopt;
    }
    auto who = authenticate(m_backend, request);
    if (auto *refusal = std::get_if<HttpResponse>(&who))
        return *refusal;
    caller = std::get<Caller>(who);
    // The seconds value of the claim is compared with the clock on each hit. A token without a
    // numeric exp gets the largest possible time and stays until the cache is emptied. An expired
    // entry is simply overwritten once the token has been checked again.
    const QJsonValue exp = caller.identity.claims.value("exp");
    if (m_callers.size() >= kCallerCacheSize)
        m_callers.clear();
    m_callers.insert(key,
                     CachedCaller{caller, exp.isDouble() ? qint64(exp.toDouble())
                                                         : std::numeric_limits<qint64>::max()});
    return std::nullopt;
}

// Takes the request by value because the coroutine is suspended several times and must own what it
// reads afterwards. At those points other requests of the same RestApi can run, so no iterator
// into a cache is held across a co_await.
QCoro::Task<HttpResponse> RestApi::handle(HttpRequest request) {
    Caller caller;
    if (std::optional<HttpResponse> refusal = identify(request, caller))
        co_return *refusal;
    const bool anonymous = caller.identity.role == QLatin1String("anon");
    // Taken before the catalogue is fetched; both refresh calls below are given this time, not the
    // time at which the error was noticed.
    const qint64 started = RestCatalog::nowMs();

    std::shared_ptr<const RestSchema> schema = co_await m_catalog.current();
    RestPlan p;
    std::optional<RestError> failure;
    // Reads repeat: their plans are kept per request text for as long as the catalogue stays.
    const bool cacheable = request.method == "GET" || request.method == "HEAD";
    QByteArray cacheKey;
    bool cached = false;
    if (cacheable) {
        // The key must contain everything plan reads from a read request: method, path, query
        // items and the three headers. If plan starts to use another header, that header belongs
        // here too, or requests that differ in it would share a plan. The caller is left out, as
        // rights are applied when the statement runs.
        cacheKey = request.method + '\n' + request.path.toUtf8();
        for (const auto &[k, v] : request.query)
            cacheKey += '\n' + k.toUtf8() + '=' + v.toUtf8();
        for (const char *h : {"prefer", "accept", "range"})
            cacheKey += '\n' + request.header(h);
        auto it = m_plans.constFind(cacheKey);
        // A plan is valid only for the schema object it was built from. After the catalogue is
        // replaced the comparison fails, and the entry is overwritten by the new plan.
        if (it != m_plans.constEnd() && it->schema == schema) {
            p = it->plan;
            cached = true;
        }
    }
    if (!cached) {
        try {
            p = plan(*schema, request);
        } catch (const RestError &e) {
            failure = e;
        }
    }
    // The table, column or function may be newer than the catalogue, so the request is planned
    // once more on a fresh one. The second failure is final, which keeps a wrong name from causing
    // more than one extra attempt per request.
    if (failure && failure->catalogMiss) {
        schema = co_await m_catalog.refresh(started);
        failure.reset();
        try {
            p = plan(*schema, request);
        } catch (const RestError &e) {
            failure = e;
        }
    }
    if (failure)
        co_return failure->response();
    // Failures have returned by now, so only working plans are stored, together with the schema
    // that was really used, which may be the refreshed one.
    if (cacheable && !cached) {
        if (m_plans.size() >= kPlanCacheSize)
            m_plans.clear();
        m_plans.insert(cacheKey, CachedPlan{schema, p});
    }

    HttpResponse response;
    // The preferences are joined in the order plan added them, for example
    // "resolution=merge-duplicates, count=exact, return=representation".
    for (const auto &a : p.applied)
        response.setHeader("Preference-Applied",
                           (response.headerValue("Preference-Applied").isEmpty()
                                ? QByteArray()
                                : response.headerValue("Preference-Applied") + ", ") +
                               a.toUtf8());

    // Needs no statement. A client that asked for a single object gets the same 406 as for a query
    // that finds no row.
    if (p.kind == RestPlan::Kind::Empty) {
        HttpResponse r = p.single ? restError(406, QStringLiteral("PGRST116"),
                                              QStringLiteral("JSON object requested, multiple "
                                                             "(or no) rows returned"),
                                              QStringLiteral("The result contains 0 rows"))
                                  : HttpResponse::rawJson(p.successStatus, "[]");
        co_return r;
    }

    PgLease lease = co_await m_pool.acquire();
    // The transaction ends in the same round trip, except for a single-object write: that
    // waits for its row count, as touching several rows undoes it.
    const bool keepOpen = p.write && p.single;
    // Three endings: nothing yet for a single-object write, commit for other writes, and rollback
    // for reads, which have nothing to keep.
    const QByteArray finish =
        keepOpen ? QByteArray() : (p.write ? QByteArray("commit") : QByteArray("rollback"));
    PgResult r = co_await lease.beginAndExec(caller.identity, p.sql, p.params, finish);
    if (!r.ok()) {
        if (r.error->sqlState == QLatin1String("42P01") ||
            r.error->sqlState == QLatin1String("42703") ||
            r.error->sqlState == QLatin1String("42883")) {
            // The catalogue changed under us (a dropped table, column or function): read it
            // again.
            m_catalog.refresh(started);
            // (The refresh runs on by itself; this request answers with the error.)
        }
        co_return pgErrorResponse(*r.error, anonymous);
    }

    qint64 rows = 0;
    QByteArray body;
    std::optional<qint64> total;
    // The result columns follow the SQL made in plan: column 0 is the JSON text, 1 the number of
    // rows in it, and 2, present only for counted reads, the total without limit.
    switch (p.kind) {
    case RestPlan::Kind::Rows:
        // Taken, not shared, so that cutting a single object's brackets below needs no copy.
        body = r.rowCount() ? std::move(r.values[0][0]) : QByteArray("[]");
        // Column 0 has been moved from at this point; the counts in the other columns are still
        // intact.
        rows = r.rowCount() ? r.value(0, 1).toLongLong() : 0;
        if (p.count && r.columns.size() > 2)
            total = r.value(0, 2).toLongLong();
        break;
    case RestPlan::Kind::Affected:
        rows = p.affectedOverride >= 0 ? p.affectedOverride : r.affected;
        break;
    case RestPlan::Kind::Scalar:
        // to_json of a null value is an SQL null and not the JSON word, so the word is put in
        // here.
        body = r.rowCount() && !r.isNull(0, 0) ? r.value(0, 0) : QByteArray("null");
        rows = 1;
        break;
    case RestPlan::Kind::Void:
    case RestPlan::Kind::Empty:
        break;
    }

    // Covers writes without returned rows too: a PATCH that asks for one object but touches three
    // rows ends here with 406, before the commit below.
    if (p.single && p.kind != RestPlan::Kind::Scalar && p.kind != RestPlan::Kind::Void &&
        rows != 1) {
        // The lease rolls a write back when it is dropped uncommitted.
        co_return restError(406, QStringLiteral("PGRST116"),
                            QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                            QStringLiteral("The result contains %1 rows").arg(rows));
    }

    if (keepOpen) {
        // The commit itself can fail, for instance on a deferred constraint, so success is
        // reported only after its result is known.
        const PgResult c = co_await lease.commit();
        if (!c.ok())
            co_return pgErrorResponse(*c.error, anonymous);
    }

    int status = p.successStatus;
    if (p.kind == RestPlan::Kind::Void) {
        status = 204;
    } else if (p.kind == RestPlan::Kind::Affected) {
        // An insert without returned rows keeps its 201, though with no body; updates and deletes
        // become 204.
        status = p.successStatus == 201 ? 201 : 204;
    }
    if (p.kind == RestPlan::Kind::Rows && p.single) {
        // json_agg's text of exactly one element: strip the brackets, in place (dropping the
        // front of an unshared QByteArray moves its start, not its bytes).
        const qsizetype open = body.indexOf('[');
        // The last bracket is the one that closes the outer array, even when the element holds
        // arrays itself. For [{"id":1}] the positions are 0 and 9. The end is cut first, because
        // removing the front would shift it.
        const qsizetype close = body.lastIndexOf(']');
        if (open >= 0 && close > open) {
            body.truncate(close);
            body.remove(0, open + 1);
            body = std::move(body).trimmed();
        } else {
            body = body.mid(open + 1, close - open - 1).trimmed();
        }
    }
    const QByteArray totalText = total ? QByteArray::number(*total) : QByteArray("*");
    if (p.ranged) {
        const qint64 lower = p.offset;
        const qint64 upper = p.offset + rows - 1;
        // An offset past the end can be noticed only when a total was counted; otherwise the
        // answer is an empty list.
        if (total && lower > *total && !(lower == 0 && *total == 0))
            co_return restError(416, QStringLiteral("PGRST103"),
                                QStringLiteral("Requested range not satisfiable"),
                                QStringLiteral("An offset of %1 was requested, but there are only "
                                               "%2 rows.")
                                    .arg(lower)
                                    .arg(*total));
        response.setHeader("Content-Range",
                           (rows > 0 ? QByteArray::number(lower) + '-' + QByteArray::number(upper)
                                     : QByteArray("*")) +
                               '/' + totalText);
        if (total && rows > 0 && rows < *total && !p.single)
            status = 206;
    } else if (p.kind == RestPlan::Kind::Rows || p.kind == RestPlan::Kind::Affected) {
        response.setHeader("Content-Range",
                           (rows > 0 && p.kind == RestPlan::Kind::Rows
                                ? "0-" + QByteArray::number(rows - 1)
                                : QByteArray("*")) +
                               "/" + (p.count ? QByteArray::number(rows) : QByteArray("*")));
    }
    response.status = status;
    if (body.size() > kMaxResponseBytes) {
        // Sent whole or not at all: a cut body would read as valid but incomplete JSON.
        co_return restError(413, QStringLiteral("54000"),
                            QStringLiteral("The response would be larger than %1 MiB")
                                .arg(kMaxResponseBytes / (1024 * 1024)),
                            QStringLiteral("It has %1 bytes").arg(body.size()),
                            QStringLiteral("Ask for fewer rows or columns, with limit or Range"));
    }
    if (status != 204 && p.kind != RestPlan::Kind::Affected) {
        response.body = body;
        response.setHeader("Content-Type", p.single
                                               ? kObjectType + "; charset=utf-8"
                                               : QByteArray("application/json; charset=utf-8"));
    }
    co_return response;
}

// Takes the shared pointer by value so that the coroutine keeps the API alive until the catalogue
// is read, even though the callers drop the returned task.
QCoro::Task<> RestApi::warmUp(std::shared_ptr<RestApi> api) {
    co_await api->m_catalog.current();
}

namespace {

// What one REST thread has of its own: database connections, and the API with its catalogue
// and caches over them.
struct RestThread {
    explicit RestThread(Backend &backend)
        : api(backend, pool) {}
    // Must stay above `api`: members are built in this order and destroyed in reverse, so the pool
    // exists for as long as the API that refers to it.
    PgPool pool;
    RestApi api;
};

} // namespace

void installRest(Backend &backend) {
    // With no REST threads configured, one API works on the backend's own pool, and the route's
    // handler keeps it alive.
    if (backend.config().restThreads == 0) {
        auto api = std::make_shared<RestApi>(backend, backend.pool());
        backend.http().route({}, kRestPrefix,
                             [api](HttpRequest r) { return api->handle(std::move(r)); });
        RestApi::warmUp(api);
        return;
    }
    // Shared by the threads: the backend, whose configuration and keys they only read.
    const auto make = [&backend]() -> HttpHandler {
        // Each call builds a separate set, so pools, catalogues and caches are not shared between
        // the handlers and the caches need no lock. The pointer given to warmUp shares ownership
        // of the whole set, which keeps the pool alive along with the API.
        auto thread = std::make_shared<RestThread>(backend);
        const QString error =
            thread->pool.open(backend.appConninfo(), backend.config().restPoolSize);
        // A failed open is logged and does not stop the start; the handler is still returned.
        if (!error.isEmpty())
            qWarning("kelmar-backend: a REST thread has no database: %s", qPrintable(error));
        // Runs on by itself once the thread's event loop turns; a request that comes first
        // reads the catalogue as before.
        RestApi::warmUp(std::shared_ptr<RestApi>(thread, &thread->api));
        // The handler owns the set through its capture, so the connections live as long as the
        // handler does.
        return [thread](HttpRequest r) {
            return thread->api.handle(std::move(r));
        };
    };
    backend.http().routeOnThreads({}, kRestPrefix, backend.config().restThreads, make);
}

} // namespace kelmar::backend
