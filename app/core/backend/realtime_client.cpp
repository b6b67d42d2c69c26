/*
 * Runs one WebSocket shared by all channel names and speaks the Phoenix message protocol over it.
 * Handles with the same name share one Topic, which holds the join state, the bindings sent, the
 * presence and two timers. Subscribing leads to a join message, whose reply marks the topic
 * joined; later frames are decoded, sorted by event and handed to the subscribed handles of that
 * name. When the socket is lost, topics are marked errored and a timer reopens it, after which the
 * topics are joined again with their current bindings and token.
 */
#include "core/backend/realtime_client.h"

#include <QDebug>
#include <QLocale>
#include <QUrlQuery>
#include <QWebSocket>

#include <QTimer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace kelmar::core {

namespace {

// Found only on the wire: m_topics and the handles store names without it, so it is added to each
// outgoing channel frame and stripped from incoming ones.
const QString kPrefix = QStringLiteral("realtime:");

// Accepts both forms: "realtime:chat_1" and "chat_1" give "chat_1".
QString nameOfTopic(const QString &topic) {
    return topic.startsWith(kPrefix) ? topic.mid(kPrefix.size()) : topic;
}

// This form goes into the join message and is also what sameBinding compares, so a new field of a
// binding has to be added in both places.
QJsonObject bindingConfig(const RealtimeChannel::ChangeBinding &b) {
    QJsonObject o{{QStringLiteral("event"), postgresChangeEventName(b.event)},
                  {QStringLiteral("schema"), b.schema},
                  {QStringLiteral("table"), b.table}};
    if (!b.filter.isEmpty())
        o.insert(QStringLiteral("filter"), b.filter);
    return o;
}

// A missing field reads as an empty string, so a config without a filter equals one whose filter
// is empty. Other fields, such as the id the server adds, are ignored, and the case of the event
// name does not matter.
bool sameBinding(const QJsonObject &a, const QJsonObject &b) {
    auto field = [](const QJsonObject &o, const char *key) {
        return o.value(QLatin1String(key)).toString();
    };
    return field(a, "event").toUpper() == field(b, "event").toUpper() &&
           field(a, "schema") == field(b, "schema") && field(a, "table") == field(b, "table") &&
           field(a, "filter") == field(b, "filter");
}

// Without server-side binding ids, a change is matched on its kind, schema and table, and on a
// simple `column=eq.value` filter when the binding has one.
bool matchesLocally(const RealtimeChannel::ChangeBinding &b, const PostgresChangePayload &p) {
    if (b.event != PostgresChangeEvent::All && b.event != p.eventType)
        return false;
    if (!b.schema.isEmpty() && b.schema != QLatin1String("*") && b.schema != p.schema)
        return false;
    if (!b.table.isEmpty() && b.table != QLatin1String("*") && b.table != p.table)
        return false;
    if (b.filter.isEmpty())
        return true;
    // For "association_id=eq.7" the marker is at 14, so the column is the first 14 characters and
    // the value starts at 18: "7".
    const int eq = b.filter.indexOf(QStringLiteral("=eq."));
    // Other operators are not evaluated here; the change is let through, so a handler may receive
    // rows outside its filter on this path.
    if (eq < 0)
        return true;
    const QString column = b.filter.left(eq);
    const QString value = b.filter.mid(eq + 4);
    // A delete has no new row, so its filter is tested against the old one.
    const QJsonObject row = p.eventType == PostgresChangeEvent::Delete ? p.oldRecord : p.newRecord;
    if (!row.contains(column))
        return p.eventType == PostgresChangeEvent::Delete; // deletes carry the key only
    const QJsonValue v = row.value(column);
    const QString text =
        v.isString()   ? v.toString()
        : v.isDouble() ? QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest)
        : v.isBool()   ? (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                       : QString();
    return text == value;
}

// Binding ids are numbers on the wire; text keys accept either form.
QString idText(const QJsonValue &v) {
    return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
}

// A presence entry has the form {"metas": [...]}. A missing or malformed list gives an empty
// result rather than an error.
QList<QJsonObject> metasOf(const QJsonValue &entry) {
    QList<QJsonObject> out;
    for (const QJsonValue &m : entry.toObject().value(QStringLiteral("metas")).toArray())
        out << m.toObject();
    return out;
}

} // namespace

// The state shared by the handles of one name. It lives in m_topics from the first subscribe until
// the last handle is removed or all channels are left, and so outlasts single joins and lost
// sockets.
struct RealtimeClient::Topic {
    enum class State { Closed, Joining, Joined, Errored };

