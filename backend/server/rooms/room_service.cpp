/*
 * Runs the signalling of rooms over WebSockets: it admits holders of a room token, keeps members
 * by room and identity, and relays their track, speaking and signal frames as JSON. RoomDirectory
 * holds which rooms are open and who is muted or shut out; its listener calls drive onMuted,
 * onShutOut and onClosed. A lost socket leaves its member in place for the resume window, so a
 * return within it continues the same membership. When the window runs out, leave removes the
 * member and tells the others.
 */
#include "rooms/room_service.h"

#include "core/backend.h"
#include "http/http_server.h"
#include "rooms/room_directory.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace kelmar::backend {

namespace {
QJsonObject frame(const char *type, QJsonObject fields = {}) {
    fields.insert(QStringLiteral("type"), QString::fromLatin1(type));
    return fields;
}

QJsonObject error(const QString &message) {
    return frame("error", {{"message", message}});
}
} // namespace

// The directory holds a single listener whose callbacks capture this, so a second service would
// take the calls away from the first.
RoomService::RoomService(Backend &backend)
    : QObject(&backend)
    , m_backend(backend) {
    backend.http().webSocketRoute(
        QString::fromLatin1(kPath),
        [this](std::unique_ptr<QWebSocket> socket) { accept(std::move(socket)); });
    RoomDirectory::Listener listener;
    listener.muted = [this](const QString &room, const QString &identity, bool muted) {
        onMuted(room, identity, muted);
    };
    listener.shutOut = [this](const QString &room, const QString &identity) {
        onShutOut(room, identity);
    };
    listener.closed = [this](const QString &room) {
        onClosed(room);
    };
    RoomDirectory::instance().setListener(std::move(listener));
}

RoomService::~RoomService() {
    // The directory is a process-wide static and outlives this object, so the callbacks must be
    // cleared here.
    RoomDirectory::instance().setListener({});
    for (auto &room : m_rooms)
        for (auto &m : room)
            if (m->socket)
                m->socket->deleteLater();
}

void RoomService::refuse(std::unique_ptr<QWebSocket> socket, const QString &message) {
    // Released so that the socket outlives this call, which still sends through it; the event loop
    // deletes it later.
    QWebSocket *s = socket.release();
    s->sendTextMessage(
        QString::fromUtf8(QJsonDocument(error(message)).toJson(QJsonDocument::Compact)));
    s->close(QWebSocketProtocol::CloseCodePolicyViolated, message);
    s->deleteLater();
}

