#include "realtime/change_fanout.h"

#include "realtime/realtime.h"
#include "realtime/realtime_connection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <algorithm>

namespace kelmar::backend {

namespace {

constexpr int kHealthIntervalMs = 1000;
constexpr int kBatch = 500;
const QByteArray kChannel = "kelmar_realtime";
// A private topic whose rights changed (its name as payload): its open channels ask again.
const QByteArray kTopicsChannel = "kelmar_realtime_topics";

// Reads the notified rows and removes them in the same statement: a row is delivered once.
const QByteArray kTakeChanges = R"sql(
with taken as (
  delete from kelmar_meta.realtime_changes
   where $2 or id = any ($1::bigint[])
  returning *
)
select id, schema_name, table_name, type, key::text, coalesce(record::text, ''),
       (jsonb_build_object(
          'schema', schema_name, 'table', table_name,
          'commit_timestamp',
            to_char(commit_timestamp at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
          'type', type, 'columns', columns, 'errors', null)
        || case when record is not null then jsonb_build_object('record', record)
                else '{}'::jsonb end
        || case when old_record is not null then jsonb_build_object('old_record', old_record)
                else '{}'::jsonb end)::text,
       commit_timestamp < now() - interval '10 minutes'
  from taken
 order by id
)sql";

// Columns a role may not select: the service leaves them out of the frames that role receives.
// A role without any of them gets no frame at all, not even a delete's key. Change types listed
// for the table and role in kelmar_meta.realtime_withheld never reach that role.
const QByteArray kColumnRights = R"sql(
select coalesce(jsonb_agg(a.attname::text) filter (where not a.selectable), '[]')::text,
       coalesce(bool_or(a.selectable), false),
       (select coalesce(jsonb_agg(w.type), '[]')::text from kelmar_meta.realtime_withheld w
         where w.relid = format('%I.%I', $1::text, $2::text)::regclass and w.role = $3::text)
  from (select a.attname, has_column_privilege($3::text, a.attrelid, a.attnum, 'SELECT')
                 as selectable
          from pg_attribute a
         where a.attrelid = format('%I.%I', $1::text, $2::text)::regclass and a.attnum > 0
           and not a.attisdropped) a
)sql";

// Grants change with migrations, not per request: looked up again after this long.
constexpr qint64 kColumnRightsTtlMs = 10000;

// Visibility checks run on several connections side by side, one per core but those that the
// main thread, the socket threads and the database's own work keep busy (more makes the last
// part of a check wait for a core); each part takes at least kMinIdentitiesPerCheck identities,
// below which a round trip of its own costs more than it saves.
int checkConnectionCount() {
    static const int count = std::clamp(QThread::idealThreadCount() - 3, 2, 16);
    return count;
}
constexpr int kMinIdentitiesPerCheck = 16;

// `data` without the columns in `hidden`.
QByteArray withoutColumns(const QByteArray &data, const QSet<QString> &hidden) {
    QJsonObject o = QJsonDocument::fromJson(data).object();
    for (const char *key : {"record", "old_record"}) {
        if (!o.contains(key))
            continue;
        QJsonObject row = o.value(key).toObject();
        for (const QString &c : hidden)
            row.remove(c);
        o.insert(key, row);
    }
    QJsonArray columns;
    for (const QJsonValue &c : o.value("columns").toArray()) {
        if (!hidden.contains(c.toObject().value("name").toString()))
            columns.append(c);
    }
    o.insert("columns", columns);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// For each key of the array in $3, the positions of the subscribers in $4 who may select it.
const QByteArray kVisible =
    "select kelmar_meta.realtime_visible_to_each(format('%I.%I', $1::text, $2::text)::regclass, "
    "$3::jsonb, $4::jsonb)::text";

// For each record of the array in $3 (changes of one table), the positions of the subscribers
// in $5 who may select the row as that record, or null where the row has changed since; with $4
// the record is written back into the row first (undone with the check's transaction).
const QByteArray kVisibleAsWritten =
    "select kelmar_meta.realtime_visible_as_written(format('%I.%I', $1::text, $2::text)::regclass,"
    " $3::jsonb, $4::boolean, $5::jsonb)::text";

// Consecutive changes of one table are checked together, at most this many at once.
constexpr int kMaxChangesPerCheck = 100;

// Each subscriber's record of a change of a published table (see publish_realtime).
const QByteArray kRecords =
    "select kelmar_meta.realtime_records_for(format('%I.%I', $1::text, $2::text)::regclass, "
    "$3::jsonb, nullif($4, '')::jsonb, $5::jsonb)::text";

// The relation a table's changes are published under, with its columns as frames list them.
const QByteArray kPublishedAs = R"sql(
select n.nspname::text, c.relname::text,
       (select coalesce(jsonb_agg(jsonb_build_object('name', a.attname, 'type', t.typname)
                                  order by a.attnum), '[]')
          from pg_attribute a join pg_type t on t.oid = a.atttypid
         where a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped)::text
  from kelmar_meta.realtime_published p
  join pg_class c on c.oid = p.published
  join pg_namespace n on n.oid = c.relnamespace
 where p.relid = format('%I.%I', $1::text, $2::text)::regclass
)sql";

// The channels with those of one role next to each other: each check connection keeps its plan
// per role, and plans again where the role changes from one subscriber to the next.
QList<RealtimeChannel *> groupedByRole(QList<RealtimeChannel *> channels) {
    const auto byRole = [](const RealtimeChannel *a, const RealtimeChannel *b) {
        return a->role < b->role;
    };
    if (!std::is_sorted(channels.begin(), channels.end(), byRole))
        std::stable_sort(channels.begin(), channels.end(), byRole);
    return channels;
}

QByteArray joinIds(const QList<int> &ids) {
    QByteArray out;
    for (int i = 0; i < ids.size(); ++i) {
        if (i)
            out += ',';
        out += QByteArray::number(ids[i]);
    }
    return out;
}

} // namespace