    QString name;
    State state = State::Closed;
    // The ref of the latest join message. It identifies the join's reply and lets dispatch drop
    // frames that belong to an earlier join; it is empty after a leave or a close.
    QString joinRef;
    // The bindings sent with the latest join, not those wanted now; subscribeHandle compares the
    // two to decide whether a new join is needed.
    QJsonArray joinedChanges;
    bool joinedPrivate = false;
    QHash<QString, QJsonObject> serverBindings; // server id -> binding config
    PresenceState presence;
    // The presence to announce, kept across rejoins; empty when nothing is tracked.
    std::optional<QJsonObject> trackPayload;
    // The topic owns its timers, so removing it from the map also cancels a pending timeout or
    // rejoin.
    std::unique_ptr<QTimer> joinTimer = std::make_unique<QTimer>();
    std::unique_ptr<QTimer> rejoinTimer = std::make_unique<QTimer>();
    // Failed joins in a row; sets the rejoin delay and returns to zero when a join succeeds.
    int rejoinAttempt = 0;
};

// The API key serves as the access token until setAuth supplies another. No connection is opened
// here: that waits for a subscribe or connectSocket.
RealtimeClient::RealtimeClient(QUrl baseUrl, QString apiKey, QObject *parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_apiKey(std::move(apiKey))
    , m_accessToken(m_apiKey)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)) {
    connect(m_socket, &QWebSocket::connected, this, &RealtimeClient::onSocketConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &RealtimeClient::onSocketClosed);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onTextMessage);
    // A connection that never opened reports only an error.
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        // Errors on an open socket are left to onSocketClosed. Without topics there is nothing to
        // reconnect for.
        if (!m_socketOpen && m_socket->state() == QAbstractSocket::UnconnectedState &&
            !m_topics.isEmpty())
            scheduleReconnect();
    });
    m_heartbeatTimer.setSingleShot(false);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &RealtimeClient::sendHeartbeat);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &RealtimeClient::ensureSocket);
}

RealtimeClient::~RealtimeClient() {
    m_reconnectTimer.stop();
    m_heartbeatTimer.stop();
    // Cut the signals before aborting, or the abort would call onSocketClosed on an object that is
    // being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

// Trailing slashes are removed first so that the joined path has no double slash: a base path of
// "/api/" gives "/api/realtime/v1/websocket".
QUrl RealtimeClient::socketUrl() const {
    QUrl u = m_baseUrl;
    u.setScheme(m_baseUrl.scheme() == QLatin1String("https") ? QStringLiteral("wss")
                                                             : QStringLiteral("ws"));
    QString path = u.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    u.setPath(path + QStringLiteral("/realtime/v1/websocket"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("apikey"), m_apiKey);
    q.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    u.setQuery(q);
    return u;
}

bool RealtimeClient::isConnected() const {
    return m_socketOpen;
}

// One counter serves joins, leaves, pushes and heartbeats, so a ref in a reply points to a single
// message of this client.
QString RealtimeClient::nextRef() {
    return QString::number(++m_ref);
}

// Each call makes a new handle, even for a name already in use. The handle is a QObject child of
// the client and receives nothing until it subscribes.
RealtimeChannel *RealtimeClient::channel(const QString &name, RealtimeChannelOptions options) {
    auto *handle = new RealtimeChannel(this, nameOfTopic(name), options);
    m_handles.append(handle);
    return handle;
}

QList<RealtimeChannel *> RealtimeClient::channels() const {
    QList<RealtimeChannel *> out;
    for (const auto &h : m_handles) {
        if (h)
            out << h.data();
    }
    return out;
}

// Counts only handles that have subscribed, so one that was merely created neither receives events
// nor keeps the name joined. The result is a separate list, so handlers may subscribe or remove
// channels without changing the list being walked.
QList<RealtimeChannel *> RealtimeClient::handlesOf(const QString &name) const {
    QList<RealtimeChannel *> out;
    for (const auto &h : m_handles) {
        if (h && h->m_wantsSubscription && h->m_name == name)
            out << h.data();
    }
    return out;
}

// Null when the name has no topic. The pointer holds only while m_topics keeps the entry, so look
// it up again after running handlers or awaiting.
RealtimeClient::Topic *RealtimeClient::topicFor(const QString &name) const {
    const auto it = m_topics.constFind(name);
    return it == m_topics.constEnd() ? nullptr : it->get();
}

// Gathers the bindings of every subscribed handle without repeats. If one handle wants "messages"
// and "users" and another the same "messages" binding, the result has two entries, and
// dispatchChange later spreads the single server event over both handles.
QJsonArray RealtimeClient::changeUnion(const QString &name) const {
    QJsonArray out;
    for (RealtimeChannel *h : handlesOf(name)) {
        for (const auto &b : h->m_changes) {
            const QJsonObject c = bindingConfig(b);
            bool present = false;
            for (const QJsonValue &v : out)
                present = present || sameBinding(v.toObject(), c);
            if (!present)
                out.append(c);
        }
    }
    return out;
}

// Built from the joined fields of the topic, so what is sent is what later coverage checks compare
// against. With "self" off the server does not echo this client's own broadcasts; with "ack" off
// it does not confirm them.
QJsonObject RealtimeClient::joinConfig(const Topic &topic) const {
    return QJsonObject{
        {QStringLiteral("broadcast"),
         QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}}},
        {QStringLiteral("postgres_changes"), topic.joinedChanges},
        {QStringLiteral("private"), topic.joinedPrivate},
    };
}

