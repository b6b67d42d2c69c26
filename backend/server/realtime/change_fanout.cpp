#include "realtime/change_fanout.h"

#include "realtime/realtime.h"
#include "realtime/realtime_connection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>

namespace kelmar::backend {

namespace {

constexpr int kHealthIntervalMs = 1000;
constexpr int kBatch = 500;
const QByteArray kChannel = "kelmar_realtime";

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
// A role without any of them gets no frame at all, not even a delete's key.
const QByteArray kHiddenColumns =
    "select coalesce(jsonb_agg(a.attname::text) filter (where not a.selectable), '[]')::text, "
    "coalesce(bool_or(a.selectable), false) "
    "from (select a.attname, has_column_privilege($3::text, a.attrelid, a.attnum, 'SELECT') "
    "as selectable from pg_attribute a "
    "where a.attrelid = format('%I.%I', $1::text, $2::text)::regclass and a.attnum > 0 "
    "and not a.attisdropped) a";

// Grants change with migrations, not per request: looked up again after this long.
constexpr qint64 kColumnRightsTtlMs = 10000;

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

const QByteArray kVisible =
    "select kelmar_meta.realtime_visible_to(format('%I.%I', $1::text, $2::text)::regclass, "
    "$3::jsonb, $4::jsonb)";

QList<int> parseIntArray(const QByteArray &text) {
    QList<int> out;
    const QByteArray inner = text.mid(1, text.size() - 2);
    if (inner.isEmpty())
        return out;
    for (const QByteArray &part : inner.split(','))
        out.append(part.toInt());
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
        const PgResult r = conn.execBlocking("listen " + kChannel);
        if (!r.ok())
            return r.error->message;
    }
    return {};
}

QString ChangeFanout::start(const QByteArray &conninfo) {
    m_conninfo = conninfo;
    m_listen = std::make_unique<PgConnection>();
    m_work = std::make_unique<PgConnection>();
    QString err = connect(*m_listen, true);
    if (err.isEmpty())
        err = connect(*m_work, false);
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
    if (m_sweep && !m_running && m_work->isOpen())
        run();
}

QCoro::Task<void> ChangeFanout::run() {
    QPointer<ChangeFanout> self(this);
    m_running = true;
    while (!m_pending.isEmpty() || m_sweep) {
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
            co_await deliver(std::move(c));
            if (!self)
                co_return;
        }
    }
    m_running = false;
}

QCoro::Task<void> ChangeFanout::deliver(Change change) {
    QPointer<ChangeFanout> self(this);
    struct Target {
        quint64 serial;
        QByteArray ids;
        QString role;
        int identity; // index into `subscribers`, -1: sees every row
    };
    const bool isDelete = change.type == QLatin1String("DELETE");
    bool parsed = false;
    QJsonObject record;
    QList<Target> targets;
    QHash<QByteArray, int> identities;
    QJsonArray subscribers;

    const QList<RealtimeChannel *> channels =
        m_realtime.channelsForTable(change.schema, change.table);
    for (RealtimeChannel *ch : channels) {
        QList<int> ids;
        for (const PostgresBinding &b : ch->bindings) {
            if (b.schema != change.schema || (b.table != "*" && b.table != change.table))
                continue;
            if (!b.acceptsEvent(change.type) || ids.contains(b.id))
                continue;
            // Deletes carry only the key: no filter can be applied, and every subscriber of
            // the table learns that the row is gone.
            if (!isDelete && b.filter) {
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
        for (int i = 0; i < ids.size(); ++i) {
            if (i)
                t.ids += ',';
            t.ids += QByteArray::number(ids[i]);
        }
        t.identity = -1;
        if (!isDelete && ch->role != QLatin1String("service_role")) {
            auto it = identities.constFind(ch->claimsKey);
            if (it == identities.constEnd()) {
                it = identities.insert(ch->claimsKey, int(subscribers.size()));
                subscribers.append(QJsonObject{{"role", ch->role}, {"claims", ch->claims}});
            }
            t.identity = *it;
        }
        targets.append(t);
    }
    if (targets.isEmpty())
        co_return;

    QSet<int> visible;
    if (!subscribers.isEmpty()) {
        PgConnection *work = m_work.get();
        const QByteArray subs = QJsonDocument(subscribers).toJson(QJsonDocument::Compact);
        PgResult b = co_await work->exec("begin");
        if (!self)
            co_return;
        PgResult v;
        if (b.ok()) {
            const QList<PgParam> params{PgParam(change.schema), PgParam(change.table),
                                        PgParam(change.key), PgParam(subs)};
            v = co_await work->exec(kVisible, params);
            if (!self)
                co_return;
            co_await work->exec("rollback");
            if (!self)
                co_return;
        } else {
            v = b;
        }
        if (!v.ok()) {
            // Safe side: a change nobody's rights were checked for goes to nobody.
            qWarning("kelmar-backend: realtime visibility check failed: %s",
                     qPrintable(v.error->message));
        } else if (v.rowCount() == 1) {
            for (int i : parseIntArray(v.value(0, 0)))
                visible.insert(i);
        }
    }

    QList<Target> receivers;
    QSet<QString> roles;
    for (const Target &t : targets) {
        if (t.identity >= 0 && !visible.contains(t.identity))
            continue;
        receivers.append(t);
        roles.insert(t.role);
    }
    QHash<QString, QByteArray> dataByRole;
    for (const QString &role : roles) {
        const QString key =
            change.schema + QLatin1Char('\x1f') + change.table + QLatin1Char('\x1f') + role;
        auto it = m_columnRights.find(key);
        if (it == m_columnRights.end() || it->fetched.hasExpired(kColumnRightsTtlMs)) {
            PgConnection *work = m_work.get();
            const QList<PgParam> params{PgParam(change.schema), PgParam(change.table),
                                        PgParam(role)};
            const PgResult h = co_await work->exec(kHiddenColumns, params);
            if (!self)
                co_return;
            if (!h.ok() || h.rowCount() != 1) {
                qWarning("kelmar-backend: realtime cannot read column rights: %s",
                         h.ok() ? "no answer" : qPrintable(h.error->message));
                continue; // unknown rights: this role's subscribers get nothing
            }
            ColumnRights rights;
            for (const QJsonValue &v : QJsonDocument::fromJson(h.value(0, 0)).array())
                rights.hidden.insert(v.toString());
            rights.any = h.value(0, 1) == "t";
            rights.fetched.start();
            it = m_columnRights.insert(key, rights);
        }
        if (!it->any)
            continue;
        dataByRole.insert(role, it->hidden.isEmpty() ? change.data
                                                     : withoutColumns(change.data, it->hidden));
    }

    for (const Target &t : receivers) {
        const auto d = dataByRole.constFind(t.role);
        if (d == dataByRole.constEnd())
            continue;
        const QByteArray &data = *d;
        RealtimeChannel *ch = m_realtime.channel(t.serial);
        if (!ch)
            continue; // left while the database was asked
        QByteArray frame;
        frame.reserve(data.size() + ch->topic.size() + 128);
        frame += "{\"topic\":" + jsonString(ch->topic) +
                 ",\"event\":\"postgres_changes\",\"payload\":{\"ids\":[" + t.ids +
                 "],\"data\":" + data + "},\"ref\":null,\"join_ref\":" + jsonString(ch->joinRef) +
                 '}';
        ch->connection->sendText(frame);
    }
}

} // namespace kelmar::backend