ChangeFanout::ChangeFanout(Realtime &realtime, QObject *parent)
    : QObject(parent)
    , m_realtime(realtime) {}

ChangeFanout::~ChangeFanout() = default;

QString ChangeFanout::connect(PgConnection &conn, bool listen) {
    QString err = conn.connectBlocking(m_conninfo);
    if (!err.isEmpty())
        return err;
    if (listen) {
        for (const QByteArray &channel : {kChannel, kTopicsChannel}) {
            const PgResult r = conn.execBlocking("listen " + channel);
            if (!r.ok())
                return r.error->message;
        }
        return {};
    }
    // What these connections commit is the taking of changes from the log, which is emptied at
    // every start: a take lost in a crash is of no use after it, so it need not wait for the
    // disk.
    const PgResult r = conn.execBlocking("set synchronous_commit = off");
    if (!r.ok())
        return r.error->message;
    return {};
}

QString ChangeFanout::start(const QByteArray &conninfo) {
    m_conninfo = conninfo;
    m_listen = std::make_unique<PgConnection>();
    m_work = std::make_unique<PgConnection>();
    QString err = connect(*m_listen, true);
    if (err.isEmpty())
        err = connect(*m_work, false);
    for (int i = 0; i < checkConnectionCount() && err.isEmpty(); ++i) {
        m_checkers.push_back(std::make_unique<PgConnection>());
        err = connect(*m_checkers.back(), false);
    }
    if (!err.isEmpty())
        return err;
    QObject::connect(m_listen.get(), &PgConnection::notification, this,
                     &ChangeFanout::onNotification);
    // Nobody was subscribed while the server was down: what is waiting is of no use.
    const PgResult r = m_work->execBlocking("delete from kelmar_meta.realtime_changes");
    if (!r.ok())
        return r.error->message;
    QObject::connect(&m_health, &QTimer::timeout, this, &ChangeFanout::checkConnections);
    m_health.start(kHealthIntervalMs);
    return {};
}

void ChangeFanout::onNotification(const QString &channel, const QByteArray &payload) {
    if (channel == QLatin1String(kTopicsChannel)) {
        m_realtime.recheckPrivateTopic(QString::fromUtf8(payload));
        return;
    }
    if (channel != QLatin1String(kChannel))
        return;
    bool ok = false;
    const qint64 id = payload.toLongLong(&ok);
    if (!ok)
        return;
    m_pending.append(id);
    if (!m_running)
        run();
}