void RoomService::send(QWebSocket *socket, const QJsonObject &object) const {
    // A member inside the resume window has no socket; frames for it are dropped, not queued.
    if (socket)
        socket->sendTextMessage(
            QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// An unknown room is ignored, which leave relies on after erasing a room whose last member went.
void RoomService::broadcast(const QString &room, const QJsonObject &object, const QString &except) {
    const auto it = m_rooms.constFind(room);
    if (it == m_rooms.constEnd())
        return;
    for (auto m = it->constBegin(); m != it->constEnd(); ++m)
        if (m.key() != except)
            send(m.value()->socket, object);
}

RoomService::Member *RoomService::member(const QString &room, const QString &identity) {
    auto it = m_rooms.find(room);
    if (it == m_rooms.end())
        return nullptr;
    auto m = it->find(identity);
    return m == it->end() ? nullptr : m->get();
}

void RoomService::accept(std::unique_ptr<QWebSocket> socket) {
    // before anything reads from it: Qt would otherwise buffer up to about 2 GiB of one message
    socket->setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
    socket->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
    const QUrlQuery query(socket->requestUrl());
    const QByteArray token = query.queryItemValue("access_token", QUrl::FullyDecoded).toUtf8();
    // Nothing is stored until the token, the open room and the shut-out list have all been
    // checked.
    const std::optional<RoomGrant> grant =
        verifyRoomToken(token, m_backend.secrets().roomKey, QDateTime::currentSecsSinceEpoch());
    if (!grant) {
        refuse(std::move(socket), QStringLiteral("invalid token"));
        return;
    }
    RoomDirectory &directory = RoomDirectory::instance();
    if (!directory.isOpen(grant->room)) {
        refuse(std::move(socket), QStringLiteral("Room not found"));
        return;
    }
    if (directory.isShutOut(grant->room, grant->identity)) {
        refuse(std::move(socket), QStringLiteral("removed from this room"));
        return;
    }
    const QString room = grant->room;
    const QString identity = grant->identity;
    QWebSocket *s = socket.release();
    s->setParent(this);

    auto &members = m_rooms[room];
    std::shared_ptr<Member> &slot = members[identity];
    // Read before the timer is reset below. Only a return while the drop timer runs counts as
    // resumed; a takeover from a live socket is announced as a new join.
    const bool resumed = slot && slot->dropTimer && slot->dropTimer->isActive();
    if (slot && slot->socket && slot->socket != s) {
        // a second socket of one identity takes over from the first
        QWebSocket *old = slot->socket;
        // Cleared before close, so that the old socket's disconnected signal no longer matches in
        // onDropped and starts no drop timer.
        slot->socket = nullptr;
        old->close();
        old->deleteLater();
    }
    if (!slot)
        slot = std::make_shared<Member>();
    // The new token's name and rights replace the old ones, while tracks published before are
    // kept.
    slot->grant = *grant;
    slot->socket = s;
    slot->dropTimer.reset();
    // A mute may have been set while the identity was away, so the directory is asked.
    slot->muted = directory.isMuted(room, identity);

    connect(s, &QWebSocket::textMessageReceived, this,
            [this, room, identity](const QString &text) { onText(room, identity, text); });
    connect(s, &QWebSocket::binaryMessageReceived, this, [this, s](const QByteArray &) {
        send(s, error(QStringLiteral("binary frames are not accepted")));
    });
    // The socket is captured too, so onDropped can tell a replaced socket from the current one.
    connect(s, &QWebSocket::disconnected, this,
            [this, room, identity, s] { onDropped(room, identity, s); });

    QJsonArray others;
    for (auto m = members.constBegin(); m != members.constEnd(); ++m) {
        if (m.key() == identity)
            continue;
        QJsonArray tracks;
        for (const QString &t : m.value()->tracks)
            tracks.append(t);
        others.append(QJsonObject{{"identity", m.key()},
                                  {"name", m.value()->grant.name},
                                  {"tracks", tracks},
                                  {"muted", m.value()->muted}});
    }
    send(s, frame(resumed ? "resumed" : "joined", {{"room", room},
                                                   {"identity", identity},
                                                   {"canPublish", grant->canPublish},
                                                   {"participants", others}}));
    if (!resumed)
        broadcast(room,
                  frame("participant_joined", {{"identity", identity}, {"name", grant->name}}),
                  identity);
    // a host's mute holds for the room's life: the one who comes back and those already there
    // hear of it again, as they may have missed it
    if (slot->muted)
        broadcast(room, frame("muted", {{"identity", identity}, {"muted", true}}));
}

void RoomService::onText(const QString &room, const QString &identity, const QString &text) {
    Member *m = member(room, identity);
    if (!m || !m->socket)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The count restarts with the first frame at least 1000 ms after the window began: with a
    // start at 5000, a frame at 5999 still counts and one at 6000 opens a new window. Refused
    // frames count too.
    if (now - m->windowStartMs >= 1000) {
        m->windowStartMs = now;
        m->framesInWindow = 0;
    }
    if (++m->framesInWindow > kMaxFramesPerSecond) {
        send(m->socket, error(QStringLiteral("too many frames")));
        return;
    }
    // Measured in UTF-8 bytes, not characters, so é counts as two.
    if (text.toUtf8().size() > kMaxFrameBytes) {
        send(m->socket, error(QStringLiteral("frame too large")));
        return;
    }
    if (text.contains(QChar(0))) {
        send(m->socket, error(QStringLiteral("frames may not hold U+0000")));
        return;
    }
    // Text that is not a JSON object becomes an empty object, whose empty type ends in the unknown
    // frame error.
    const QJsonObject in = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = in.value("type").toString();
    if (type == QLatin1String("publish") || type == QLatin1String("unpublish")) {
        const QString track = in.value("track").toString();
        if (track != QLatin1String("camera") && track != QLatin1String("microphone") &&
            track != QLatin1String("screen")) {
            send(m->socket, error(QStringLiteral("unknown track")));
            return;
        }
        if (type == QLatin1String("publish")) {
            if (!m->grant.canPublish) {
                send(m->socket, error(QStringLiteral("not allowed to publish")));
                return;
            }
            m->tracks.insert(track);
            broadcast(room, frame("track_published", {{"identity", identity}, {"track", track}}));
        } else if (m->tracks.remove(track)) {
            // Reached if the track was in the set; a repeated unpublish is not announced.
            broadcast(room, frame("track_unpublished", {{"identity", identity}, {"track", track}}));
        }
    } else if (type == QLatin1String("speaking")) {
        if (!m->grant.canPublish)
            return;
        broadcast(room, frame("speakers", {{"identity", identity},
                                           {"speaking", in.value("speaking").toBool()}}));
    } else if (type == QLatin1String("signal")) {
        const QString kind = in.value("kind").toString();
        Member *to = member(room, in.value("to").toString());
        if (kind != QLatin1String("offer") && kind != QLatin1String("answer") &&
            kind != QLatin1String("ice")) {
            send(m->socket, error(QStringLiteral("unknown signal")));
            return;
        }
        if (!to || !to->socket) {
            send(m->socket, error(QStringLiteral("no such participant")));
            return;
        }
        // The sender is named by the identity in its token, not by a field of the frame; data is
        // passed on unread.
        send(to->socket,
             frame("signal", {{"from", identity}, {"kind", kind}, {"data", in.value("data")}}));
    } else if (type == QLatin1String("leave")) {
        leave(room, identity);
    } else {
        send(m->socket, error(QStringLiteral("unknown frame")));
    }
}

void RoomService::onDropped(const QString &room, const QString &identity, QWebSocket *socket) {
    Member *m = member(room, identity);
    if (!m || m->socket != socket)
        return; // replaced by a newer socket, or already gone
    // The member stays, with its tracks, and the others hear nothing yet; participant_left follows
    // if the timer runs out before accept stops it.
    m->socket = nullptr;
    socket->deleteLater();
    m->dropTimer = std::make_unique<QTimer>();
    m->dropTimer->setSingleShot(true);
    connect(m->dropTimer.get(), &QTimer::timeout, this,
            [this, room, identity] { leave(room, identity); });
    m->dropTimer->start(resumeWindow);
}

void RoomService::leave(const QString &room, const QString &identity) {
    auto it = m_rooms.find(room);
    if (it == m_rooms.end())
        return;
    // Taken out first, so a second call finds nothing and participant_left goes out once. The
    // shared pointer keeps the member alive to the end of this function.
    const std::shared_ptr<Member> gone = it->take(identity);
    if (!gone)
        return;
    if (gone->dropTimer) // this may run inside the timer's own timeout
        gone->dropTimer.release()->deleteLater();
    if (gone->socket) {
        QWebSocket *s = gone->socket;
        // Disconnected before closing, or the close would come back through onDropped.
        s->disconnect(this);
        s->close();
        s->deleteLater();
    }
    if (it->isEmpty())
        m_rooms.erase(it);
    broadcast(room, frame("participant_left", {{"identity", identity}}));
}

void RoomService::onMuted(const QString &room, const QString &identity, bool muted) {
    // The identity may be absent. The room is told all the same, and accept reads the mute from
    // the directory on a later join.
    if (Member *m = member(room, identity))
        m->muted = muted;
    broadcast(room, frame("muted", {{"identity", identity}, {"muted", muted}}));
}

void RoomService::onShutOut(const QString &room, const QString &identity) {
    // The notice has to go first, since leave closes the socket. The directory has already
    // recorded the identity, so accept refuses a new attempt to connect.
    if (Member *m = member(room, identity))
        send(m->socket, frame("removed", {{"identity", identity}}));
    leave(room, identity);
}

void RoomService::onClosed(const QString &room) {
    auto it = m_rooms.find(room);
    if (it == m_rooms.end())
        return;
    // The copy shares the members and keeps them alive after the room is erased. Drop timers still
    // running end with the members when the copy goes, so no late leave follows.
    const auto members = *it;
    m_rooms.erase(it);
    for (const auto &m : members) {
        if (!m->socket)
            continue;
        QWebSocket *s = m->socket;
        send(s, frame("room_ended", {{"room", room}}));
        s->disconnect(this);
        s->close();
        s->deleteLater();
    }
}

void installRooms(Backend &backend) {
    // The backend is the QObject parent and deletes the service.
    new RoomService(backend);
}

} // namespace kelmar::backend
