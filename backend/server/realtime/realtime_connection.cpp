/*
 * Runs one client socket: parses its frames into Phoenix messages, queues them and works them off
 * one at a time, so that a join waiting for the database holds back what the client sent after it.
 * The connection owns its channels by topic, while Realtime indexes them and delivers between
 * sockets. Code that resumes after an await first checks that the connection still exists, and
 * token and rights checks then compare the channel's serial before touching it. Once m_closed is
 * set, the send functions do nothing, which lets teardown close channels without writing to the
 * socket.
 */
#include "realtime/realtime_connection.h"

#include "core/backend.h"
#include "realtime/realtime.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QUuid>

namespace kelmar::backend {

namespace {

// Incoming frames and messages larger than this close the socket (1009) on the frame's head,
// before its body is buffered; joins and broadcasts are small.
constexpr qint64 kMaxIncomingMessage = 1024 * 1024;
// Broadcast payloads above this are refused (the frame is answered, the socket stays).
constexpr qint64 kMaxBroadcastPayload = 256 * 1024;
// Broadcast and presence pushes allowed per socket in one second.
constexpr int kMaxPushesPerSecond = 100;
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
    // The separators keep different splits of the same letters apart. The text is hashed byte by
    // byte with wrapping 32-bit arithmetic, and the quint8 cast keeps non-ASCII bytes from being
    // sign-extended where char is signed.
    const QByteArray text = (event + '\x1f' + schema + '\x1f' + table + '\x1f' + filter).toUtf8();
    quint32 h = 2166136261u;
    for (const char c : text) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    // Keeps the low 27 bits and adds one, so ids run from 1 to 134217728: they are positive, fit
    // an int and differ from the 0 of a binding without an id.
    return int(h & 0x7ffffff) + 1;
}

// One text for several causes: realtime not enabled, unknown column, a filter without a single
// table, or a column the role may not filter on. The client cannot tell these apart.
QString joinFailure(const QString &schema, const QString &table, const QString &filter) {
    return QStringLiteral("Unable to subscribe to changes with given parameters. Please check "
                          "Realtime is enabled for the given connect parameters: [schema: %1, "
                          "table: %2, filters: [%3]]")
        .arg(schema, table, filter);
}

QString readRefused(const QString &name) {
    return QStringLiteral("Unauthorized: You do not have permissions to read from this Channel "
                          "topic: %1")
        .arg(name);
}

QString writeRefused(const QString &name) {
    return QStringLiteral("Unauthorized: You do not have permissions to write to this Channel "
                          "topic: %1")
        .arg(name);
}

} // namespace

RealtimeConnection::RealtimeConnection(Realtime &realtime, std::unique_ptr<QWebSocket> socket,
                                       QTcpSocket *connection, QByteArray apikey,
                                       ProtocolVersion version)
    : m_realtime(realtime)
    , m_apikey(std::move(apikey))
    , m_version(version) {
    socket->setMaxAllowedIncomingFrameSize(kMaxIncomingMessage);
    socket->setMaxAllowedIncomingMessageSize(kMaxIncomingMessage);
    // Emitted on the socket's thread, received here in order.
    connect(socket.get(), &QWebSocket::textMessageReceived, this, &RealtimeConnection::onText);
    connect(socket.get(), &QWebSocket::binaryMessageReceived, this, &RealtimeConnection::onBinary);
    connect(socket.get(), &QWebSocket::disconnected, this, &RealtimeConnection::onDisconnected);
    // From here the raw socket is owned through the handle, and releaseSocket() must give it back.
    // The handle's first field stays null until adopt() replaces the handle below.
    m_socket = SocketThreads::Handle{nullptr, socket.release()};
    // The server hands the socket over from inside the TCP socket's readyRead: it moves to its
    // thread once that has returned. What it sends until then goes out here, in order.
    QMetaObject::invokeMethod(
        this,
        [this, connection = QPointer<QTcpSocket>(connection)] {
            // The socket may have closed, or the TCP socket may have been deleted, between
            // queueing this call and running it; in either case there is nothing to move.
            if (!m_closed && connection)
                m_socket = m_realtime.sockets().adopt(m_socket, connection);
        },
        Qt::QueuedConnection);
    m_idle.setSingleShot(true);
    m_idle.setInterval(kIdleTimeoutMs);
    // Closing here starts the normal path: the socket's disconnected signal reaches
    // onDisconnected(), which does the cleanup.
    connect(&m_idle, &QTimer::timeout, this, [this] {
        if (!m_closed)
            m_realtime.sockets().close(m_socket, QWebSocketProtocol::CloseCodeGoingAway,
                                       QStringLiteral("timeout"));
    });
    m_idle.start();
}