void ChangeFanout::prepareFor(const QString &schema, const QString &table,
                              const RealtimeChannel &channel) {
    if (table == QLatin1String("*") || channel.role == QLatin1String("service_role"))
        return; // no single check to ready; the service role is never checked
    // As many connections as a check of all the table's subscribers would take part in.
    const int subscribers = int(m_realtime.channelsForTable(schema, table).size());
    const int wanted =
        std::clamp((subscribers + kMinIdentitiesPerCheck - 1) / kMinIdentitiesPerCheck, 1,
                   checkConnectionCount());
    const QString key = schema + QLatin1Char('\x1f') + table + QLatin1Char('\x1f') + channel.role;
    int &prepared = m_prepared[key];
    if (prepared >= wanted)
        return;
    m_preparations.append(
        Preparation{schema, table, channel.role, channel.identity, prepared, wanted});
    prepared = wanted;
    if (!m_running)
        run();
}

void ChangeFanout::checkConnections() {
    if (!m_listen->isOpen()) {
        auto fresh = std::make_unique<PgConnection>();
        if (!connect(*fresh, true).isEmpty())
            return;
        m_listen = std::move(fresh);
        QObject::connect(m_listen.get(), &PgConnection::notification, this,
                         &ChangeFanout::onNotification);
        m_sweep = true; // what was notified while nobody listened is still in the log
    }
    if (!m_running && !m_work->isOpen()) {
        auto fresh = std::make_unique<PgConnection>();
        if (!connect(*fresh, false).isEmpty())
            return;
        m_work = std::move(fresh);
    }
    for (auto &checker : m_checkers) {
        if (m_running || checker->isOpen())
            continue;
        auto fresh = std::make_unique<PgConnection>();
        if (connect(*fresh, false).isEmpty())
            checker = std::move(fresh);
    }
    for (auto it = m_frameEnds.begin(); it != m_frameEnds.end();)
        it = m_realtime.channel(it.key()) ? std::next(it) : m_frameEnds.erase(it);
    if (m_sweep && !m_running && m_work->isOpen())
        run();
}

QCoro::Task<void> ChangeFanout::run() {
    QPointer<ChangeFanout> self(this);
    m_running = true;
    while (!m_pending.isEmpty() || m_sweep || !m_preparations.isEmpty()) {
        if (m_pending.isEmpty() && !m_sweep) {
            auto prepareTask = prepare(m_preparations.takeFirst());
            co_await prepareTask;
            if (!self)
                co_return;
            continue;
        }
        const bool sweep = m_sweep;
        m_sweep = false;
        const qsizetype n = std::min<qsizetype>(m_pending.size(), kBatch);
        QByteArray ids = "{";
        for (qsizetype i = 0; i < n; ++i) {
            if (i)
                ids += ',';
            ids += QByteArray::number(m_pending[i]);
        }
        ids += '}';
        m_pending.remove(0, n);
        PgConnection *work = m_work.get();
        const QList<PgParam> params{PgParam(ids), PgParam(sweep)};
        PgResult r = co_await work->exec(kTakeChanges, params);
        if (!self)
            co_return;
        if (!r.ok()) {
            qWarning("kelmar-backend: realtime cannot read changes: %s",
                     qPrintable(r.error->message));
            if (!m_work->isOpen()) {
                // The health check reconnects; the rows stay in the log for the sweep.
                m_sweep = true;
                break;
            }
            continue;
        }
        QList<Change> changes;
        for (int i = 0; i < r.rowCount(); ++i) {
            if (r.value(i, 7) == "t")
                continue; // stale: its subscribers have long moved on
            Change c;
            c.id = r.value(i, 0).toLongLong();
            c.schema = r.text(i, 1);
            c.table = r.text(i, 2);
            c.type = r.text(i, 3);
            c.key = r.value(i, 4);
            c.record = r.value(i, 5);
            c.data = r.value(i, 6);
            changes.append(std::move(c));
        }
        // Runs of one table's changes, in commit order.
        for (qsizetype from = 0; from < changes.size();) {
            qsizetype to = from + 1;
            while (to < changes.size() && to - from < kMaxChangesPerCheck &&
                   changes[to].schema == changes[from].schema &&
                   changes[to].table == changes[from].table)
                ++to;
            auto deliverTask = deliver(changes.mid(from, to - from));
            co_await deliverTask;
            if (!self)
                co_return;
            from = to;
        }
    }
    m_running = false;
}