// Ends in one of three ways: the handle shares a finished join, waits for one in progress, or
// causes a new join because the current one lacks a binding or the private flag.
void RealtimeClient::subscribeHandle(RealtimeChannel *handle) {
    const QString name = handle->m_name;
    Topic *topic = topicFor(name);
    if (!topic) {
        auto t = std::make_shared<Topic>();
        t->name = name;
        t->joinTimer->setSingleShot(true);
        t->rejoinTimer->setSingleShot(true);
        // The timers capture the name rather than the topic pointer and look the topic up when
        // they fire, so they cope with an entry that has been replaced or removed.
        connect(t->joinTimer.get(), &QTimer::timeout, this, [this, name] { onJoinTimeout(name); });
        connect(t->rejoinTimer.get(), &QTimer::timeout, this, [this, name] {
            if (Topic *tp = topicFor(name))
                join(*tp);
        });
        m_topics.insert(name, t);
        topic = t.get();
    }
    // Already includes this handle, because its subscription flag was set before the call. If the
    // topic was joined for "messages" and the handle adds "users", the second entry is not found
    // and covered becomes false.
    const QJsonArray wanted = changeUnion(name);
    bool covered = true;
    for (const QJsonValue &w : wanted) {
        bool found = false;
        for (const QJsonValue &j : topic->joinedChanges)
            found = found || sameBinding(w.toObject(), j.toObject());
        covered = covered && found;
    }
    // A public join of the name does not serve a handle that asks for the private channel.
    covered = covered && (!handle->isPrivate() || topic->joinedPrivate);
    if (topic->state == Topic::State::Joined && covered) {
        // The name is already joined with every binding this handle needs: share it.
        QPointer<RealtimeChannel> guard(handle);
        // Reported on the next turn of the event loop, so subscribe() returns before the handler
        // runs, just as with a join over the network. Handle and topic may be gone by then, hence
        // the checks.
        QTimer::singleShot(0, this, [this, guard, name] {
            Topic *tp = topicFor(name);
            if (!guard || !tp || tp->state != Topic::State::Joined)
                return;
            guard->deliverStatus(RealtimeSubscribeStatus::Subscribed, {});
            // The server sent the full presence state when the name was joined and will not repeat
            // it for a handle that comes later, so the stored state is announced here.
            if (!tp->presence.isEmpty()) {
                for (const auto &h : guard->m_presenceSync)
                    h();
            }
        });
        return;
    }
    // Nothing to send: the reply to the pending join notifies every subscribed handle of the name,
    // this one included.
    if (topic->state == Topic::State::Joining && covered)
        return;
    if (topic->state == Topic::State::Joined || topic->state == Topic::State::Joining)
        leave(*topic); // joined with fewer bindings: join again with the union
    join(*topic);
}

void RealtimeClient::join(Topic &topic) {
    topic.rejoinTimer->stop();
    if (handlesOf(topic.name).isEmpty())
        return;
    // The join is not lost: onSocketConnected calls join again for the topics in the map.
    if (!m_socketOpen) {
        topic.state = Topic::State::Closed;
        ensureSocket();
        return;
    }
    // Recomputed at each join, so handles that came or went since the last one are taken into
    // account.
    topic.joinedChanges = changeUnion(topic.name);
    topic.joinedPrivate = false;
    for (RealtimeChannel *h : handlesOf(topic.name))
        topic.joinedPrivate = topic.joinedPrivate || h->isPrivate();
    // Binding ids belong to one join; the reply to this one brings new ones.
    topic.serverBindings.clear();
    // A new ref makes frames still arriving from the previous join recognisable as stale.
    topic.joinRef = nextRef();
    topic.state = Topic::State::Joining;
    RealtimeMessage m;
    m.topic = kPrefix + topic.name;
    m.event = QStringLiteral("phx_join");
    m.payload = QJsonObject{{QStringLiteral("config"), joinConfig(topic)},
                            {QStringLiteral("access_token"), m_accessToken}};
    m.ref = topic.joinRef;
    m.joinRef = topic.joinRef;
    sendFrame(m);
    topic.joinTimer->start(timing.pushTimeout);
}