RealtimeConnection::~RealtimeConnection() {
    // Set first, so that closing the channels below sends nothing to this socket. Unlike
    // onDisconnected(), the destructor does not emit closed().
    m_closed = true;
    while (!m_channels.empty())
        closeChannel(m_channels.begin()->first, false);
    releaseSocket();
}

// Runs from onDisconnected() and again from the destructor. The exchange empties the handle as it
// is passed on, so the second call stops at the check above and the socket is destroyed once.
void RealtimeConnection::releaseSocket() {
    if (!m_socket)
        return;
    m_socket.socket->disconnect(this);
    m_realtime.sockets().destroy(std::exchange(m_socket, {}));
}

void RealtimeConnection::sendText(const QByteArray &frame) {
    if (m_closed)
        return;
    m_realtime.sockets().sendText(m_socket, frame,
                                  m_version == ProtocolVersion::V2 && frame.startsWith('{'));
}

void RealtimeConnection::sendPushText(const QString &topic, const QString &event,
                                      const QByteArray &payload, const QString &joinRef) {
    if (m_closed)
        return;
    QByteArray frame;
    frame.reserve(payload.size() + topic.size() + joinRef.size() + 64);
    if (m_version == ProtocolVersion::V2)
        frame += '[' + jsonString(joinRef) + ",null," + jsonString(topic) + ',' +
                 jsonString(event) + ',' + payload + ']';
    else
        frame += "{\"topic\":" + jsonString(topic) + ",\"event\":" + jsonString(event) +
                 ",\"payload\":" + payload + ",\"ref\":null,\"join_ref\":" + jsonString(joinRef) +
                 '}';
    m_realtime.sockets().sendText(m_socket, frame);
}

void RealtimeConnection::sendBinary(const QByteArray &frame) {
    if (m_closed)
        return;
    m_realtime.sockets().sendBinary(m_socket, frame);
}

void RealtimeConnection::send(const PhoenixMessage &message) {
    if (m_closed)
        return;
    m_realtime.sockets().sendText(m_socket, message.encode(m_version));
}

void RealtimeConnection::onDisconnected() {
    if (m_closed)
        return;
    m_closed = true;
    // A drain() suspended in an await finds the queue empty when it resumes and ends, instead of
    // handling messages for a socket that is gone.
    m_queue.clear();
    while (!m_channels.empty())
        closeChannel(m_channels.begin()->first, false);
    // The socket goes now: this object may outlive the server by a turn of the event loop.
    releaseSocket();
    // Emitted last, because the receiver schedules this object for deletion.
    Q_EMIT closed();
}

void RealtimeConnection::onText(const QString &text) {
    // Restarted before parsing, so even an unreadable frame counts as a sign of life.
    m_idle.start();
    auto message = PhoenixMessage::parse(text.toUtf8(), m_version);
    if (!message)
        return; // not a Phoenix message: no topic or ref to answer to
    enqueue(std::move(*message));
}

void RealtimeConnection::onBinary(const QByteArray &frame) {
    m_idle.start();
    // Binary frames exist in 2.0.0 only; a 1.0.0 client sending one is treated as the
    // protocol treats an unknown kind.
    if (m_version != ProtocolVersion::V2)
        return;
    auto push = parseBinaryPush(frame);
    if (!push)
        return; // unknown kind or unreadable address: nothing to answer to
    enqueue(std::move(push->message), std::move(push->broadcast));
}

// Starts a drain only when none is running. Messages that arrive while one is suspended just join
// the queue, so a broadcast sent right after its phx_join is handled once the join has finished,
// not refused as an unmatched topic.
void RealtimeConnection::enqueue(PhoenixMessage message, std::optional<BroadcastMessage> binary) {
    m_queue.append({std::move(message), std::move(binary)});
    if (!m_draining)
        drain();
}