QCoro::Task<void> ChangeFanout::prepare(Preparation p) {
    QPointer<ChangeFanout> self(this);
    if (!m_work->isOpen())
        co_return;
    auto publishedTask = publishedAs(p.schema, p.table);
    const auto published = co_await publishedTask;
    if (!self || !published || published->published)
        co_return;
    auto rightsTask = columnRights(p.schema, p.table, p.role);
    const auto rights = co_await rightsTask;
    if (!self || !rights || !rights->any)
        co_return;
    // A key of nulls matches no row: the check runs its query under the role and finds nothing.
    const QList<PgParam> params{PgParam(p.schema), PgParam(p.table), PgParam(QByteArray("[{}]")),
                                PgParam("[" + p.identity + "]")};
    std::vector<PgConnection *> open;
    std::vector<QCoro::Task<QList<PgResult>>> running;
    for (int i = p.fromConnection; i < p.toConnection && i < int(m_checkers.size()); ++i) {
        PgConnection *c = m_checkers[size_t(i)].get();
        if (!c->isOpen())
            continue;
        QList<PgStatement> statements{{"begin", {}}, {kVisible, params}, {"rollback", {}}};
        open.push_back(c);
        running.push_back(c->execPipeline(std::move(statements)));
    }
    for (size_t i = 0; i < running.size(); ++i) {
        const QList<PgResult> r = co_await running[i];
        if (!self)
            co_return;
        if ((r.size() != 3 || !r[2].ok()) && open[i]->isOpen()) {
            auto rollbackTask = open[i]->exec("rollback");
            co_await rollbackTask;
            if (!self)
                co_return;
        }
    }
}

QCoro::Task<std::optional<ChangeFanout::ColumnRights>>
ChangeFanout::columnRights(QString schema, QString table, QString role) {
    const QString key = schema + QLatin1Char('\x1f') + table + QLatin1Char('\x1f') + role;
    const auto it = m_columnRights.constFind(key);
    if (it != m_columnRights.constEnd() && !it->fetched.hasExpired(kColumnRightsTtlMs))
        co_return *it;
    QPointer<ChangeFanout> self(this);
    PgConnection *work = m_work.get();
    const QList<PgParam> params{PgParam(schema), PgParam(table), PgParam(role)};
    const PgResult r = co_await work->exec(kColumnRights, params);
    if (!self)
        co_return std::nullopt;
    if (!r.ok() || r.rowCount() != 1) {
        qWarning("kelmar-backend: realtime cannot read column rights: %s",
                 r.ok() ? "no answer" : qPrintable(r.error->message));
        co_return std::nullopt;
    }
    ColumnRights rights;
    for (const QJsonValue &v : QJsonDocument::fromJson(r.value(0, 0)).array())
        rights.hidden.insert(v.toString());
    rights.any = r.value(0, 1) == "t";
    for (const QJsonValue &v : QJsonDocument::fromJson(r.value(0, 2)).array())
        rights.withheld.insert(v.toString());
    rights.fetched.start();
    m_columnRights.insert(key, rights);
    co_return rights;
}

QCoro::Task<std::optional<ChangeFanout::Published>> ChangeFanout::publishedAs(QString schema,
                                                                              QString table) {
    const QString key = schema + QLatin1Char('\x1f') + table;
    const auto it = m_published.constFind(key);
    if (it != m_published.constEnd() && !it->fetched.hasExpired(kColumnRightsTtlMs))
        co_return *it;
    QPointer<ChangeFanout> self(this);
    PgConnection *work = m_work.get();
    const QList<PgParam> params{PgParam(schema), PgParam(table)};
    const PgResult r = co_await work->exec(kPublishedAs, params);
    if (!self)
        co_return std::nullopt;
    if (!r.ok() || r.rowCount() > 1) {
        qWarning("kelmar-backend: realtime cannot read published names: %s",
                 r.ok() ? "ambiguous answer" : qPrintable(r.error->message));
        co_return std::nullopt;
    }
    Published published;
    if (r.rowCount() == 1) {
        published.published = true;
        published.schema = r.text(0, 0);
        published.table = r.text(0, 1);
        published.columns = QJsonDocument::fromJson(r.value(0, 2)).array();
    }
    published.fetched.start();
    m_published.insert(key, published);
    co_return published;
}

QCoro::Task<std::optional<QHash<QString, ChangeFanout::ColumnRights>>>
ChangeFanout::rightsOfRoles(QString schema, QString table, QList<RealtimeChannel *> channels) {
    QPointer<ChangeFanout> self(this);
    // A few roles among many subscribers, most of them in a row.
    QStringList roles;
    for (const RealtimeChannel *ch : channels) {
        if ((roles.isEmpty() || roles.constLast() != ch->role) && !roles.contains(ch->role))
            roles.append(ch->role);
    }
    QHash<QString, ColumnRights> rightsByRole;
    for (const QString &role : roles) {
        const auto rights = co_await columnRights(schema, table, role);
        if (!self)
            co_return std::nullopt;
        if (rights) // unknown rights: this role's subscribers get nothing
            rightsByRole.insert(role, *rights);
    }
    co_return rightsByRole;
}

