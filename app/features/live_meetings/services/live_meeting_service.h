// The meeting-level service of live meetings: the hub (every live meeting the user may see,
// split by the clock into live, upcoming and ended), one meeting with its audience, scheduling
// with its audience configuration and notices, the audience of a meeting, and what the scheduler
// may link to and choose.
#pragma once

#include "features/live_meetings/models/live_meeting_records.h"
#include "features/live_meetings/services/live_meeting_notices.h"
#include "features/meetings/models/meeting_record.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kelmar {
class ActivityLogService;
class NotificationService;
namespace core {
class BackendClient;
}

namespace live_meetings {

class LiveMeetingAccessService;

// What the scheduler's form sends.
struct LiveMeetingDraft {
    QString title;
    QString description;
    int durationMinutes = 60;
    std::optional<QString> linkedMeetingId;
    QStringList cohostIds;
    LiveMeetingAudiencePolicy participantPolicy = LiveMeetingAudiencePolicy::allMembers;
    bool allowAllMembers = true;
    QStringList selectedMemberIds;
    QStringList audienceRoles;
    bool allowParticipantsToUseMedia = true;
    bool watchOnlyMode = false;
    bool waitingRoomEnabled = false;
    bool approvalRequiredToJoin = false;
    bool chatEnabled = true;
    bool attendanceTrackingEnabled = true;
    int maxParticipants = 0;
    QString timeZoneId;
    QDateTime scheduledStart; // local wall time
};

class LiveMeetingService {
public:
    // The provider name written with every new meeting.
    static inline const QString configuredProvider = QStringLiteral("livekit");
    // The columns of every meeting read, with the host embedded.
    static const QString meetingColumns;

    // Over `client` (none: the process-wide backend client) and the process-wide writers unless
    // given; without `accessService` a new one is made on the same client.
    explicit LiveMeetingService(std::shared_ptr<LiveMeetingAccessService> accessService = nullptr,
                                core::BackendClient *client = nullptr,
                                NotificationService *notifications = nullptr,
                                ActivityLogService *activity = nullptr);

    QCoro::Task<LiveMeetingAccessContext> getAccessContext() const;
    QCoro::Task<LiveMeetingHubData> fetchHub() const;
    QCoro::Task<LiveMeetingRecord> fetchMeeting(QString liveMeetingId) const;
    static bool _isVisibleToContext(const LiveMeetingAccessContext &context,
                                    const LiveMeetingRecord &meeting);
    // Answers the new meeting's id (the Part returns nothing; the id serves the callers' reads).
    QCoro::Task<QString> createLiveMeeting(LiveMeetingDraft draft) const;
    QCoro::Task<> _syncAudienceConfiguration(QString associationId, QStringList audienceRoles,
                                             QStringList cohostIds, QString liveMeetingId,
                                             QStringList selectedMemberIds) const;
    QCoro::Task<QStringList> _resolveAudienceUserIds(QStringList audienceRoles,
                                                     LiveMeetingAccessContext context,
                                                     LiveMeetingAudiencePolicy policy,
                                                     QStringList selectedMemberIds) const;
    QCoro::Task<> notifyMeetingStarted(LiveMeetingAccessContext context,
                                       QString liveMeetingId) const;
    // Maps of "id", "name", "email" and "role".
    QCoro::Task<QList<QHash<QString, QString>>> fetchSelectableAudienceMembers() const;
    QCoro::Task<QList<meetings::MeetingRecord>> fetchLinkableMeetings() const;

    LiveMeetingAccessService &accessService() const { return *m_access; }
    std::shared_ptr<LiveMeetingAccessService> sharedAccessService() const { return m_access; }
    core::BackendClient *clientOverride() const { return m_client; }
    ActivityLogService &activityLog() const;

private:
    QCoro::Task<> _notifyInitialAudience(QStringList audienceRoles,
                                         LiveMeetingAccessContext context, QString liveMeetingId,
                                         LiveMeetingAudiencePolicy policy,
                                         QStringList selectedMemberIds, QString title) const;
    core::BackendClient &client() const;

    std::shared_ptr<LiveMeetingAccessService> m_access;
    core::BackendClient *m_client;
    LiveMeetingNotificationService m_notices;
    ActivityLogService *m_activity;
};

} // namespace live_meetings
} // namespace kelmar