QCoro::Task<void> RealtimeConnection::drain() {
    // Becomes null when the connection is deleted during an await. The coroutine then has to
    // return without touching a member, m_draining included.
    QPointer<RealtimeConnection> self(this);
    m_draining = true;
    while (!m_queue.isEmpty()) {
        // Taken out by value, because the queue can grow or be cleared while this message is being
        // handled.
        Queued q = m_queue.takeFirst();
        PhoenixMessage &m = q.message;
        // A message carrying an error is refused before its event is looked at.
        if (!m.error.isEmpty()) {
            refusePush(m, m.error);
        } else if (q.binary) {
            const auto it = m_channels.find(m.topic);
            if (it == m_channels.end())
                refusePush(m, QStringLiteral("unmatched topic"));
            else
                handleBroadcast(m, it->second.get(), std::move(q.binary));
        } else if (m.event == QLatin1String("phx_join") && m.topic != QLatin1String("phoenix")) {
            auto joinTask = join(std::move(m));
            co_await joinTask;
            if (!self)
                co_return;
        } else if (m.event == QLatin1String("access_token") && m_channels.count(m.topic)) {
            // A token for a topic that is not joined here does not get this far; it falls through
            // to handle(), which answers "unmatched topic".
            auto handleAccessTokenTask = handleAccessToken(std::move(m));
            co_await handleAccessTokenTask;
            if (!self)
                co_return;
        } else {
            handle(m);
        }
    }
    m_draining = false;
}

void RealtimeConnection::refusePush(const PhoenixMessage &m, const QString &reason) {
    const auto it = m_channels.find(m.topic);
    // Uses the join ref of the open channel, and the message's own where the topic is not joined.
    const QJsonValue joinRef = it != m_channels.end() ? QJsonValue(it->second->joinRef) : m.joinRef;
    send(PhoenixMessage::reply(m, "error", {{"reason", reason}}, joinRef));
}

// Counts in windows of one second, shared by the broadcasts and presence pushes of all channels on
// the socket. Calls 1 to 100 in a window pass and call 101 fails; failed calls count as well. The
// first call 1000 ms or more after the window began opens a new one.
bool RealtimeConnection::withinRate() {
    if (!m_rateWindow.isValid() || m_rateWindow.elapsed() >= 1000) {
        m_rateWindow.start();
        m_rateCount = 0;
    }
    return ++m_rateCount <= kMaxPushesPerSecond;
}

void RealtimeConnection::handle(const PhoenixMessage &m) {
    if (m.topic == QLatin1String("phoenix")) {
        if (m.event == QLatin1String("heartbeat"))
            send(PhoenixMessage::reply(m, "ok", {}, QJsonValue::Null));
        return;
    }
    const auto it = m_channels.find(m.topic);
    if (it == m_channels.end()) {
        // Leaving a topic that is not joined gets no reply; other events on it get an error.
        if (m.event != QLatin1String("phx_leave"))
            send(PhoenixMessage::reply(m, "error", {{"reason", "unmatched topic"}}, m.joinRef));
        return;
    }
    RealtimeChannel *channel = it->second.get();
    if (m.event == QLatin1String("phx_leave"))
        leave(m, channel);
    else if (m.event == QLatin1String("broadcast"))
        handleBroadcast(m, channel, std::nullopt);
    else if (m.event == QLatin1String("presence"))
        handlePresence(m, channel);
}