// Sends the leave message only when the server may hold a join. The track payload is left in
// place, so when subscribeHandle leaves and joins again with more bindings, this client's presence
// is announced again.
void RealtimeClient::leave(Topic &topic) {
    topic.joinTimer->stop();
    topic.rejoinTimer->stop();
    if (m_socketOpen &&
        (topic.state == Topic::State::Joined || topic.state == Topic::State::Joining)) {
        RealtimeMessage m;
        m.topic = kPrefix + topic.name;
        m.event = QStringLiteral("phx_leave");
        m.ref = nextRef();
        m.joinRef = topic.joinRef;
        sendFrame(m);
    }
    topic.state = Topic::State::Closed;
    // Cleared only after the leave frame has used it. From here on, frames that carry the old join
    // ref no longer match and are dropped.
    topic.joinRef.clear();
    topic.presence.clear();
}

// Handlers run inside this call and may remove their channels. When the last handle goes its topic
// goes too, so `topic` may no longer exist on return.
void RealtimeClient::notify(Topic &topic, RealtimeSubscribeStatus status, const QString &error) {
    for (RealtimeChannel *h : handlesOf(topic.name)) {
        QPointer<RealtimeChannel> guard(h);
        if (guard)
            guard->deliverStatus(status, error);
    }
}

void RealtimeClient::onJoinReply(Topic &topic, const QJsonObject &payload) {
    topic.joinTimer->stop();
    const QString status = payload.value(QStringLiteral("status")).toString();
    const QJsonObject response = payload.value(QStringLiteral("response")).toObject();
    // Any status but "ok", a missing one included, counts as a refusal.
    if (status != QLatin1String("ok")) {
        topic.state = Topic::State::Errored;
        QString reason = response.value(QStringLiteral("reason")).toString();
        if (reason.isEmpty())
            reason = QStringLiteral("join refused");
        notify(topic, RealtimeSubscribeStatus::ChannelError, reason);
        scheduleRejoin(topic);
        return;
    }
    topic.state = Topic::State::Joined;
    topic.rejoinAttempt = 0;
    // The server answers with its own list of bindings, each with an id. Change events name only
    // these ids, so the configs are kept here to find the handlers.
    for (const QJsonValue &v : response.value(QStringLiteral("postgres_changes")).toArray()) {
        const QJsonObject b = v.toObject();
        if (b.contains(QStringLiteral("id")))
            topic.serverBindings.insert(idText(b.value(QStringLiteral("id"))), b);
    }
    // Sent before the handlers hear of the success, so a track() call made in a handler follows
    // this older payload and wins. The reply is not awaited.
    if (topic.trackPayload) {
        RealtimeMessage m;
        m.topic = kPrefix + topic.name;
        m.event = QStringLiteral("presence");
        m.payload = QJsonObject{{QStringLiteral("type"), QStringLiteral("presence")},
                                {QStringLiteral("event"), QStringLiteral("track")},
                                {QStringLiteral("payload"), *topic.trackPayload}};
        m.ref = nextRef();
        m.joinRef = topic.joinRef;
        sendFrame(m);
    }
    notify(topic, RealtimeSubscribeStatus::Subscribed, {});
}

void RealtimeClient::onJoinTimeout(const QString &name) {
    Topic *topic = topicFor(name);
    // A reply, a leave or a lost socket may already have settled this join; only one still pending
    // can time out.
    if (!topic || topic->state != Topic::State::Joining)
        return;
    topic->state = Topic::State::Errored;
    notify(*topic, RealtimeSubscribeStatus::TimedOut, QStringLiteral("join timed out"));
    // Looked up again because a handler may have removed the last handle and with it the topic.
    if (Topic *t = topicFor(name))
        scheduleRejoin(*t);
}

// The wait doubles with each failure and stops growing at 16 times rejoinDelay: factors 1, 2, 4,
// 8, 16, 16. With the socket closed nothing is scheduled, since the next connection joins the
// topics itself.
void RealtimeClient::scheduleRejoin(Topic &topic) {
    if (handlesOf(topic.name).isEmpty() || !m_socketOpen)
        return;
    const int factor = 1 << std::min(topic.rejoinAttempt, 4);
    ++topic.rejoinAttempt;
    topic.rejoinTimer->start(timing.rejoinDelay * factor);
}