int ChangeFanout::Identities::of(const RealtimeChannel *ch) {
    // Only identical role and claims are known to get the same answer.
    for (auto it = byHash.constFind(ch->identityHash);
         it != byHash.constEnd() && it.key() == ch->identityHash; ++it) {
        if (texts[*it] == ch->identity)
            return *it;
    }
    byHash.insert(ch->identityHash, int(texts.size()));
    texts.append(ch->identity);
    return int(texts.size()) - 1;
}

QCoro::Task<std::optional<QList<ChangeFanout::PartAnswer>>>
ChangeFanout::askInParts(QByteArray statement, QList<PgParam> params, QList<QByteArray> identities,
                         int maxParts) {
    QPointer<ChangeFanout> self(this);
    QList<PgConnection *> open;
    for (const auto &c : m_checkers) {
        if (c->isOpen())
            open.append(c.get());
    }
    if (open.isEmpty())
        open.append(m_work.get());
    const int n = int(identities.size());
    const int parts = std::clamp((n + kMinIdentitiesPerCheck - 1) / kMinIdentitiesPerCheck, 1,
                                 std::min(int(open.size()), std::max(maxParts, 1)));

    // Started together: each task runs up to its first wait before the next one is created.
    struct Part {
        PgConnection *conn;
        int offset;
        QCoro::Task<QList<PgResult>> result;
    };
    std::vector<Part> running;
    running.reserve(size_t(parts));
    for (int p = 0; p < parts; ++p) {
        const int from = int(qint64(n) * p / parts);
        const int to = int(qint64(n) * (p + 1) / parts);
        QByteArray subs = "[";
        for (int i = from; i < to; ++i) {
            if (i > from)
                subs += ',';
            subs += identities[i];
        }
        subs += ']';
        QList<PgParam> partParams = params;
        partParams.append(PgParam(subs));
        // The check switches to each subscriber's role and claims for the rest of the
        // transaction; rolling it back restores the login and undoes anything a policy wrote.
        QList<PgStatement> statements{{"begin", {}}, {statement, partParams}, {"rollback", {}}};
        running.push_back(Part{open[p], from, open[p]->execPipeline(std::move(statements))});
    }

    bool failed = false;
    QList<PartAnswer> answers;
    for (Part &part : running) {
        const QList<PgResult> r = co_await part.result;
        if (!self)
            co_return std::nullopt;
        const bool ok = r.size() == 3 && r[0].ok() && r[1].ok() && r[1].rowCount() == 1;
        if (!ok) {
            failed = true;
            const PgResult &bad = r.size() == 3 && r[0].ok() ? r[1] : r.value(0);
            qWarning("kelmar-backend: realtime visibility check failed: %s",
                     bad.error ? qPrintable(bad.error->message) : "no answer");
        } else {
            answers.append(PartAnswer{part.offset, r[1].value(0, 0)});
        }
        // A failed statement skips the rest of the pipeline, rollback included.
        if ((r.size() != 3 || !r[2].ok()) && part.conn->isOpen()) {
            auto execTask = part.conn->exec("rollback");
            co_await execTask;
            if (!self)
                co_return std::nullopt;
        }
    }
    if (failed)
        co_return std::nullopt;
    co_return answers;
}

QCoro::Task<std::optional<QList<std::optional<QSet<int>>>>>
ChangeFanout::visibleTo(QString schema, QString table, QList<QByteArray> records,
                        QList<QByteArray> identities, bool writeBack) {
    QPointer<ChangeFanout> self(this);
    QByteArray recordArray = "[";
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i)
            recordArray += ',';
        recordArray += records[i];
    }
    recordArray += ']';
    const QList<PgParam> params{PgParam(schema), PgParam(table), PgParam(recordArray),
                                PgParam(writeBack)};
    // A record written back locks its row until the check's transaction ends: one connection
    // does it, or the others would wait for it.
    auto askInPartsTask = askInParts(kVisibleAsWritten, params, std::move(identities),
                                     writeBack ? 1 : std::numeric_limits<int>::max());
    const auto answers = co_await askInPartsTask;
    if (!self || !answers)
        co_return std::nullopt;
    QList<std::optional<QSet<int>>> visible(records.size(), QSet<int>());
    for (const PartAnswer &a : *answers) {
        const QJsonArray perRecord = QJsonDocument::fromJson(a.text).array();
        if (perRecord.size() != records.size())
            co_return std::nullopt; // safe side: an answer that does not fit counts as failed
        for (qsizetype k = 0; k < perRecord.size(); ++k) {
            // Changed since for any part: checked again as a whole with the record written back.
            if (perRecord[k].isNull() || !visible[k]) {
                visible[k].reset();
                continue;
            }
            for (const QJsonValue &i : perRecord[k].toArray())
                visible[k]->insert(a.offset + i.toInt());
        }
    }
    co_return visible;
}