// Checks everything first and registers the channel only at the end, so a failure on the way
// leaves nothing in the indexes to undo. An earlier join of the same topic is closed before the
// checks, however, so a failed rejoin leaves the topic unjoined. The message is taken by value
// because it must last across the awaits.
QCoro::Task<void> RealtimeConnection::join(PhoenixMessage m) {
    QPointer<RealtimeConnection> self(this);
    const QJsonObject payload = m.payload.toObject();
    const QJsonObject config = payload.value("config").toObject();
    // Falls back to the message's ref when it carries no join ref as a string; pushes to this
    // channel later repeat the value.
    const QString joinRef = m.joinRef.isString() ? m.joinRef.toString()
                            : m.ref.isString()   ? m.ref.toString()
                                                 : QString();
    auto fail = [this, &m](const QString &reason) {
        send(PhoenixMessage::reply(m, "error", {{"reason", reason}}, m.joinRef));
    };

    // The prefix alone is 9 characters, so "realtime:" is refused while "realtime:a", with 10,
    // passes.
    if (!m.topic.startsWith(QLatin1String("realtime:")) || m.topic.size() <= 9) {
        fail(QStringLiteral("unmatched topic"));
        co_return;
    }
    // A second join of a topic on the same socket replaces the first.
    if (m_channels.count(m.topic))
        closeChannel(m.topic, true);

    // Tested after the replaced channel is gone: with 200 channels open, rejoining one of them
    // brings the count to 199 and passes, while a new topic is refused.
    if (m_channels.size() >= kMaxChannelsPerSocket) {
        fail(QStringLiteral("too many channels on this socket"));
        co_return;
    }

    // Without a token of its own the channel runs under the API key of the socket, which has to
    // pass the same verification.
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
    // A rejoin of the same topic gets a new serial, which is how code resuming from an await tells
    // the old channel from its successor.
    channel->serial = m_realtime.nextSerial();
    channel->connection = this;
    channel->topic = m.topic;
    channel->joinRef = joinRef;
    const QJsonObject broadcast = config.value("broadcast").toObject();
    channel->broadcastSelf = broadcast.value("self").toBool(false);
    channel->broadcastAck = broadcast.value("ack").toBool(false);
    channel->presenceEnabled = config.contains("presence");
    channel->isPrivate = config.value("private").toBool(false);
    channel->presenceKey = config.value("presence").toObject().value("key").toString();
    // On a private channel the key is who the token says the caller is, never what it claims.
    if (channel->isPrivate && !claims->value("sub").toString().isEmpty())
        channel->presenceKey = claims->value("sub").toString();
    // With neither a sub nor a key from the client, a random key keeps two such channels from
    // appearing as one presence.
    if (channel->presenceKey.isEmpty())
        channel->presenceKey = QUuid::createUuid().toString(QUuid::WithoutBraces);

    const QJsonValue changes = config.value("postgres_changes");
    // Missing and null both mean no bindings; any other value that is not a list is an error.
    if (!changes.isUndefined() && !changes.isNull() && !changes.isArray()) {
        fail(QStringLiteral("postgres_changes must be a list"));
        co_return;
    }
    for (const QJsonValue &v : changes.toArray()) {
        const QJsonObject o = v.toObject();
        PostgresBinding b;
        // The normalised values are used for matching and the texts for the reply. Event "insert"
        // is matched as INSERT but echoed as "insert"; an empty table is matched as "*" but echoed
        // as empty.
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
            // A filter names a column, and a binding on a whole schema has no single table to look
            // it up in.
            if (!b.filterText.isEmpty()) {
                fail(joinFailure(b.schema, b.table, b.filterText));
                co_return;
            }
        } else {
            // Asks the cache first, and goes past it below only when the filter names a column the
            // cached entry lacks. If that second lookup finds no table, the check after this block
            // refuses the join.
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
            // The role also has to be allowed to filter on the column. A refusal uses the same
            // text as an unknown column.
            if (b.filter) {
                const QString role = claims->value("role").toString();
                const QString column = b.filter->column();
                auto mayFilterOnTask =
                    mayFilterOn(m_realtime.backend().pool(), role, b.schema, b.table, column);
                const bool readable = co_await mayFilterOnTask;
                if (!self)
                    co_return;
                if (!readable) {
                    fail(joinFailure(b.schema, b.table, b.filterText));
                    co_return;
                }
            }
        }
        // Computed from the normalised values, so "insert" and "INSERT" on the same table get the
        // same id.
        b.id = bindingId(b.event, b.schema, b.table, b.filterText);
        channel->bindings.append(b);
    }
    if (channel->isPrivate) {
        auto topicRightsTask =
            m_realtime.topicRights(channel->name(), claims->value("role").toString(), *claims);
        const TopicRights rights = co_await topicRightsTask;
        if (!self)
            co_return;
        // One read right is enough to join; a role that may only write is refused. Public channels
        // skip this block and keep the default of all rights.
        if (!rights.canJoin()) {
            fail(readRefused(channel->name()));
            co_return;
        }
        channel->rights = rights;
    }
    // The topic may have been joined again while the database was asked.
    if (m_channels.count(m.topic))
        closeChannel(m.topic, true);

    RealtimeChannel *ch = channel.get();
    // Has to follow the setting of topic and serial, which the expiry timer copies, and to precede
    // registerChannel(), which hands the channel to the fan-out and so needs role, claims and
    // identity in place.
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
    // No await lies between registration and this snapshot, so a presence change is either already
    // in it or reaches the channel later as a presence_diff.
    if (ch->presenceEnabled && ch->rights.readPresence)
        send(
            PhoenixMessage::push(m.topic, "presence_state", m_realtime.presenceState(ch), joinRef));
}