void RealtimeClient::removeChannel(RealtimeChannel *channel) {
    if (!channel)
        return;
    const QString name = channel->m_name;
    // Cleared first, so that handlesOf no longer counts this handle when the check below asks
    // whether the name is still wanted.
    channel->m_wantsSubscription = false;
    m_handles.removeIf(
        [channel](const QPointer<RealtimeChannel> &h) { return !h || h == channel; });
    // Deleted later, not at once, because the call may come from one of this handle's own
    // handlers.
    channel->deleteLater();
    if (Topic *topic = topicFor(name)) {
        if (handlesOf(name).isEmpty()) {
            // The leave comes before the removal, as it needs the topic's name and join ref for
            // its frame.
            leave(*topic);
            m_topics.remove(name);
        }
    }
}

void RealtimeClient::removeAllChannels() {
    // A separate list, because removeChannel takes entries out of m_handles during the loop.
    const QList<RealtimeChannel *> all = channels();
    for (RealtimeChannel *c : all)
        removeChannel(c);
}

// Unlike removeAllChannels this keeps the handles alive: they are only marked as unsubscribed and
// can subscribe again with their handlers in place. Remembered presence payloads go with the
// topics, no status is delivered, and the socket stays open.
void RealtimeClient::leaveAllChannels() {
    for (const QPointer<RealtimeChannel> &h : std::as_const(m_handles)) {
        if (h)
            h->m_wantsSubscription = false;
    }
    for (const auto &t : std::as_const(m_topics))
        leave(*t);
    m_topics.clear();
}

void RealtimeClient::setAuth(const QString &accessToken) {
    // An empty token, as after signing out, falls back to the API key.
    const QString token = accessToken.isEmpty() ? m_apiKey : accessToken;
    if (token == m_accessToken)
        return;
    m_accessToken = token;
    if (!m_socketOpen)
        return;
    // Only joined topics are told of the new token; the others send it with their next join.
    for (const auto &t : std::as_const(m_topics)) {
        if (t->state != Topic::State::Joined)
            continue;
        RealtimeMessage m;
        m.topic = kPrefix + t->name;
        m.event = QStringLiteral("access_token");
        m.payload = QJsonObject{{QStringLiteral("access_token"), m_accessToken}};
        m.ref = nextRef();
        m.joinRef = t->joinRef;
        sendFrame(m);
    }
}

// May be called at any time: it does nothing while the socket is open or on its way. A pending
// reconnect is cancelled, as this call takes its place.
void RealtimeClient::ensureSocket() {
    if (m_socketOpen || m_socket->state() == QAbstractSocket::ConnectingState ||
        m_socket->state() == QAbstractSocket::HostLookupState)
        return;
    m_reconnectTimer.stop();
    m_socket->open(socketUrl());
}

void RealtimeClient::connectSocket() {
    ensureSocket();
}

void RealtimeClient::disconnectSocket() {
    m_reconnectTimer.stop();
    m_heartbeatTimer.stop();
    m_socketOpen = false;
    m_socket->close();
}

// Drops the connection without a closing handshake. m_socketOpen is left alone, so onSocketClosed
// treats this as a lost connection.
void RealtimeClient::abortConnection() {
    m_socket->abort();
}

void RealtimeClient::onSocketConnected() {
    // Set before the joins below, since join and sendFrame both do nothing useful while it is
    // false.
    m_socketOpen = true;
    m_reconnectAttempt = 0;
    // A ref left from the previous connection would make the first heartbeat look unanswered and
    // abort the new one.
    m_pendingHeartbeatRef.clear();
    m_heartbeatTimer.start(timing.heartbeatInterval);
    emit connected();
    const QList<QString> names = m_topics.keys();
    for (const QString &name : names) {
        if (Topic *t = topicFor(name))
            join(*t);
    }
}

void RealtimeClient::onSocketClosed() {
    const bool wasOpen = m_socketOpen;
    m_socketOpen = false;
    m_heartbeatTimer.stop();
    m_pendingHeartbeatRef.clear();
    const QList<QString> names = m_topics.keys();
    for (const QString &name : names) {
        Topic *t = topicFor(name);
        if (!t)
            continue;
        // Both timers belong to the lost connection; joining again is now the task of
        // onSocketConnected.
        t->joinTimer->stop();
        t->rejoinTimer->stop();
        // Only topics that were joined or joining report the loss. Those already errored stay
        // quiet, so repeated failed reconnects do not repeat the message.
        const bool active = t->state == Topic::State::Joined || t->state == Topic::State::Joining;
        t->state = Topic::State::Errored;
        t->presence.clear();
        if (active)
            notify(*t, RealtimeSubscribeStatus::ChannelError, QStringLiteral("socket closed"));
    }
    if (wasOpen)
        emit disconnected();
    if (!m_topics.isEmpty())
        scheduleReconnect();
}