QCoro::Task<QList<std::optional<QSet<int>>>>
ChangeFanout::visibleAsWritten(QString schema, QString table, QList<QByteArray> records,
                               QList<QByteArray> identities) {
    QPointer<ChangeFanout> self(this);
    QList<std::optional<QSet<int>>> visible(records.size());
    auto firstTask = visibleTo(schema, table, records, identities, false);
    const auto first = co_await firstTask;
    if (!self || !first)
        co_return visible;
    QList<QByteArray> changed;
    QList<qsizetype> changedAt;
    for (qsizetype k = 0; k < records.size(); ++k) {
        if ((*first)[k]) {
            visible[k] = (*first)[k];
        } else {
            changed.append(records[k]);
            changedAt.append(k);
        }
    }
    if (changed.isEmpty())
        co_return visible;
    auto writtenBackTask = visibleTo(schema, table, changed, identities, true);
    const auto writtenBack = co_await writtenBackTask;
    if (!self || !writtenBack)
        co_return visible;
    for (qsizetype j = 0; j < changed.size(); ++j)
        visible[changedAt[j]] = (*writtenBack)[j].value_or(QSet<int>());
    co_return visible;
}

void ChangeFanout::sendChange(quint64 serial, const QByteArray &ids, const QByteArray &data) {
    RealtimeChannel *ch = m_realtime.channel(serial);
    if (!ch)
        return; // left while the database was asked
    auto ends = m_frameEnds.constFind(serial);
    if (ends == m_frameEnds.constEnd()) {
        ends = m_frameEnds.insert(
            serial, FrameEnds{"{\"topic\":" + jsonString(ch->topic) +
                                  ",\"event\":\"postgres_changes\",\"payload\":{\"ids\":[",
                              "},\"ref\":null,\"join_ref\":" + jsonString(ch->joinRef) + '}'});
    }
    QByteArray frame;
    frame.reserve(ends->head.size() + ids.size() + data.size() + ends->tail.size() + 16);
    frame += ends->head;
    frame += ids;
    frame += "],\"data\":";
    frame += data;
    frame += ends->tail;
    ch->connection->sendText(frame);
}