void RealtimeConnection::applyClaims(RealtimeChannel *channel, const QJsonObject &claims) {
    channel->claims = claims;
    channel->role = claims.value("role").toString();
    // QJsonObject keeps its keys sorted, so equal claims give the same bytes and the same hash
    // whatever their order in the token.
    channel->identity = QJsonDocument(QJsonObject{{"role", channel->role}, {"claims", claims}})
                            .toJson(QJsonDocument::Compact);
    channel->identityHash = qHash(channel->identity);
    // Stops the timer of the previous token even when the new one has no exp or expires too far
    // ahead to get a timer.
    channel->expiry.reset();
    const QJsonValue exp = claims.value("exp");
    if (!exp.isDouble())
        return;
    // Converts the exp seconds to milliseconds from now: a token ending a minute from now gives
    // about 60000. A result above the limit of 24 days, 2073600000 ms, gets no timer; the limit
    // lies below the int maximum of 2147483647.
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
    // A token whose time has just passed gives a negative value, which is raised to 0 so that the
    // timer fires on the next turn of the event loop.
    channel->expiry->start(int(std::max<qint64>(ms, 0)));
}

void RealtimeConnection::leave(const PhoenixMessage &m, RealtimeChannel *channel) {
    // Sent first because closeChannel() destroys the channel that holds the join ref; the client
    // sees its ok and then phx_close.
    send(PhoenixMessage::reply(m, "ok", {}, channel->joinRef));
    closeChannel(channel->topic, true);
}

void RealtimeConnection::handleBroadcast(const PhoenixMessage &m, RealtimeChannel *channel,
                                         std::optional<BroadcastMessage> binary) {
    BroadcastMessage message;
    if (binary) {
        message = std::move(*binary);
    } else {
        if (!m.payload.isObject()) {
            refusePush(m, QStringLiteral("broadcast payload must be an object"));
            return;
        }
        // Works on a copy from which the known keys are removed; what remains travels on as
        // extras. From {"type":"broadcast","event":"move","payload":{"x":1},"n":5} come event
        // "move", payload {"x":1} and extras {"n":5}. A meta that is not an object stays among the
        // extras.
        QJsonObject p = m.payload.toObject();
        message.event = p.value("event").toString();
        message.json = p.value("payload");
        if (p.value("meta").isObject())
            message.meta = p.take("meta").toObject();
        p.remove("type");
        p.remove("event");
        p.remove("payload");
        message.extras = p;
        // Without a payload the bytes stay empty and pass the size check as 0.
        if (!message.json.isUndefined())
            message.bytes = compactJson(message.json);
    }
    // Comes before the size and rights checks, so pushes refused by those still use up the
    // allowance.
    if (!withinRate()) {
        refusePush(m, QStringLiteral("too many messages per second"));
        return;
    }
    // Measured on the compact JSON or the raw bytes: 262144 bytes pass and one more is refused.
    if (message.bytes.size() > kMaxBroadcastPayload) {
        refusePush(m, QStringLiteral("payload exceeds the maximum size of %1 bytes")
                          .arg(kMaxBroadcastPayload));
        return;
    }
    if (!channel->rights.writeBroadcast) {
        refusePush(m, writeRefused(channel->name()));
        return;
    }
    m_realtime.broadcast(channel, message);
    // The ack setting governs the success reply alone; refusals are answered either way.
    if (channel->broadcastAck)
        send(PhoenixMessage::reply(m, "ok", {}, channel->joinRef));
}

void RealtimeConnection::handlePresence(const PhoenixMessage &m, RealtimeChannel *channel) {
    const QJsonObject payload = m.payload.toObject();
    const QString event = payload.value("event").toString();
    if (!withinRate()) {
        refusePush(m, QStringLiteral("too many messages per second"));
        return;
    }
    if (event == QLatin1String("track")) {
        // Tracking needs the write right; untrack does not ask for it, since it removes what this
        // same channel tracked.
        if (!channel->rights.writePresence) {
            refusePush(m, writeRefused(channel->name()));
            return;
        }
        const QJsonObject meta = payload.value("payload").toObject();
        // The size is taken from the compact form, so whitespace in the client's JSON does not
        // count.
        if (compactJson(meta).size() > kMaxBroadcastPayload) {
            refusePush(m, QStringLiteral("payload exceeds the maximum size of %1 bytes")
                              .arg(kMaxBroadcastPayload));
            return;
        }
        m_realtime.track(channel, meta);
    } else if (event == QLatin1String("untrack")) {
        m_realtime.untrack(channel);
    } else {
        refusePush(m, QStringLiteral("unknown presence event"));
        return;
    }
    send(PhoenixMessage::reply(m, "ok", {}, channel->joinRef));
}

