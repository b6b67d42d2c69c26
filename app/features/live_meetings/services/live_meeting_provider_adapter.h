// The video provider behind a live meeting. The room service never talks to a provider itself:
// it asks the registry for the meeting's adapter. The LiveKit adapter reaches the video server
// only through four server functions, which decide on the caller's rights and issue the room,
// the join token and the server address; every other provider is not configured in this build.
#pragma once

#include "features/live_meetings/models/live_meeting_records.h"

#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kelmar {
namespace core {
class BackendClient;
}

namespace live_meetings {

class LiveMeetingProviderAdapter {
public:
    virtual ~LiveMeetingProviderAdapter() = default;
    virtual QCoro::Task<LiveMeetingProviderSession> createRoom(LiveMeetingAccessContext context,
                                                               LiveMeetingRecord meeting) = 0;
    virtual QCoro::Task<LiveMeetingProviderSession>
    generateJoinSession(LiveMeetingAccessContext context, LiveMeetingRecord meeting) = 0;
    virtual QCoro::Task<> muteParticipant(LiveMeetingRecord meeting, bool muted,
                                          LiveMeetingParticipant participant) = 0;
    virtual QCoro::Task<> removeParticipant(LiveMeetingRecord meeting,
                                            LiveMeetingParticipant participant) = 0;
    virtual QCoro::Task<> endRoom(LiveMeetingRecord meeting) = 0;

    // "<liveMeetingId>:<userId>", the identity the token function gives a user in a room.
    static QString defaultIdentity(const QString &meetingId, const QString &userId);
};

class LiveMeetingLiveKitProviderAdapter final : public LiveMeetingProviderAdapter {
public:
    // Over `client`, else the process-wide backend client.
    explicit LiveMeetingLiveKitProviderAdapter(core::BackendClient *client = nullptr);

    QCoro::Task<LiveMeetingProviderSession> createRoom(LiveMeetingAccessContext context,
                                                       LiveMeetingRecord meeting) override;
    QCoro::Task<LiveMeetingProviderSession> generateJoinSession(LiveMeetingAccessContext context,
                                                                LiveMeetingRecord meeting) override;
    QCoro::Task<> muteParticipant(LiveMeetingRecord meeting, bool muted,
                                  LiveMeetingParticipant participant) override;
    QCoro::Task<> removeParticipant(LiveMeetingRecord meeting,
                                    LiveMeetingParticipant participant) override;
    QCoro::Task<> endRoom(LiveMeetingRecord meeting) override;

    // Calls one function; a reply naming an error, or a failed call, throws LiveMeetingException.
    QCoro::Task<QJsonObject> _invoke(QString name, QJsonObject body);
    static LiveMeetingProviderSession _sessionFromMap(const QString &defaultMessage,
                                                      const QString &defaultIdentity,
                                                      const QString &fallbackRoomId,
                                                      const QJsonObject &reply);

private:
    core::BackendClient *m_client;
};

class LiveMeetingUnsupportedProviderAdapter final : public LiveMeetingProviderAdapter {
public:
    explicit LiveMeetingUnsupportedProviderAdapter(LiveMeetingProviderType provider)
        : m_provider(provider) {}

    QCoro::Task<LiveMeetingProviderSession> createRoom(LiveMeetingAccessContext context,
                                                       LiveMeetingRecord meeting) override;
    QCoro::Task<LiveMeetingProviderSession> generateJoinSession(LiveMeetingAccessContext context,
                                                                LiveMeetingRecord meeting) override;
    QCoro::Task<> muteParticipant(LiveMeetingRecord meeting, bool muted,
                                  LiveMeetingParticipant participant) override;
    QCoro::Task<> removeParticipant(LiveMeetingRecord meeting,
                                    LiveMeetingParticipant participant) override;
    QCoro::Task<> endRoom(LiveMeetingRecord meeting) override;

private:
    LiveMeetingProviderType m_provider;
};

class LiveMeetingProviderRegistry {
public:
    // `client` is what the LiveKit adapter calls through (none: the process-wide one).
    std::unique_ptr<LiveMeetingProviderAdapter>
    resolve(LiveMeetingProviderType provider, core::BackendClient *client = nullptr) const;
};

} // namespace live_meetings
} // namespace kelmar
