// The vocabularies of live meetings: each stored enumeration with its stored text and its
// tolerant parser (trimmed, lower-cased, unknown words read as the default), the provider's
// display label, the hub's filter, and the one error type the live-meeting services raise.
#pragma once

#include <QString>

#include <stdexcept>

namespace kelmar::live_meetings {

enum class LiveMeetingStatus { scheduled, waiting, live, ended, cancelled };
enum class LiveMeetingProviderType { mock, liveKit, agora, twilio, daily, jitsi, custom };
enum class LiveMeetingAudiencePolicy {
    allMembers,
    selectedMembers,
    selectedRoles,
    executivesOnly,
    linkedMeetingParticipants
};
enum class LiveMeetingParticipationMode { interactive, watchOnly };
enum class LiveMeetingParticipantRole { host, cohost, speaker, viewer };
enum class LiveMeetingParticipantStatus { pending, admitted, joined, left, removed, rejected };
enum class LiveMeetingConnectionState { connecting, connected, reconnecting, disconnected };
// A view choice of the hub; never stored.
enum class LiveMeetingHubFilter { liveNow, upcoming, completed, hostedByMe, invited };

LiveMeetingStatus parseLiveMeetingStatus(const QString &text);
QString storedText(LiveMeetingStatus value);

LiveMeetingProviderType parseLiveMeetingProvider(const QString &text);
QString storedText(LiveMeetingProviderType value);
QString providerLabel(LiveMeetingProviderType value);

LiveMeetingAudiencePolicy parseLiveMeetingAudiencePolicy(const QString &text);
QString storedText(LiveMeetingAudiencePolicy value);

LiveMeetingParticipationMode parseLiveMeetingParticipationMode(const QString &text);
QString storedText(LiveMeetingParticipationMode value);

LiveMeetingParticipantRole parseLiveMeetingParticipantRole(const QString &text);
QString storedText(LiveMeetingParticipantRole value);

LiveMeetingParticipantStatus parseLiveMeetingParticipantStatus(const QString &text);
QString storedText(LiveMeetingParticipantStatus value);

LiveMeetingConnectionState parseLiveMeetingConnectionState(const QString &text);
QString storedText(LiveMeetingConnectionState value);

QString hubFilterLabel(LiveMeetingHubFilter filter);

// A refused or failed live-meeting action, carrying the sentence the user sees.
class LiveMeetingException : public std::runtime_error {
public:
    explicit LiveMeetingException(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace kelmar::live_meetings
