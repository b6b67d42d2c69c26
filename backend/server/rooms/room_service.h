// The room service: the stand-in for the video provider's rooms, a WebSocket endpoint on the
// backend's own port ("/rtc?access_token=<room token>"). It checks the token and the room, then
// relays between the room's identities: joins and leaves, track publications (only with the
// grant to publish), mutes, speakers, and WebRTC signalling to one identity of the room, the
// sender always set by the service. No media crosses it. Mutes, removals and the end come from
// the room functions; a dropped socket may resume within 15 s. Frames over 64 KiB, over 100 a
// second or holding U+0000 are refused with an error frame; the socket stays. A frame or message
// over 1 MiB is never buffered: the socket closes with 1009 (too much data).
//
// Frames are JSON objects with a "type": the client sends "publish", "unpublish", "speaking",
// "signal" and "leave"; the service sends "joined", "participant_joined", "participant_left",
// "track_published", "track_unpublished", "muted", "speakers", "signal", "removed",
// "room_ended" and "error".
#pragma once

#include "rooms/room_tokens.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWebSocket>

#include <chrono>
#include <memory>

namespace kelmar::backend {

class Backend;

class RoomService : public QObject {
    Q_OBJECT
public:
    static constexpr char kPath[] = "/rtc";
    static constexpr int kMaxFrameBytes = 64 * 1024;
    static constexpr qint64 kMaxIncomingBytes = 1024 * 1024;
    static constexpr int kMaxFramesPerSecond = 100;
    static inline std::chrono::milliseconds resumeWindow{15000};

    explicit RoomService(Backend &backend);
    ~RoomService() override;

private:
    struct Member {
        RoomGrant grant;
        QPointer<QWebSocket> socket;
        QSet<QString> tracks;
        bool muted = false;
        std::unique_ptr<QTimer> dropTimer; // runs while a dropped socket may resume
        qint64 windowStartMs = 0;
        int framesInWindow = 0;
    };

    void accept(std::unique_ptr<QWebSocket> socket);
    void onText(const QString &room, const QString &identity, const QString &frame);
    void onDropped(const QString &room, const QString &identity, QWebSocket *socket);
    void leave(const QString &room, const QString &identity);
    void send(QWebSocket *socket, const QJsonObject &frame) const;
    void broadcast(const QString &room, const QJsonObject &frame, const QString &except = {});
    Member *member(const QString &room, const QString &identity);
    static void refuse(std::unique_ptr<QWebSocket> socket, const QString &message);

    void onMuted(const QString &room, const QString &identity, bool muted);
    void onShutOut(const QString &room, const QString &identity);
    void onClosed(const QString &room);

    Backend &m_backend;
    QHash<QString, QHash<QString, std::shared_ptr<Member>>> m_rooms;
};

// Starts the room service on the backend's front (owned by the backend).
void installRooms(Backend &backend);

} // namespace kelmar::backend
