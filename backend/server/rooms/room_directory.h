// The rooms that are open on this backend, in memory: created by the room function, ended by the
// host's function, with the identities a moderator muted or shut out for the room's life.
// A restart forgets them, as the provider's rooms would be gone.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>

namespace kelmar::backend {

class RoomDirectory {
public:
    static RoomDirectory &instance();

    void open(const QString &room);
    bool isOpen(const QString &room) const { return m_rooms.contains(room); }
    // False when the room is not open.
    bool close(const QString &room);
    bool setMuted(const QString &room, const QString &identity, bool muted);
    bool shutOut(const QString &room, const QString &identity);
    bool isMuted(const QString &room, const QString &identity) const;
    bool isShutOut(const QString &room, const QString &identity) const;

    // What the room service does on each word of the functions (set once at start-up).
    struct Listener {
        std::function<void(const QString &room, const QString &identity, bool muted)> muted;
        std::function<void(const QString &room, const QString &identity)> shutOut;
        std::function<void(const QString &room)> closed;
    };
    void setListener(Listener listener) { m_listener = std::move(listener); }

private:
    struct Room {
        QSet<QString> muted;
        QSet<QString> shutOut;
    };
    QHash<QString, Room> m_rooms;
    Listener m_listener;
};

} // namespace kelmar::backend
