// The read models of live meetings: plain values built from backend rows (column name to value)
// by readers that never fail: every field has a default, so a missing, empty or malformed value
// reads as that default. Also the signed-in user's live-meeting context, the access decision
// for one meeting, a provider session and the two snapshots the screens show.
#pragma once

#include "features/live_meetings/models/live_meeting_types.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar::live_meetings {

// The roles that may schedule and host live meetings (and that executivesOnly admits).
bool isHostRole(const QString &roleSlug);

// The signed-in user as live meetings see them.
struct LiveMeetingAccessContext {
    QString userId;
    QString associationId;
    QString roleSlug; // trimmed, lower case
    QString displayName;
    QString email;
    std::optional<QString> avatarUrl;
    bool isActive = true;

    bool canHost() const { return isHostRole(roleSlug); }
};

// What one user may do with one meeting.
struct LiveMeetingAccessDecision {
    bool canView = false;
    bool canJoin = false;
    bool canUseMedia = false;
    bool requiresApproval = false;
    QString message;
    LiveMeetingParticipantRole role = LiveMeetingParticipantRole::viewer;
};

struct LiveMeetingRecord {
    QString id;
    std::optional<QString> linkedMeetingId;
    QString title;
    QString description;
    QDateTime scheduledStart;
    std::optional<QDateTime> actualStartedAt;
    std::optional<QDateTime> actualEndedAt;
    int expectedDurationMinutes = 60;
    LiveMeetingStatus status = LiveMeetingStatus::scheduled;
    QString hostId;
    QString hostName;
    QString hostRoleSlug;
    LiveMeetingProviderType provider = LiveMeetingProviderType::liveKit;
    QString providerRoomId;
    bool chatEnabled = true;
    bool waitingRoomEnabled = false;
    bool approvalRequiredToJoin = false;
    bool watchOnlyMode = false;
    bool allowParticipantsToUseMedia = true;
    bool attendanceTrackingEnabled = true;
    LiveMeetingAudiencePolicy participantPolicy = LiveMeetingAudiencePolicy::allMembers;
    bool locked = false;
    std::optional<QDateTime> createdAt;
    QStringList cohostIds;
    QStringList audienceRoles;
    QStringList selectedMemberIds;
    int activeParticipantCount = 0;

    // `row` is a `live_meetings` row (with `host_user` embedded when read so); the lists and
    // the count come from the meeting's other tables.
    static LiveMeetingRecord fromMap(const QJsonObject &row, int activeParticipantCount = 0,
                                     const QStringList &audienceRoles = {},
                                     const QStringList &cohostIds = {},
                                     const QStringList &selectedMemberIds = {});
};

struct LiveMeetingParticipant {
    QString id;
    QString userId;
    QString displayName;
    LiveMeetingParticipantRole role = LiveMeetingParticipantRole::host;
    LiveMeetingParticipantStatus status = LiveMeetingParticipantStatus::pending;
    bool cameraEnabled = false;
    bool micEnabled = true;
    bool mutedByHost = false;
    bool raisedHand = false;
    LiveMeetingConnectionState connectionState = LiveMeetingConnectionState::connecting;
    std::optional<QDateTime> joinedAt;
    // Whether the stored join time carried an offset (the attendance hand-over writes it back
    // in the same form).
    bool joinedAtHadOffset = false;
    int totalWatchSeconds = 0;
    QString providerParticipantId;

    static LiveMeetingParticipant fromMap(const QJsonObject &row);
};

struct LiveMeetingWaitingParticipant {
    QString id;
    QString userId;
    QString displayName;
    QString email;
    std::optional<QString> avatarUrl;
    LiveMeetingParticipationMode requestedMode = LiveMeetingParticipationMode::interactive;

    static LiveMeetingWaitingParticipant fromMap(const QJsonObject &row);
};

struct LiveMeetingChatMessage {
    QString senderName;
    QString message;

    static LiveMeetingChatMessage fromMap(const QJsonObject &row);
};

// What a room creation or a join hands the video client.
struct LiveMeetingProviderSession {
    LiveMeetingProviderType provider = LiveMeetingProviderType::liveKit;
    QString providerRoomId;
    QString providerToken;
    LiveMeetingConnectionState connectionState = LiveMeetingConnectionState::connecting;
    QString statusMessage;
    QString serverUrl;
    QString participantIdentity;
};

// The room page's snapshot of one meeting.
struct LiveMeetingRoomData {
    LiveMeetingAccessContext context;
    LiveMeetingRecord meeting;
    QList<LiveMeetingParticipant> participants;
    QList<LiveMeetingWaitingParticipant> waitingParticipants;
    QList<LiveMeetingChatMessage> chatMessages; // newest first
    std::optional<LiveMeetingParticipant> selfParticipant;
    bool canModerate = false;
    bool canUseMedia = false;
    bool providerReady = false;
    QString statusMessage;
};

// The hub's snapshot: every meeting the user may see and the three lists derived from it, each
// in the order of `allMeetings`.
struct LiveMeetingHubData {
    LiveMeetingAccessContext context;
    QList<LiveMeetingRecord> allMeetings;
    QList<LiveMeetingRecord> liveMeetings;
    QList<LiveMeetingRecord> upcomingMeetings;
    QList<LiveMeetingRecord> endedMeetings;
};

// The reading rules the readers share, public for the services' own reads.
namespace reading {
QString text(const QJsonValue &value, const QString &fallback = {});
std::optional<QString> optionalText(const QJsonValue &value);
std::optional<QDateTime> time(const QJsonValue &value);
int wholeNumber(const QJsonValue &value, int fallback);
bool onUnlessFalse(const QJsonValue &value);
bool onlyIfTrue(const QJsonValue &value);
QString joinName(const QJsonValue &first, const QJsonValue &last, const QString &fallback);
} // namespace reading

} // namespace kelmar::live_meetings