void RealtimeClient::scheduleReconnect() {
    // One failed connection can be reported by both the error and the disconnected signal; this
    // keeps it from counting as two attempts.
    if (m_reconnectTimer.isActive())
        return;
    const auto &delays = timing.reconnectDelays;
    // The last entry repeats once the list is used up: delays of 1, 2 and 5 seconds would give
    // waits of 1, 2, 5, 5 and so on. An empty list gives one second each time.
    const auto delay = delays.isEmpty()
                           ? std::chrono::milliseconds(1000)
                           : delays.at(std::min<qsizetype>(m_reconnectAttempt, delays.size() - 1));
    ++m_reconnectAttempt;
    m_reconnectTimer.start(delay);
}

// Each tick first checks that the previous heartbeat was answered, then sends the next, so a reply
// has one full interval to arrive.
void RealtimeClient::sendHeartbeat() {
    if (!m_socketOpen)
        return;
    if (!m_pendingHeartbeatRef.isEmpty()) {
        // The last heartbeat went unanswered: the connection is dead even if TCP has not noticed.
        qDebug() << "Realtime heartbeat timed out; reconnecting";
        // The abort leads to onSocketClosed, which reports the loss and schedules the reconnect.
        m_socket->abort();
        return;
    }
    m_pendingHeartbeatRef = nextRef();
    RealtimeMessage m;
    m.topic = QStringLiteral("phoenix");
    m.event = QStringLiteral("heartbeat");
    m.ref = m_pendingHeartbeatRef;
    sendFrame(m);
}

// Frames are dropped, not queued, while the socket is closed. Joins and tracked presence are sent
// again after reconnecting; broadcasts are not.
void RealtimeClient::sendFrame(const RealtimeMessage &message) {
    if (m_socketOpen)
        m_socket->sendTextMessage(QString::fromUtf8(message.encode()));
}

// The arguments are taken by value because the coroutine outlives the caller's expression while it
// waits. False covers an unjoined name, a refusal and a missing reply alike.
QCoro::Task<bool> RealtimeClient::push(QString name, QString event, QJsonObject payload,
                                       bool awaitReply) {
    Topic *topic = topicFor(name);
    if (!topic || topic->state != Topic::State::Joined || !m_socketOpen)
        co_return false;
    RealtimeMessage m;
    m.topic = kPrefix + name;
    m.event = event;
    m.payload = payload;
    m.ref = nextRef();
    m.joinRef = topic->joinRef;
    const QString ref = m.ref;
    sendFrame(m);
    if (!awaitReply)
        co_return true;
    // Not QCoro's signal awaiter: it takes replies through queued calls addressed to this client,
    // and a second reply queued before the first resumed the loop reached an awaiter already
    // gone. The listener below lives in this frame and is dropped with it.
    std::optional<QString> status;
    QTimer deadline;
    deadline.setSingleShot(true);
    // Declared after status and deadline, so it is destroyed before them and its connection ends
    // before the variables captured by reference go away.
    QObject listener;
    connect(this, &RealtimeClient::replyReceived, &listener,
            [&status, &deadline, ref](const QString &replyRef, const QString &replyStatus,
                                      const QJsonObject &) {
                // The signal carries the replies to all pushes, so others are skipped, as is a
                // second reply to this one.
                if (replyRef != ref || status)
                    return;
                status = replyStatus;
                // Restarting the timer at zero ends the wait on the next turn of the event loop,
                // so the coroutine does not resume inside the signal's emission.
                deadline.start(0);
            });
    deadline.start(timing.pushTimeout);
    co_await deadline;
    // On a timeout status is still empty, which gives false.
    co_return status &&*status == QLatin1String("ok");
}

QCoro::Task<bool> RealtimeClient::trackPresence(QString name, std::optional<QJsonObject> payload) {
    Topic *topic = topicFor(name);
    if (!topic)
        co_return false;
    // Stored before the push and kept even if that fails, so the next successful join announces
    // the latest payload. An empty payload forgets the earlier one.
    topic->trackPayload = payload;
    // Before the join completes the payload is sent with the join's success.
    if (topic->state != Topic::State::Joined)
        co_return payload.has_value();
    QJsonObject message{
        {QStringLiteral("type"), QStringLiteral("presence")},
        {QStringLiteral("event"), payload ? QStringLiteral("track") : QStringLiteral("untrack")}};
    if (payload)
        message.insert(QStringLiteral("payload"), *payload);
    auto pushTask = push(name, QStringLiteral("presence"), message, true);
    const bool ok = co_await pushTask;
    co_return ok;
}