QCoro::Task<void> ChangeFanout::deliver(QList<Change> changes) {
    QPointer<ChangeFanout> self(this);
    const QString schema = changes.first().schema;
    const QString table = changes.first().table;
    const auto published = co_await publishedAs(schema, table);
    if (!self || !published)
        co_return; // safe side: a private table is never sent under its own name
    if (published->published) {
        for (Change &change : changes) {
            auto deliverPublishedTask = deliverPublished(std::move(change), *published);
            co_await deliverPublishedTask;
            if (!self)
                co_return;
        }
        co_return;
    }

    // The rights of every role among the subscribers come first: a filter on a column that a
    // role may not select must not match for that role's subscribers.
    auto rightsOfRolesTask =
        rightsOfRoles(schema, table, m_realtime.channelsForTable(schema, table));
    const auto rightsByRole = co_await rightsOfRolesTask;
    if (!self || !rightsByRole)
        co_return;

    struct Target {
        quint64 serial;
        QByteArray ids;
        QString role;
        int identity; // index into `identities.texts`, -1: sees every row
    };
    // Each change's targets; the identities of all of them are checked once for every record.
    QList<QList<Target>> targetsOf(changes.size());
    Identities identities;
    QList<QByteArray> records;
    QList<int> recordOf(changes.size(), -1); // position in `records`, -1: not checked

    // A channel that joined (or changed its role) while the rights were looked up gets these
    // changes only when its role's rights are known already.
    const QList<RealtimeChannel *> channels =
        groupedByRole(m_realtime.channelsForTable(schema, table));
    for (qsizetype c = 0; c < changes.size(); ++c) {
        const Change &change = changes[c];
        const bool isDelete = change.type == QLatin1String("DELETE");
        bool parsed = false;
        QJsonObject record;
        QList<Target> &targets = targetsOf[c];
        bool checked = false;
        // The channels come grouped by role: the role's rights are looked up where it changes.
        auto rights = rightsByRole->constEnd();
        for (RealtimeChannel *ch : channels) {
            if (rights == rightsByRole->constEnd() || rights.key() != ch->role)
                rights = rightsByRole->constFind(ch->role);
            if (rights == rightsByRole->constEnd() || !rights->any ||
                rights->withheld.contains(change.type))
                continue;
            QList<int> ids;
            for (const PostgresBinding &b : ch->bindings) {
                if (b.schema != change.schema || (b.table != "*" && b.table != change.table))
                    continue;
                if (!b.acceptsEvent(change.type) || ids.contains(b.id))
                    continue;
                // Deletes carry only the key: no filter can be applied, and every subscriber
                // of the table learns that the row is gone.
                if (!isDelete && b.filter) {
                    if (rights->hidden.contains(b.filter->column()))
                        continue;
                    if (!parsed) {
                        record = QJsonDocument::fromJson(change.record).object();
                        parsed = true;
                    }
                    if (!b.filter->matches(record, b.columnTypes.value(b.filter->column())))
                        continue;
                }
                ids.append(b.id);
            }
            if (ids.isEmpty())
                continue;
            Target t;
            t.serial = ch->serial;
            t.role = ch->role;
            t.ids = joinIds(ids);
            t.identity = -1;
            if (!isDelete && ch->role != QLatin1String("service_role")) {
                t.identity = identities.of(ch);
                checked = true;
            }
            targets.append(t);
        }
        if (checked) {
            recordOf[c] = int(records.size());
            records.append(change.record);
        }
    }

    QList<std::optional<QSet<int>>> visible;
    if (!records.isEmpty()) {
        auto visibleTask = visibleAsWritten(schema, table, records, identities.texts);
        visible = co_await visibleTask;
        if (!self)
            co_return;
        // A check that failed for changes checked together is asked again for each of them
        // alone, so that one change's failure costs only that change.
        for (qsizetype k = 0; records.size() > 1 && k < records.size(); ++k) {
            if (visible[k])
                continue;
            auto aloneTask = visibleAsWritten(schema, table, {records[k]}, identities.texts);
            const auto alone = co_await aloneTask;
            if (!self)
                co_return;
            visible[k] = alone.value(0);
        }
    }

    for (qsizetype c = 0; c < changes.size(); ++c) {
        const Change &change = changes[c];
        const std::optional<QSet<int>> none;
        const std::optional<QSet<int>> &seenBy = recordOf[c] >= 0 ? visible[recordOf[c]] : none;
        if (recordOf[c] >= 0 && !seenBy) {
            // Safe side: a change whose check failed goes to no one it was checked for.
            qsizetype checkedFor = 0;
            for (const Target &t : targetsOf[c])
                checkedFor += t.identity >= 0 ? 1 : 0;
            qWarning("kelmar-backend: realtime dropped %s change %lld of %s.%s for %lld "
                     "subscribers: its visibility check failed",
                     qPrintable(change.type), change.id, qPrintable(change.schema),
                     qPrintable(change.table), static_cast<long long>(checkedFor));
        }
        QHash<QString, QByteArray> dataByRole;
        auto d = dataByRole.constEnd();
        for (const Target &t : targetsOf[c]) {
            if (t.identity >= 0 && !(seenBy && seenBy->contains(t.identity)))
                continue;
            if (d == dataByRole.constEnd() || d.key() != t.role)
                d = dataByRole.constFind(t.role);
            if (d == dataByRole.constEnd()) {
                const QSet<QString> hidden = rightsByRole->value(t.role).hidden;
                d = dataByRole.insert(
                    t.role, hidden.isEmpty() ? change.data : withoutColumns(change.data, hidden));
            }
            sendChange(t.serial, t.ids, *d);
        }
    }
}

