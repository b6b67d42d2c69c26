/*
 * Accepts upgraded WebSockets, checks path, API key and protocol version, and wraps the ones that
 * pass in a connection object. Joined channels are indexed by serial, by route and by table;
 * broadcast and presence deliveries walk the route index, and channelsForTable() answers from the
 * table index. Deliveries first copy the serials and look each one up again just before sending,
 * so a channel that disappears midway is skipped. Token checks, column lookups and topic rights
 * are answered here for the connections, the last two as coroutines on pooled database
 * connections. start() has to succeed before sockets are taken.
 */
#include "realtime/realtime.h"

#include "auth/jwt.h"
#include "core/backend.h"
#include "realtime/change_fanout.h"
#include "realtime/realtime_connection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

namespace kelmar::backend {

namespace {

const QString kWebSocketPath = QStringLiteral("/realtime/v1/websocket");
// Threads the realtime sockets are written on; a change to many subscribers is written on all of
// them at once.
constexpr int kSocketThreads = 4;

// Takes the socket out of its unique_ptr and leaves its lifetime to Qt: it is deleted on
// disconnect, or after 5 seconds if that comes sooner. Both timers use the socket as context, so
// they are dropped once it is gone. The reason is captured by value because the close runs after
// this function has returned.
void refuse(std::unique_ptr<QWebSocket> owned, const QString &reason) {
    QWebSocket *socket = owned.release();
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    // A peer that never completes the closing handshake must not keep the object alive.
    QTimer::singleShot(5000, socket, &QObject::deleteLater);
    // Closed from the event loop: the HTTP layer is still inside its read handler for this
    // socket when it hands the connection over.
    QTimer::singleShot(0, socket, [socket, reason] {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
    });
}

} // namespace

Realtime::Realtime(Backend &backend, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_sockets(std::make_unique<SocketThreads>(kSocketThreads)) {}

Realtime::~Realtime() {
    // Connections unregister their channels from this object as they go.
    const auto connections = m_connections;
    // Emptied before the deletes, which work on the copy. Deleting a connection closes its
    // channels and so calls unregisterChannel(), which may still send presence diffs to
    // connections not yet deleted; the indexes and m_presence must therefore be intact here.
    m_connections.clear();
    qDeleteAll(connections);
    // Left to member destruction, the fan-out would go after the indexes, because it is declared
    // before them. Resetting it here ends it while the object it refers to is still whole.
    m_fanout.reset();
}

QString Realtime::start() {
    m_fanout = std::make_unique<ChangeFanout>(*this);
    const QString err = m_fanout->start(m_backend.appConninfo());
    if (!err.isEmpty())
        return QStringLiteral("realtime: %1").arg(err);
    // Installed last, so a fan-out that fails to start leaves the server without a WebSocket
    // handler and no connection is accepted.
    m_backend.http().setWebSocketHandler(
        [this](std::unique_ptr<QWebSocket> socket) { accept(std::move(socket)); });
    return {};
}

void Realtime::accept(std::unique_ptr<QWebSocket> socket) {
    const QUrl url = socket->requestUrl();
    if (url.path() != kWebSocketPath) {
        refuse(std::move(socket), QStringLiteral("not found"));
        return;
    }
    const QUrlQuery query(url);
    const QByteArray apikey = query.queryItemValue("apikey", QUrl::FullyDecoded).toUtf8();
    if (apikey.isEmpty() || !(constantTimeEquals(apikey, m_backend.anonKey()) ||
                              constantTimeEquals(apikey, m_backend.serviceKey()))) {
        refuse(std::move(socket), QStringLiteral("Invalid API key"));
        return;
    }
    // A missing vsn means 1.0.0. An unknown value is refused rather than downgraded, since the two
    // versions frame their messages differently.
    const QString vsn = query.queryItemValue("vsn");
    ProtocolVersion version = ProtocolVersion::V1;
    if (vsn == QLatin1String("2.0.0")) {
        version = ProtocolVersion::V2;
    } else if (!vsn.isEmpty() && vsn != QLatin1String("1.0.0")) {
        refuse(std::move(socket), QStringLiteral("unsupported protocol version %1").arg(vsn));
        return;
    }
    // Must come before the move in the next statement, after which socket.get() would be null.
    QTcpSocket *tcp = m_backend.http().takeConnectionOf(socket.get());
    auto *connection = new RealtimeConnection(*this, std::move(socket), tcp, apikey, version);
    m_connections.insert(connection);
    // The signal is emitted from inside the connection's own onDisconnected(), so deletion waits
    // for the event loop. Taking it out of m_connections first keeps the destructor from deleting
    // the same object again.
    connect(connection, &RealtimeConnection::closed, this, [this, connection] {
        m_connections.remove(connection);
        connection->deleteLater();
    });
}

std::optional<QJsonObject> Realtime::verifyToken(const QByteArray &token, QString *error) const {
    auto claims = verifyJwt(token, m_backend.secrets().jwtSecret, error);
    if (!claims)
        return std::nullopt;
    // A missing or non-string role reads as an empty string and is refused like an unknown one.
    // The error pointer may be null in the checks below.
    const QString role = claims->value("role").toString();
    if (role != QLatin1String("anon") && role != QLatin1String("authenticated") &&
        role != QLatin1String("service_role")) {
        if (error)
            *error = QStringLiteral("invalid JWT: role %1 is not allowed").arg(role);
        return std::nullopt;
    }
    // A sub is demanded of authenticated tokens alone; anon and service_role tokens pass without
    // one.
    if (role == QLatin1String("authenticated") && claims->value("sub").toString().isEmpty()) {
        if (error)
            *error = QStringLiteral("invalid JWT: missing sub claim");
        return std::nullopt;
    }
    return claims;
}

QCoro::Task<std::optional<QHash<QString, QString>>>
Realtime::tableColumns(QString schema, QString table, bool fresh) {
    // The arguments are taken by value because the coroutine can suspend, and references to the
    // caller's strings might not last that long. A cache hit returns before the first suspension,
    // so the iterator is still valid when it is read.
    const QString key = tableKey(schema, table);
    if (!fresh) {
        const auto it = m_columnCache.constFind(key);
        if (it != m_columnCache.constEnd())
            co_return *it;
    }
    auto acquireTask = m_backend.pool().acquire();
    PgLease lease = co_await acquireTask;
    const QList<PgParam> params{PgParam(schema), PgParam(table)};
    auto execTask = lease.exec(
        "select a.attname, t.typname from pg_class c "
        "join pg_namespace n on n.oid = c.relnamespace "
        "join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped "
        "join pg_type t on t.oid = a.atttypid "
        "where n.nspname = $1 and c.relname = $2 and (exists (select 1 from pg_trigger g "
        "where g.tgrelid = c.oid and g.tgname = 'kelmar_realtime') or exists (select 1 from "
        "kelmar_meta.realtime_published p where p.published = c.oid))",
        params);
    const PgResult r = co_await execTask;
    // A failure is not cached: the old entry is dropped and the next call asks the database again.
    // An unknown table, a table without realtime and a failed query all look the same to the
    // caller.
    if (!r.ok() || r.rowCount() == 0) {
        m_columnCache.remove(key);
        co_return std::nullopt;
    }
    QHash<QString, QString> columns;
    for (int i = 0; i < r.rowCount(); ++i)
        columns.insert(r.text(i, 0), r.text(i, 1));
    m_columnCache.insert(key, columns);
    co_return columns;
}

// The control character keeps the two parts apart even when names contain dots: schema "a.b" with
// table "c" and schema "a" with table "b.c" would both read "a.b.c" with a dot between them.
QString Realtime::tableKey(const QString &schema, const QString &table) {
    return schema + QLatin1Char('\x1f') + table;
}

void Realtime::registerChannel(RealtimeChannel *channel) {
    m_bySerial.insert(channel->serial, channel);
    m_byRoute[channel->routeKey()].append(channel);
    // A set, so a channel with an INSERT and an UPDATE binding on the same table is listed once
    // under it and is not handed out twice. Topic, privacy and bindings must not change while the
    // channel is registered, because unregisterChannel() computes the same keys again.
    QSet<QString> tables;
    for (const PostgresBinding &b : channel->bindings)
        tables.insert(tableKey(b.schema, b.table));
    for (const QString &t : tables)
        m_byTable[t].append(channel);
    if (m_fanout) {
        for (const PostgresBinding &b : channel->bindings)
            m_fanout->prepareFor(b.schema, b.table, *channel);
    }
}

void Realtime::unregisterChannel(RealtimeChannel *channel) {
    // Doubles as the guard against a second call. The channel also leaves the indexes before the
    // presence diff goes out, so it is not told of its own departure.
    if (!m_bySerial.remove(channel->serial))
        return;
    auto removeFrom = [channel](QHash<QString, QList<RealtimeChannel *>> &index,
                                const QString &key) {
        auto it = index.find(key);
        if (it == index.end())
            return;
        it->removeAll(channel);
        if (it->isEmpty())
            index.erase(it);
    };
    removeFrom(m_byRoute, channel->routeKey());
    // Two bindings on one table give the same key twice; the second pass finds nothing left to
    // remove.
    for (const PostgresBinding &b : channel->bindings)
        removeFrom(m_byTable, tableKey(b.schema, b.table));
    const PresenceRegistry::Diff diff = m_presence.untrack(channel->routeKey(), channel->serial);
    if (!diff.isEmpty())
        sendPresenceDiff(channel->routeKey(), diff);
}

QList<RealtimeChannel *> Realtime::channelsForTable(const QString &schema,
                                                    const QString &table) const {
    QList<RealtimeChannel *> out = m_byTable.value(tableKey(schema, table));
    const QList<RealtimeChannel *> wide = m_byTable.value(tableKey(schema, "*"));
    for (RealtimeChannel *c : wide) {
        if (!out.contains(c))
            out.append(c);
    }
    return out;
}

QList<quint64> Realtime::serialsOnRoute(const QString &route) const {
    QList<quint64> out;
    for (const RealtimeChannel *c : m_byRoute.value(route))
        out.append(c->serial);
    return out;
}

void Realtime::recheckPrivateTopic(const QString &name) {
    // The probe exists to build the route key the same way registered channels do: name "room1"
    // gives "realtime:room1", the separator and "private".
    RealtimeChannel probe;
    probe.topic = QStringLiteral("realtime:") + name;
    probe.isPrivate = true;
    for (quint64 serial : serialsOnRoute(probe.routeKey())) {
        if (RealtimeChannel *c = channel(serial)) {
            // The task is dropped on purpose: a QCoro coroutine starts at once and keeps running
            // without its Task object. The checks may therefore overlap, and this function can
            // return before they finish.
            auto check = c->connection->recheckRights(serial);
            Q_UNUSED(check);
        }
    }
}

QCoro::Task<TopicRights> Realtime::topicRights(QString name, QString role, QJsonObject claims) {
    if (role == QLatin1String("service_role"))
        co_return TopicRights::all();
    auto acquireTask = m_backend.pool().acquire();
    PgLease lease = co_await acquireTask;
    // The check inserts probe rows and switches role inside subtransactions that it undoes
    // itself; the surrounding transaction is rolled back all the same.
    const QList<PgParam> params{PgParam(name), PgParam(role),
                                PgParam(QJsonDocument(claims).toJson(QJsonDocument::Compact))};
    const QList<PgStatement> statements{
        {QByteArray("begin"), {}},
        {QByteArray("select kelmar_meta.realtime_topic_rights($1, $2, $3::jsonb)"), params},
        {QByteArray("rollback"), {}}};
    // One result per statement, in order: index 0 is begin, 1 the rights, 2 the rollback.
    auto execPipelineTask = lease.execPipeline(statements);
    QList<PgResult> results = co_await execPipelineTask;
    // Starts with nothing granted, and a failed or odd answer returns it unchanged, so a database
    // error denies the topic instead of opening it.
    TopicRights rights{false, false, false, false};
    if (results.size() < 2 || !results[1].ok() || results[1].rowCount() != 1) {
        qWarning("kelmar-backend: realtime cannot check topic rights: %s",
                 results.size() >= 2 && results[1].error ? qPrintable(results[1].error->message)
                                                         : "no answer");
        co_return rights;
    }
    // The answer is a JSON list of grants; unknown entries are ignored. For example
    // ["read:broadcast","write:broadcast"] allows joining and broadcasting but leaves both
    // presence rights false.
    const QJsonArray granted = QJsonDocument::fromJson(results[1].value(0, 0)).array();
    for (const QJsonValue &v : granted) {
        const QString g = v.toString();
        rights.readBroadcast |= g == QLatin1String("read:broadcast");
        rights.readPresence |= g == QLatin1String("read:presence");
        rights.writeBroadcast |= g == QLatin1String("write:broadcast");
        rights.writePresence |= g == QLatin1String("write:presence");
    }
    co_return rights;
}

void Realtime::broadcast(RealtimeChannel *from, const BroadcastMessage &message) {
    // By serial: a send may end up closing a socket, and with it channels of this list.
    const quint64 sender = from->serial;
    const bool self = from->broadcastSelf;
    // Encoded when the first 2.0.0 receiver turns up and then reused, which works because channels
    // on one route share their topic. An unset value means not encoded yet; an empty one means no
    // binary frame could be made, and JSON messages then go out as text.
    std::optional<QByteArray> binary; // the same kind 4 frame for every 2.0.0 socket
    for (quint64 serial : serialsOnRoute(from->routeKey())) {
        if (serial == sender && !self)
            continue;
        RealtimeChannel *c = channel(serial);
        if (!c || !c->rights.readBroadcast)
            continue;
        if (c->connection->version() == ProtocolVersion::V2) {
            if (!binary)
                binary = message.encodeBinary(c->topic);
            if (!binary->isEmpty())
                c->connection->sendBinary(*binary);
            else if (message.isJson)
                c->connection->send(PhoenixMessage::push(c->topic, "broadcast",
                                                         message.toPushPayload(), c->joinRef));
        } else if (message.isJson) {
            c->connection->send(
                PhoenixMessage::push(c->topic, "broadcast", message.toPushPayload(), c->joinRef));
        }
    }
}

void Realtime::track(RealtimeChannel *channel, const QJsonObject &meta) {
    const auto diff =
        m_presence.track(channel->routeKey(), channel->serial, channel->presenceKey, meta);
    sendPresenceDiff(channel->routeKey(), diff);
}

void Realtime::untrack(RealtimeChannel *channel) {
    const auto diff = m_presence.untrack(channel->routeKey(), channel->serial);
    if (!diff.isEmpty())
        sendPresenceDiff(channel->routeKey(), diff);
}

void Realtime::sendPresenceDiff(const QString &route, const PresenceRegistry::Diff &diff) {
    const QJsonObject payload = diff.toJson();
    // The channel whose presence changed gets the diff too if it is still registered and may read
    // presence.
    for (quint64 serial : serialsOnRoute(route)) {
        RealtimeChannel *c = channel(serial);
        if (c && c->rights.readPresence)
            c->connection->send(
                PhoenixMessage::push(c->topic, "presence_diff", payload, c->joinRef));
    }
}

} // namespace kelmar::backend