void RealtimeClient::onTextMessage(const QString &text) {
    const std::optional<RealtimeMessage> message = RealtimeMessage::decode(text.toUtf8());
    if (!message)
        return;
    // Emitted before sorting, so listeners also see heartbeats and stale frames; text that cannot
    // be decoded is dropped above.
    emit messageReceived(*message);
    dispatch(*message);
}

void RealtimeClient::dispatch(const RealtimeMessage &m) {
    if (m.topic == QLatin1String("phoenix")) {
        // Only the reply to the heartbeat still pending clears the ref; any other leaves the
        // connection under suspicion until the next tick.
        if (m.event == QLatin1String("phx_reply") && m.ref == m_pendingHeartbeatRef)
            m_pendingHeartbeatRef.clear();
        return;
    }
    const QString name = nameOfTopic(m.topic);
    Topic *topic = topicFor(name);
    if (m.event == QLatin1String("phx_reply")) {
        // Only the reply to the latest join, while still awaited, counts as a join reply. One that
        // comes after the timeout goes out through replyReceived, where no push waits for its ref.
        if (topic && !topic->joinRef.isEmpty() && m.ref == topic->joinRef &&
            topic->state == Topic::State::Joining) {
            onJoinReply(*topic, m.payload);
            return;
        }
        emit replyReceived(m.ref, m.payload.value(QStringLiteral("status")).toString(),
                           m.payload.value(QStringLiteral("response")).toObject());
        return;
    }
    if (!topic)
        return;
    // Messages of an earlier join of this name (before a leave and rejoin) are stale.
    if (!m.joinRef.isEmpty() && m.joinRef != topic->joinRef)
        return;
    if (m.event == QLatin1String("postgres_changes")) {
        dispatchChange(*topic, m.payload);
    } else if (m.event == QLatin1String("broadcast")) {
        dispatchBroadcast(*topic, m.payload);
    } else if (m.event == QLatin1String("presence_state")) {
        dispatchPresenceState(*topic, m.payload);
    } else if (m.event == QLatin1String("presence_diff")) {
        dispatchPresenceDiff(*topic, m.payload);
    } else if (m.event == QLatin1String("phx_error")) {
        // The join is lost on the server while the socket remains open, so only this topic is
        // joined again, after the backoff delay.
        topic->state = Topic::State::Errored;
        notify(*topic, RealtimeSubscribeStatus::ChannelError, QStringLiteral("channel error"));
        if (Topic *t = topicFor(name))
            scheduleRejoin(*t);
    } else if (m.event == QLatin1String("phx_close")) {
        // The server closed the join (a token it no longer accepts): report it and join again
        // with the current token while handles still want the channel.
        topic->state = Topic::State::Closed;
        topic->joinRef.clear();
        notify(*topic, RealtimeSubscribeStatus::Closed, {});
        if (Topic *t = topicFor(name))
            scheduleRejoin(*t);
    } else if (m.event == QLatin1String("system")) {
        // Only errors are passed on. The topic's state stays as it is, so no rejoin follows from
        // this message.
        if (m.payload.value(QStringLiteral("status")).toString() == QLatin1String("error")) {
            const QString message = m.payload.value(QStringLiteral("message")).toString();
            qDebug() << "Realtime channel" << name << "reported:" << message;
            notify(*topic, RealtimeSubscribeStatus::ChannelError, message);
        }
    }
}

// Finds handlers by the server's binding ids when it has them. If the join reply gave id 7 to the
// INSERT binding on "messages", a frame with ids [7] reaches each handler whose own config equals
// that binding.
void RealtimeClient::dispatchChange(const Topic &topic, const QJsonObject &payload) {
    const QJsonObject data = payload.value(QStringLiteral("data")).toObject();
    const PostgresChangePayload change = PostgresChangePayload::fromJson(data);
    QList<QJsonObject> matched;
    for (const QJsonValue &id : payload.value(QStringLiteral("ids")).toArray()) {
        const auto it = topic.serverBindings.constFind(idText(id));
        if (it != topic.serverBindings.constEnd())
            matched << *it;
    }
    // When ids are usable they decide alone: a frame whose ids match no known binding calls
    // nobody, and matchesLocally is not tried.
    const bool byIds = !topic.serverBindings.isEmpty() && payload.contains(QStringLiteral("ids"));
    const QString name = topic.name;
    for (RealtimeChannel *h : handlesOf(name)) {
        QPointer<RealtimeChannel> guard(h);
        const auto bindings = h->m_changes; // handlers may change the list
        for (const auto &b : bindings) {
            // Checked before each handler, since the one before may have destroyed the handle.
            if (!guard)
                break;
            bool hit = false;
            if (byIds) {
                const QJsonObject config = bindingConfig(b);
                for (const QJsonObject &m : matched)
                    hit = hit || sameBinding(m, config);
            } else {
                hit = matchesLocally(b, change);
            }
            if (hit && b.handler)
                b.handler(change);
        }
    }
}