QCoro::Task<void> ChangeFanout::deliverPublished(Change change, Published published) {
    QPointer<ChangeFanout> self(this);
    const bool isDelete = change.type == QLatin1String("DELETE");
    const QList<RealtimeChannel *> channels =
        m_realtime.channelsForTable(published.schema, published.table);
    if (channels.isEmpty())
        co_return;
    const auto rightsByRole = co_await rightsOfRoles(published.schema, published.table, channels);
    if (!self || !rightsByRole)
        co_return;

    // The frame under the published name; the record and old record are each group's own.
    QJsonObject base = QJsonDocument::fromJson(change.data).object();
    base.insert("schema", published.schema);
    base.insert("table", published.table);
    base.insert("columns", published.columns);
    base.remove("record");
    const QJsonObject key = QJsonDocument::fromJson(change.key).object();

    struct Target {
        quint64 serial;
        QString role;
        QList<PostgresBinding> bindings; // copied: the channel may go while records are read
        int identity = -1;
    };
    QList<Target> targets;
    Identities identities;
    // The channels are read again: one may have left while the rights were looked up.
    const QList<RealtimeChannel *> current =
        groupedByRole(m_realtime.channelsForTable(published.schema, published.table));
    for (RealtimeChannel *ch : current) {
        const auto rights = rightsByRole->constFind(ch->role);
        if (rights == rightsByRole->constEnd() || !rights->any ||
            rights->withheld.contains(change.type))
            continue;
        Target t;
        t.serial = ch->serial;
        t.role = ch->role;
        for (const PostgresBinding &b : ch->bindings) {
            if (b.schema != published.schema || (b.table != "*" && b.table != published.table) ||
                !b.acceptsEvent(change.type))
                continue;
            if (!isDelete && b.filter && rights->hidden.contains(b.filter->column()))
                continue;
            t.bindings.append(b);
        }
        if (t.bindings.isEmpty())
            continue;
        // Even the service role reads the published relation under its own claims: what it
        // hears is what its read of that relation returns.
        if (!isDelete)
            t.identity = identities.of(ch);
        targets.append(t);
    }
    if (targets.isEmpty())
        co_return;

    QList<std::optional<QJsonObject>> records(identities.texts.size());
    if (!identities.texts.isEmpty()) {
        const QList<PgParam> params{PgParam(change.schema), PgParam(change.table),
                                    PgParam(change.key), PgParam(change.record)};
        const auto answers = co_await askInParts(kRecords, params, identities.texts);
        if (!self || !answers)
            co_return; // safe side: nobody hears of a change whose records are unknown
        for (const PartAnswer &a : *answers) {
            const QJsonArray list = QJsonDocument::fromJson(a.text).array();
            for (qsizetype i = 0; i < list.size() && a.offset + i < records.size(); ++i) {
                if (list[i].isObject())
                    records[a.offset + i] = list[i].toObject();
            }
        }
    }

    // One frame text per group and role: equal claims read the same record.
    QHash<QString, QByteArray> dataByGroup;
    for (const Target &t : targets) {
        const ColumnRights rights = rightsByRole->value(t.role);
        QJsonObject record;
        if (!isDelete) {
            if (!records.value(t.identity))
                continue;
            record = *records[t.identity];
            for (const QString &c : rights.hidden)
                record.remove(c);
        }
        QList<int> ids;
        for (const PostgresBinding &b : t.bindings) {
            if (ids.contains(b.id))
                continue;
            // Deletes carry only the key: no filter can be applied to them.
            if (!isDelete && b.filter &&
                !b.filter->matches(record, b.columnTypes.value(b.filter->column())))
                continue;
            ids.append(b.id);
        }
        if (ids.isEmpty())
            continue;
        const QString group = t.role + QLatin1Char('\n') + QString::number(t.identity);
        auto d = dataByGroup.constFind(group);
        if (d == dataByGroup.constEnd()) {
            QJsonObject data = base;
            if (!isDelete) {
                data.insert("record", record);
                if (change.type == QLatin1String("UPDATE")) {
                    // Of the old row only the key, and only as far as the record shows it.
                    QJsonObject old;
                    for (auto k = key.begin(); k != key.end(); ++k) {
                        if (record.contains(k.key()))
                            old.insert(k.key(), record.value(k.key()));
                    }
                    data.insert("old_record", old);
                }
            }
            QJsonArray columns;
            for (const QJsonValue &c : published.columns) {
                if (!rights.hidden.contains(c.toObject().value("name").toString()))
                    columns.append(c);
            }
            data.insert("columns", columns);
            d = dataByGroup.insert(group, QJsonDocument(data).toJson(QJsonDocument::Compact));
        }
        sendChange(t.serial, joinIds(ids), *d);
    }
}

} // namespace kelmar::backend
