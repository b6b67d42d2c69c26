#include "realtime/realtime_connection.h"

#include "core/backend.h"
#include "realtime/realtime.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUuid>

namespace kelmar::backend {

namespace {

// Incoming frames larger than this close the socket; joins and broadcasts are small.
constexpr qint64 kMaxIncomingMessage = 1024 * 1024;
// A socket that sends nothing (not even a heartbeat) for this long is closed, as Phoenix does;
// clients send a heartbeat every 25 to 30 seconds.
constexpr int kIdleTimeoutMs = 60000;
// Joined topics per socket; the app joins a few dozen at most.
constexpr std::size_t kMaxChannelsPerSocket = 200;
// QTimer intervals are int milliseconds; tokens that live longer need no timer.
constexpr qint64 kMaxExpiryTimerMs = 24LL * 24 * 3600 * 1000;

// A stable id for a binding: the same parameters give the same id, as with the service.
int bindingId(const QString &event, const QString &schema, const QString &table,
              const QString &filter) {
    const QByteArray text = (event + '\x1f' + schema + '\x1f' + table + '\x1f' + filter).toUtf8();
    quint32 h = 2166136261u;
    for (const char c : text) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    return int(h & 0x7ffffff) + 1;
}

QString joinFailure(const QString &schema, const QString &table, const QString &filter) {
    return QStringLiteral("Unable to subscribe to changes with given parameters. Please check "
                          "Realtime is enabled for the given connect parameters: [schema: %1, "
                          "table: %2, filters: [%3]]")
        .arg(schema, table, filter);
}

} // namespace

RealtimeConnection::RealtimeConnection(Realtime &realtime, std::unique_ptr<QWebSocket> socket,
                                       QByteArray apikey)
    : m_realtime(realtime)
    , m_socket(std::move(socket))
    , m_apikey(std::move(apikey)) {
    m_socket->setMaxAllowedIncomingMessageSize(kMaxIncomingMessage);
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &RealtimeConnection::onText);
    connect(m_socket.get(), &QWebSocket::disconnected, this, &RealtimeConnection::onDisconnected);
    m_idle.setSingleShot(true);
    m_idle.setInterval(kIdleTimeoutMs);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        if (m_socket)
            m_socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("timeout"));
    });
    m_idle.start();
}

RealtimeConnection::~RealtimeConnection() {
    m_closed = true;
    while (!m_channels.empty())
        closeChannel(m_channels.begin()->first, false);
    if (m_socket)
        m_socket->disconnect(this);
}