void RealtimeClient::dispatchBroadcast(const Topic &topic, const QJsonObject &payload) {
    const QString event = payload.value(QStringLiteral("event")).toString();
    for (RealtimeChannel *h : handlesOf(topic.name)) {
        QPointer<RealtimeChannel> guard(h);
        // Iterates a copy, as a handler may register further ones and so change the list.
        const auto bindings = h->m_broadcasts;
        for (const auto &b : bindings) {
            if (!guard)
                break;
            if ((b.event == event || b.event == QLatin1String("*")) && b.handler)
                b.handler(payload);
        }
    }
}

// Replaces the stored presence with the server's full state, which comes after a join. Everyone
// present is reported as joined, also after a rejoin; those who vanished in between are not
// reported as leaving.
void RealtimeClient::dispatchPresenceState(Topic &topic, const QJsonObject &state) {
    topic.presence.clear();
    for (auto it = state.begin(); it != state.end(); ++it)
        topic.presence.insert(it.key(), metasOf(it.value()));
    // The handlers get this copy, because one of them may leave the channel and clear
    // topic.presence during the loop.
    const PresenceState joined = topic.presence;
    for (RealtimeChannel *h : handlesOf(topic.name)) {
        QPointer<RealtimeChannel> guard(h);
        const auto joins = h->m_presenceJoin;
        for (auto it = joined.begin(); it != joined.end() && guard; ++it) {
            for (const auto &j : joins)
                j(it.key(), it.value());
        }
        if (!guard)
            continue;
        // Runs after the join handlers, so one sync call closes the whole update.
        const auto syncs = h->m_presenceSync;
        for (const auto &s : syncs)
            s();
    }
}

// Applies joins before leaves. A changed payload can arrive as a join with a new ref and a leave
// with the old one: metas [a1] become [a1, a2], then [a2], and the key is never missing in
// between.
void RealtimeClient::dispatchPresenceDiff(Topic &topic, const QJsonObject &diff) {
    const QJsonObject joins = diff.value(QStringLiteral("joins")).toObject();
    const QJsonObject leaves = diff.value(QStringLiteral("leaves")).toObject();
    for (auto it = joins.begin(); it != joins.end(); ++it) {
        QList<QJsonObject> &metas = topic.presence[it.key()];
        for (const QJsonObject &m : metasOf(it.value())) {
            const QString ref = m.value(QStringLiteral("phx_ref")).toString();
            // An entry with the same ref is replaced, so a join already known from the full state
            // does not appear twice.
            metas.removeIf([&](const QJsonObject &o) {
                return !ref.isEmpty() && o.value(QStringLiteral("phx_ref")).toString() == ref;
            });
            metas << m;
        }
    }
    for (auto it = leaves.begin(); it != leaves.end(); ++it) {
        auto found = topic.presence.find(it.key());
        if (found == topic.presence.end())
            continue;
        for (const QJsonObject &m : metasOf(it.value())) {
            const QString ref = m.value(QStringLiteral("phx_ref")).toString();
            found->removeIf([&](const QJsonObject &o) {
                return o.value(QStringLiteral("phx_ref")).toString() == ref;
            });
        }
        // The key goes with its last entry, so the stored state lists only keys that are still
        // present.
        if (found->isEmpty())
            topic.presence.erase(found);
    }
    // The stored state is complete before the first handler runs, so presenceState() called in any
    // of them already shows the result.
    for (RealtimeChannel *h : handlesOf(topic.name)) {
        QPointer<RealtimeChannel> guard(h);
        const auto onJoin = h->m_presenceJoin;
        const auto onLeave = h->m_presenceLeave;
        const auto onSync = h->m_presenceSync;
        for (auto it = joins.begin(); it != joins.end() && guard; ++it) {
            for (const auto &j : onJoin)
                j(it.key(), metasOf(it.value()));
        }
        // Leave handlers receive the entries that left, even if the key still has others;
        // presenceState() tells whether it is gone altogether.
        for (auto it = leaves.begin(); it != leaves.end() && guard; ++it) {
            for (const auto &l : onLeave)
                l(it.key(), metasOf(it.value()));
        }
        if (!guard)
            continue;
        for (const auto &s : onSync)
            s();
    }
}

// Looked up by name, so all handles of the name see the same presence, returned as a copy. It is
// empty without a topic, after a leave and while the socket is down.
PresenceState RealtimeChannel::presenceState() const {
    if (RealtimeClient::Topic *t = m_client->topicFor(m_name))
        return t->presence;
    return {};
}

} // namespace kelmar::core
