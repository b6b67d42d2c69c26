#include "rooms/room_directory.h"

namespace kelmar::backend {

RoomDirectory &RoomDirectory::instance() {
    static RoomDirectory directory;
    return directory;
}

void RoomDirectory::open(const QString &room) {
    if (!m_rooms.contains(room))
        m_rooms.insert(room, Room{});
}

bool RoomDirectory::close(const QString &room) {
    return m_rooms.remove(room) > 0;
}

bool RoomDirectory::setMuted(const QString &room, const QString &identity, bool muted) {
    auto it = m_rooms.find(room);
    if (it == m_rooms.end())
        return false;
    if (muted)
        it->muted.insert(identity);
    else
        it->muted.remove(identity);
    return true;
}

bool RoomDirectory::shutOut(const QString &room, const QString &identity) {
    auto it = m_rooms.find(room);
    if (it == m_rooms.end())
        return false;
    it->shutOut.insert(identity);
    return true;
}

bool RoomDirectory::isMuted(const QString &room, const QString &identity) const {
    const auto it = m_rooms.constFind(room);
    return it != m_rooms.constEnd() && it->muted.contains(identity);
}

bool RoomDirectory::isShutOut(const QString &room, const QString &identity) const {
    const auto it = m_rooms.constFind(room);
    return it != m_rooms.constEnd() && it->shutOut.contains(identity);
}

} // namespace kelmar::backend
