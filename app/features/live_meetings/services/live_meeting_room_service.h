// Everything that happens inside one live meeting's room: the snapshot the room page shows,
// starting at the video provider, entering directly or through the waiting room, admitting and
// rejecting, muting and removing, locking, ending for everyone, leaving, one's own hand, camera
// and microphone, and the chat. Every operation starts from fresh reads; the backend holds the
// same rules, the checks here give the messages.
#pragma once

#include "features/live_meetings/models/live_meeting_records.h"
#include "features/live_meetings/services/live_meeting_notices.h"
#include "features/live_meetings/services/live_meeting_provider_adapter.h"

#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kelmar {
class ActivityLogService;
namespace core {
class BackendClient;
}

namespace live_meetings {

class LiveMeetingAccessService;
class LiveMeetingService;

class LiveMeetingRoomService {
public:
    // Shares the given services (none: new ones on the process-wide client).
    explicit LiveMeetingRoomService(
        std::shared_ptr<LiveMeetingAccessService> accessService = nullptr,
        std::shared_ptr<LiveMeetingService> meetingService = nullptr);

    QCoro::Task<LiveMeetingRoomData> fetchRoomData(QString meetingId) const;
    QCoro::Task<> startMeeting(QString meetingId) const;
    QCoro::Task<LiveMeetingProviderSession> joinMeeting(QString meetingId) const;
    QCoro::Task<> admitWaitingParticipant(QString meetingId,
                                          LiveMeetingWaitingParticipant waiting) const;
    QCoro::Task<> rejectWaitingParticipant(QString meetingId,
                                           LiveMeetingWaitingParticipant waiting) const;
    QCoro::Task<> muteParticipant(QString meetingId, bool muted, QString participantId) const;
    QCoro::Task<> removeParticipant(QString meetingId, QString participantId) const;
    QCoro::Task<> lockMeeting(QString meetingId, bool locked) const;
    QCoro::Task<> endMeetingForEveryone(QString meetingId) const;
    QCoro::Task<> leaveMeeting(QString meetingId) const;
    QCoro::Task<> raiseHand(QString meetingId, bool raised) const;
    QCoro::Task<> toggleCamera(bool enabled, QString meetingId) const;
    QCoro::Task<> toggleMicrophone(bool enabled, QString meetingId) const;
    QCoro::Task<> sendChatMessage(QString meetingId, QString text) const;

    static QString _durationLabel(const std::optional<QDateTime> &start, const QDateTime &end);

    // The registry's adapters act through this client (none: the process-wide one).
    core::BackendClient *clientOverride() const;

private:
    QCoro::Task<> _updateSelfParticipant(QString meetingId, QJsonObject values) const;
    core::BackendClient &client() const;
    std::unique_ptr<LiveMeetingProviderAdapter> adapterFor(const LiveMeetingRecord &meeting) const;

    std::shared_ptr<LiveMeetingAccessService> m_access;
    std::shared_ptr<LiveMeetingService> m_meetings;
    LiveMeetingProviderRegistry m_registry;
    LiveMeetingAttendanceBridge m_bridge;
};

} // namespace live_meetings
} // namespace kelmar
