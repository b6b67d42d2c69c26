/*
 * Keeps the open rooms with their muted and shut-out identities in one shared hash and tells the
 * listener of mutes, shut-outs and closings. The state changes before the listener is called, so a
 * listener that asks the directory sees the new state.
 */
#include "rooms/room_directory.h"

namespace kelmar::backend {

RoomDirectory &RoomDirectory::instance() {
    static RoomDirectory directory;
    return directory;
}

void RoomDirectory::open(const QString &room) {
    // A room that is already open keeps its muted and shut-out sets.
    if (!m_rooms.contains(room))
        m_rooms.insert(room, Room{});
}

// Closing drops the room's sets, so the same name opened later starts with nobody muted or shut
// out.
bool RoomDirectory::close(const QString &room) {
    if (m_rooms.remove(room) == 0)
        return false;
    if (m_listener.closed)
        m_listener.closed(room);
    return true;
}

bool RoomDirectory::setMuted(const QString &room, const QString &identity, bool muted) {
    auto it = m_rooms.find(room);
    if (it == m_rooms.end())
        return false;
    if (muted)
        it->muted.insert(identity);
    else
        it->muted.remove(identity);
    if (m_listener.muted)
        m_listener.muted(room, identity, muted);
    return true;
}

bool RoomDirectory::shutOut(const QString &room, const QString &identity) {
    auto it = m_rooms.find(room);
    if (it == m_rooms.end())
        return false;
    it->shutOut.insert(identity);
    if (m_listener.shutOut)
        m_listener.shutOut(room, identity);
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