void RealtimeConnection::sendText(const QByteArray &frame) {
    if (m_closed || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->sendTextMessage(QString::fromUtf8(frame));
    m_socket->flush();
}

void RealtimeConnection::send(const PhoenixMessage &message) {
    sendText(message.encode());
}

void RealtimeConnection::onDisconnected() {
    if (m_closed)
        return;
    m_closed = true;
    m_queue.clear();
    while (!m_channels.empty())
        closeChannel(m_channels.begin()->first, false);
    Q_EMIT closed();
}

void RealtimeConnection::onText(const QString &text) {
    m_idle.start();
    auto message = PhoenixMessage::parse(text.toUtf8());
    if (!message)
        return; // not a Phoenix message: nothing to answer to
    m_queue.append(std::move(*message));
    if (!m_draining)
        drain();
}

QCoro::Task<void> RealtimeConnection::drain() {
    QPointer<RealtimeConnection> self(this);
    m_draining = true;
    while (!m_queue.isEmpty()) {
        PhoenixMessage m = m_queue.takeFirst();
        if (m.event == QLatin1String("phx_join") && m.topic != QLatin1String("phoenix")) {
            co_await join(std::move(m));
            if (!self)
                co_return;
        } else {
            handle(m);
        }
    }
    m_draining = false;
}

void RealtimeConnection::handle(const PhoenixMessage &m) {
    if (m.topic == QLatin1String("phoenix")) {
        if (m.event == QLatin1String("heartbeat"))
            send(PhoenixMessage::reply(m, "ok", {}, QJsonValue::Null));
        return;
    }
    const auto it = m_channels.find(m.topic);
    if (it == m_channels.end()) {
        if (m.event != QLatin1String("phx_leave"))
            send(PhoenixMessage::reply(m, "error", {{"reason", "unmatched topic"}}, m.joinRef));
        return;
    }
    RealtimeChannel *channel = it->second.get();
    if (m.event == QLatin1String("phx_leave"))
        leave(m, channel);
    else if (m.event == QLatin1String("broadcast"))
        handleBroadcast(m, channel);
    else if (m.event == QLatin1String("presence"))
        handlePresence(m, channel);
    else if (m.event == QLatin1String("access_token"))
        handleAccessToken(m, channel);
}

QCoro::Task<void> RealtimeConnection::join(PhoenixMessage m) {
    QPointer<RealtimeConnection> self(this);
    const QJsonObject payload = m.payload.toObject();
    const QJsonObject config = payload.value("config").toObject();
    const QString joinRef = m.joinRef.isString() ? m.joinRef.toString()
                            : m.ref.isString()   ? m.ref.toString()
                                                 : QString();
    auto fail = [this, &m](const QString &reason) {
        send(PhoenixMessage::reply(m, "error", {{"reason", reason}}, m.joinRef));
    };

    if (!m.topic.startsWith(QLatin1String("realtime:")) || m.topic.size() <= 9) {
        fail(QStringLiteral("unmatched topic"));
        co_return;
    }
    // A second join of a topic on the same socket replaces the first.
    if (m_channels.count(m.topic))
        closeChannel(m.topic, true);

    if (m_channels.size() >= kMaxChannelsPerSocket) {
        fail(QStringLiteral("too many channels on this socket"));
        co_return;
    }

    QByteArray token = payload.value("access_token").toString().toUtf8();
    if (token.isEmpty())
        token = m_apikey;
    QString error;
    const auto claims = m_realtime.verifyToken(token, &error);
    if (!claims) {
        fail(error);
        co_return;
    }

    auto channel = std::make_unique<RealtimeChannel>();
    channel->serial = m_realtime.nextSerial();
    channel->connection = this;
    channel->topic = m.topic;
    channel->joinRef = joinRef;
    const QJsonObject broadcast = config.value("broadcast").toObject();
    channel->broadcastSelf = broadcast.value("self").toBool(false);
    channel->broadcastAck = broadcast.value("ack").toBool(false);
    channel->presenceEnabled = config.contains("presence");
    channel->presenceKey = config.value("presence").toObject().value("key").toString();
    if (channel->presenceKey.isEmpty())
        channel->presenceKey = QUuid::createUuid().toString(QUuid::WithoutBraces);

    const QJsonValue changes = config.value("postgres_changes");
    if (!changes.isUndefined() && !changes.isNull() && !changes.isArray()) {
        fail(QStringLiteral("postgres_changes must be a list"));
        co_return;
    }
    for (const QJsonValue &v : changes.toArray()) {
        const QJsonObject o = v.toObject();
        PostgresBinding b;
        b.eventText = o.value("event").toString(QStringLiteral("*"));
        b.event = b.eventText.toUpper();
        b.schema = o.value("schema").toString(QStringLiteral("public"));
        b.table = o.value("table").toString(QStringLiteral("*"));
        b.tableText = o.contains("table") ? o.value("table").toString() : b.table;
        b.filterText = o.value("filter").toString();
        if (b.table.isEmpty())
            b.table = QStringLiteral("*");
        if (b.event != "*" && b.event != "INSERT" && b.event != "UPDATE" && b.event != "DELETE") {
            fail(QStringLiteral("invalid postgres_changes event: %1").arg(b.event));
            co_return;
        }
        if (b.table == "*") {
            if (!b.filterText.isEmpty()) {
                fail(joinFailure(b.schema, b.table, b.filterText));
                co_return;
            }
        } else {
            auto columns = co_await m_realtime.tableColumns(b.schema, b.table, false);
            if (!self)
                co_return;
            if (columns && !b.filterText.isEmpty()) {
                QString filterError;
                b.filter = ChangeFilter::parse(b.filterText, &filterError);
                if (!b.filter) {
                    fail(filterError);
                    co_return;
                }
                if (!columns->contains(b.filter->column())) {
                    // The table may have gained the column since it was looked up.
                    columns = co_await m_realtime.tableColumns(b.schema, b.table, true);
                    if (!self)
                        co_return;
                    if (columns && !columns->contains(b.filter->column())) {
                        fail(joinFailure(b.schema, b.table, b.filterText));
                        co_return;
                    }
                }
            }
            if (!columns) {
                fail(joinFailure(b.schema, b.table, b.filterText));
                co_return;
            }
            b.columnTypes = *columns;
            if (b.filter) {
                const QString role = claims->value("role").toString();
                const QString column = b.filter->column();
                const bool readable = co_await mayFilterOn(m_realtime.backend().pool(), role,
                                                           b.schema, b.table, column);
                if (!self)
                    co_return;
                if (!readable) {
                    fail(joinFailure(b.schema, b.table, b.filterText));
                    co_return;
                }
            }
        }
        b.id = bindingId(b.event, b.schema, b.table, b.filterText);
        channel->bindings.append(b);
    }
    // The topic may have been joined again while the table was looked up.
    if (m_channels.count(m.topic))
        closeChannel(m.topic, true);

    RealtimeChannel *ch = channel.get();
    applyClaims(ch, *claims);
    m_channels[m.topic] = std::move(channel);
    m_realtime.registerChannel(ch);

    QJsonArray bindings;
    for (const PostgresBinding &b : ch->bindings)
        bindings.append(b.toJson());
    send(PhoenixMessage::reply(m, "ok", {{"postgres_changes", bindings}}, joinRef));
    if (!ch->bindings.isEmpty()) {
        send(PhoenixMessage::push(m.topic, "system",
                                  {{"status", "ok"},
                                   {"message", "Subscribed to PostgreSQL"},
                                   {"extension", "postgres_changes"},
                                   {"channel", ch->name()}},
                                  joinRef));
    }
    if (ch->presenceEnabled)
        send(PhoenixMessage::push(m.topic, "presence_state", m_realtime.presenceState(m.topic),
                                  joinRef));
}

void RealtimeConnection::applyClaims(RealtimeChannel *channel, const QJsonObject &claims) {
    channel->claims = claims;
    channel->role = claims.value("role").toString();
    channel->claimsKey =
        channel->role.toUtf8() + '\n' + QJsonDocument(claims).toJson(QJsonDocument::Compact);
    channel->expiry.reset();
    const QJsonValue exp = claims.value("exp");
    if (!exp.isDouble())
        return;
    const qint64 ms = qint64(exp.toDouble()) * 1000 - QDateTime::currentMSecsSinceEpoch();
    if (ms > kMaxExpiryTimerMs)
        return;
    channel->expiry = std::make_unique<QTimer>();
    channel->expiry->setSingleShot(true);
    const QString topic = channel->topic;
    const quint64 serial = channel->serial;
    const qint64 expValue = qint64(exp.toDouble());
    connect(channel->expiry.get(), &QTimer::timeout, this, [this, topic, serial, expValue] {
        const auto it = m_channels.find(topic);
        // Clients look for this text to refresh their session and join again.
        if (it != m_channels.end() && it->second->serial == serial)
            closeWithSystemError(it->second.get(),
                                 QStringLiteral("Access token has expired: [message: \"Invalid "
                                                "token\", claim: \"exp\", claim_val: %1]")
                                     .arg(expValue));
    });
    channel->expiry->start(int(std::max<qint64>(ms, 0)));
}

void RealtimeConnection::leave(const PhoenixMessage &m, RealtimeChannel *channel) {
    send(PhoenixMessage::reply(m, "ok", {}, channel->joinRef));
    closeChannel(channel->topic, true);
}

void RealtimeConnection::handleBroadcast(const PhoenixMessage &m, RealtimeChannel *channel) {
    QJsonObject payload = m.payload.toObject();
    if (!payload.contains("type"))
        payload.insert("type", "broadcast");
    m_realtime.broadcast(channel, payload);
    if (channel->broadcastAck)
        send(PhoenixMessage::reply(m, "ok", {}, channel->joinRef));
}

void RealtimeConnection::handlePresence(const PhoenixMessage &m, RealtimeChannel *channel) {
    const QJsonObject payload = m.payload.toObject();
    const QString event = payload.value("event").toString();
    if (event == QLatin1String("track")) {
        m_realtime.track(channel, payload.value("payload").toObject());
    } else if (event == QLatin1String("untrack")) {
        m_realtime.untrack(channel);
    } else {
        send(PhoenixMessage::reply(m, "error", {{"reason", "unknown presence event"}},
                                   channel->joinRef));
        return;
    }
    send(PhoenixMessage::reply(m, "ok", {}, channel->joinRef));
}

void RealtimeConnection::handleAccessToken(const PhoenixMessage &m, RealtimeChannel *channel) {
    const QByteArray token = m.payload.toObject().value("access_token").toString().toUtf8();
    if (token.isEmpty())
        return;
    QString error;
    const auto claims = m_realtime.verifyToken(token, &error);
    if (!claims) {
        closeWithSystemError(
            channel, QStringLiteral("Received an invalid access token from client: %1").arg(error));
        return;
    }
    applyClaims(channel, *claims);
}

void RealtimeConnection::closeWithSystemError(RealtimeChannel *channel, const QString &message) {
    send(PhoenixMessage::push(channel->topic, "system",
                              {{"status", "error"},
                               {"message", message},
                               {"extension", "system"},
                               {"channel", channel->name()}},
                              channel->joinRef));
    closeChannel(channel->topic, true);
}

void RealtimeConnection::closeChannel(const QString &topic, bool notifyClient) {
    const auto it = m_channels.find(topic);
    if (it == m_channels.end())
        return;
    std::unique_ptr<RealtimeChannel> channel = std::move(it->second);
    m_channels.erase(it);
    m_realtime.unregisterChannel(channel.get());
    if (notifyClient) {
        PhoenixMessage close = PhoenixMessage::push(topic, "phx_close", {}, channel->joinRef);
        close.ref = channel->joinRef;
        send(close);
    }
}

} // namespace kelmar::backend