QCoro::Task<void> RealtimeConnection::handleAccessToken(PhoenixMessage m) {
    QPointer<RealtimeConnection> self(this);
    const QByteArray token = m.payload.toObject().value("access_token").toString().toUtf8();
    // An empty token is ignored and the channel goes on with the one it has. One that fails
    // verification closes the channel.
    if (token.isEmpty())
        co_return;
    const auto it = m_channels.find(m.topic);
    if (it == m_channels.end())
        co_return;
    // Kept because the iterator cannot be relied on after the await, when the map may have
    // changed.
    const quint64 serial = it->second->serial;
    QString error;
    const auto claims = m_realtime.verifyToken(token, &error);
    if (!claims) {
        closeWithSystemError(
            it->second.get(),
            QStringLiteral("Received an invalid access token from client: %1").arg(error));
        co_return;
    }
    // Stays unset for a public channel, whose rights and presence key are then left as they are.
    std::optional<TopicRights> rights;
    if (it->second->isPrivate) {
        auto topicRightsTask =
            m_realtime.topicRights(it->second->name(), claims->value("role").toString(), *claims);
        rights = co_await topicRightsTask;
        if (!self)
            co_return;
    }
    // The channel may have left or been joined again while the database was asked.
    const auto now = m_channels.find(m.topic);
    // A channel that has been replaced has the same topic but another serial, and the rights just
    // fetched were not asked for it.
    if (now == m_channels.end() || now->second->serial != serial)
        co_return;
    RealtimeChannel *channel = now->second.get();
    if (rights) {
        if (!rights->canJoin()) {
            closeWithSystemError(channel, readRefused(channel->name()));
            co_return;
        }
        channel->rights = *rights;
        // Presence tracked under the previous user's id is not the new user's.
        const QString sub = claims->value("sub").toString();
        if (!sub.isEmpty() && sub != channel->presenceKey) {
            // Before the key changes, so the old user's presence is announced as gone; the client
            // has to track again to appear under the new key.
            m_realtime.untrack(channel);
            channel->presenceKey = sub;
        }
    }
    // Reached only when the checks have passed, so role, claims, identity and expiry change
    // together.
    applyClaims(channel, *claims);
}

QCoro::Task<void> RealtimeConnection::recheckRights(quint64 serial) {
    QPointer<RealtimeConnection> self(this);
    const RealtimeChannel *before = m_realtime.channel(serial);
    if (!before || before->connection != this || !before->isPrivate)
        co_return;
    // Everything needed later is copied now, because the channel may be destroyed during the
    // await.
    const QString topic = before->topic;
    const QString name = before->name(), role = before->role;
    const QJsonObject claims = before->claims;
    const TopicRights rights = co_await m_realtime.topicRights(name, role, claims);
    if (!self)
        co_return;
    // The channel may have left, or been joined again, while the database was asked.
    const auto now = m_channels.find(topic);
    if (now == m_channels.end() || now->second->serial != serial)
        co_return;
    // Losing both read rights closes the channel. A smaller change just replaces the rights, which
    // later broadcasts and presence messages consult.
    if (!rights.canJoin()) {
        closeWithSystemError(now->second.get(), readRefused(name));
        co_return;
    }
    now->second->rights = rights;
}

void RealtimeConnection::closeWithSystemError(RealtimeChannel *channel, const QString &message) {
    // The explanation has to go out before closeChannel(), which sends phx_close and destroys the
    // channel these fields are read from.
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
    // Held in a local until the function returns: a caller may pass the channel's own topic
    // string, and the channel is still needed to unregister it and for its join ref. It leaves the
    // map first, so a nested call for the same topic finds nothing.
    std::unique_ptr<RealtimeChannel> channel = std::move(it->second);
    m_channels.erase(it);
    m_realtime.unregisterChannel(channel.get());
    if (notifyClient) {
        PhoenixMessage close = PhoenixMessage::push(topic, "phx_close", {}, channel->joinRef);
        // A plain push has no ref; carrying the join ref here lets the client match the close to
        // the join it ends, even if the topic has been joined again.
        close.ref = channel->joinRef;
        send(close);
    }
}

} // namespace kelmar::backend
