/*
 * Converts the live-meeting enumerations to and from the words kept in the backend, and supplies
 * the labels the screens show for providers and hub filters. Each parser passes its text through
 * one normalising helper, compares it with the known words and ends in a default, so an odd word
 * cannot make it fail. The writers are switches over the enumeration with a return after them for
 * a value outside the named ones. Some values are not written back as they were read, because
 * several spellings or enumerators share one stored word.
 */
#include "features/live_meetings/models/live_meeting_types.h"

namespace kelmar::live_meetings {

namespace {
// Every comparison below is against lower-case text, so this has to run first: " Live " becomes
// "live" and matches.
QString norm(const QString &text) {
    return text.trimmed().toLower();
}
} // namespace

// An empty text matches no word and falls through to scheduled, the same value the record has
// before it is read.
LiveMeetingStatus parseLiveMeetingStatus(const QString &text) {
    const QString t = norm(text);
    if (t == QLatin1String("waiting"))
        return LiveMeetingStatus::waiting;
    if (t == QLatin1String("live"))
        return LiveMeetingStatus::live;
    // Two words read as ended but just one is written: a row holding "completed" becomes "ended"
    // once its parsed status is stored again.
    if (t == QLatin1String("ended") || t == QLatin1String("completed"))
        return LiveMeetingStatus::ended;
    if (t == QLatin1String("cancelled"))
        return LiveMeetingStatus::cancelled;
    return LiveMeetingStatus::scheduled;
}

// The words here must stay in step with the parser above. A word written here that the parser does
// not know would come back as scheduled without any error. The switch has no default case, so a
// compiler can point out an enumerator that was added and not handled.
QString storedText(LiveMeetingStatus value) {
    switch (value) {
    case LiveMeetingStatus::scheduled:
        return QStringLiteral("scheduled");
    case LiveMeetingStatus::waiting:
        return QStringLiteral("waiting");
    case LiveMeetingStatus::live:
        return QStringLiteral("live");
    case LiveMeetingStatus::ended:
        return QStringLiteral("ended");
    case LiveMeetingStatus::cancelled:
        return QStringLiteral("cancelled");
    }
    return QStringLiteral("scheduled");
}

// Neither "livekit" nor "mock" has a test of its own: both reach the final return and read as
// liveKit, as an empty or unknown word does.
LiveMeetingProviderType parseLiveMeetingProvider(const QString &text) {
    const QString t = norm(text);
    if (t == QLatin1String("agora"))
        return LiveMeetingProviderType::agora;
    if (t == QLatin1String("twilio"))
        return LiveMeetingProviderType::twilio;
    if (t == QLatin1String("daily"))
        return LiveMeetingProviderType::daily;
    if (t == QLatin1String("jitsi"))
        return LiveMeetingProviderType::jitsi;
    if (t == QLatin1String("custom"))
        return LiveMeetingProviderType::custom;
    return LiveMeetingProviderType::liveKit;
}

QString storedText(LiveMeetingProviderType value) {
    switch (value) {
    // The mock provider is stored under the same word as liveKit, so a mock value written and read
    // back returns as liveKit.
    case LiveMeetingProviderType::mock:
    case LiveMeetingProviderType::liveKit:
        return QStringLiteral("livekit");
    case LiveMeetingProviderType::agora:
        return QStringLiteral("agora");
    case LiveMeetingProviderType::twilio:
        return QStringLiteral("twilio");
    case LiveMeetingProviderType::daily:
        return QStringLiteral("daily");
    case LiveMeetingProviderType::jitsi:
        return QStringLiteral("jitsi");
    case LiveMeetingProviderType::custom:
        return QStringLiteral("custom");
    }
    return QStringLiteral("livekit");
}

// This text is for display and is not parsed anywhere here; "Twilio Video", for example, is not a
// word the provider parser knows. The mock provider shares the label of liveKit just as it shares
// its stored word.
QString providerLabel(LiveMeetingProviderType value) {
    switch (value) {
    case LiveMeetingProviderType::mock:
    case LiveMeetingProviderType::liveKit:
        return QStringLiteral("Kelmar");
    case LiveMeetingProviderType::agora:
        return QStringLiteral("Agora");
    case LiveMeetingProviderType::twilio:
        return QStringLiteral("Twilio Video");
    case LiveMeetingProviderType::daily:
        return QStringLiteral("Daily");
    case LiveMeetingProviderType::jitsi:
        return QStringLiteral("Jitsi");
    case LiveMeetingProviderType::custom:
        return QStringLiteral("Custom provider");
    }
    return QStringLiteral("Kelmar");
}

// The stored words use underscores where the enumerators use capitals, and the comparison needs
// them exact: "selected_roles" matches while "selectedRoles", lowered to "selectedroles", does
// not.
LiveMeetingAudiencePolicy parseLiveMeetingAudiencePolicy(const QString &text) {
    const QString t = norm(text);
    if (t == QLatin1String("selected_members"))
        return LiveMeetingAudiencePolicy::selectedMembers;
    if (t == QLatin1String("selected_roles"))
        return LiveMeetingAudiencePolicy::selectedRoles;
    if (t == QLatin1String("executives_only"))
        return LiveMeetingAudiencePolicy::executivesOnly;
    if (t == QLatin1String("linked_meeting_participants"))
        return LiveMeetingAudiencePolicy::linkedMeetingParticipants;
    return LiveMeetingAudiencePolicy::allMembers;
}

QString storedText(LiveMeetingAudiencePolicy value) {
    switch (value) {
    case LiveMeetingAudiencePolicy::allMembers:
        return QStringLiteral("all_members");
    case LiveMeetingAudiencePolicy::selectedMembers:
        return QStringLiteral("selected_members");
    case LiveMeetingAudiencePolicy::selectedRoles:
        return QStringLiteral("selected_roles");
    case LiveMeetingAudiencePolicy::executivesOnly:
        return QStringLiteral("executives_only");
    case LiveMeetingAudiencePolicy::linkedMeetingParticipants:
        return QStringLiteral("linked_meeting_participants");
    }
    return QStringLiteral("all_members");
}

LiveMeetingParticipationMode parseLiveMeetingParticipationMode(const QString &text) {
    const QString t = norm(text);
    // The underscore and the hyphen spelling are both accepted, while the writer below produces
    // the underscore one.
    if (t == QLatin1String("watch_only") || t == QLatin1String("watch-only"))
        return LiveMeetingParticipationMode::watchOnly;
    return LiveMeetingParticipationMode::interactive;
}

// A two-way choice: a value other than watchOnly is written as interactive, which matches the
// parser's default.
QString storedText(LiveMeetingParticipationMode value) {
    return value == LiveMeetingParticipationMode::watchOnly ? QStringLiteral("watch_only")
                                                            : QStringLiteral("interactive");
}

LiveMeetingParticipantRole parseLiveMeetingParticipantRole(const QString &text) {
    const QString t = norm(text);
    // Both spellings of the co-host role are read; storedText writes "cohost", so "co_host"
    // disappears when a row is written back.
    if (t == QLatin1String("cohost") || t == QLatin1String("co_host"))
        return LiveMeetingParticipantRole::cohost;
    if (t == QLatin1String("speaker"))
        return LiveMeetingParticipantRole::speaker;
    if (t == QLatin1String("viewer"))
        return LiveMeetingParticipantRole::viewer;
    return LiveMeetingParticipantRole::host;
}

QString storedText(LiveMeetingParticipantRole value) {
    switch (value) {
    case LiveMeetingParticipantRole::host:
        return QStringLiteral("host");
    case LiveMeetingParticipantRole::cohost:
        return QStringLiteral("cohost");
    case LiveMeetingParticipantRole::speaker:
        return QStringLiteral("speaker");
    case LiveMeetingParticipantRole::viewer:
        return QStringLiteral("viewer");
    }
    return QStringLiteral("host");
}

// An unknown word reads as pending. The room page counts joined and admitted as being in the room,
// so a row with a damaged status is not taken for someone present.
LiveMeetingParticipantStatus parseLiveMeetingParticipantStatus(const QString &text) {
    const QString t = norm(text);
    if (t == QLatin1String("admitted"))
        return LiveMeetingParticipantStatus::admitted;
    if (t == QLatin1String("joined"))
        return LiveMeetingParticipantStatus::joined;
    if (t == QLatin1String("left"))
        return LiveMeetingParticipantStatus::left;
    if (t == QLatin1String("removed"))
        return LiveMeetingParticipantStatus::removed;
    if (t == QLatin1String("rejected"))
        return LiveMeetingParticipantStatus::rejected;
    return LiveMeetingParticipantStatus::pending;
}

QString storedText(LiveMeetingParticipantStatus value) {
    switch (value) {
    case LiveMeetingParticipantStatus::pending:
        return QStringLiteral("pending");
    case LiveMeetingParticipantStatus::admitted:
        return QStringLiteral("admitted");
    case LiveMeetingParticipantStatus::joined:
        return QStringLiteral("joined");
    case LiveMeetingParticipantStatus::left:
        return QStringLiteral("left");
    case LiveMeetingParticipantStatus::removed:
        return QStringLiteral("removed");
    case LiveMeetingParticipantStatus::rejected:
        return QStringLiteral("rejected");
    }
    return QStringLiteral("pending");
}

// The default is connecting, so an empty column shows a participant as on the way in and not as
// connected or gone.
LiveMeetingConnectionState parseLiveMeetingConnectionState(const QString &text) {
    const QString t = norm(text);
    if (t == QLatin1String("connected"))
        return LiveMeetingConnectionState::connected;
    if (t == QLatin1String("reconnecting"))
        return LiveMeetingConnectionState::reconnecting;
    if (t == QLatin1String("disconnected"))
        return LiveMeetingConnectionState::disconnected;
    return LiveMeetingConnectionState::connecting;
}

QString storedText(LiveMeetingConnectionState value) {
    switch (value) {
    case LiveMeetingConnectionState::connecting:
        return QStringLiteral("connecting");
    case LiveMeetingConnectionState::connected:
        return QStringLiteral("connected");
    case LiveMeetingConnectionState::reconnecting:
        return QStringLiteral("reconnecting");
    case LiveMeetingConnectionState::disconnected:
        return QStringLiteral("disconnected");
    }
    return QStringLiteral("connecting");
}

// There is no parser to match because the filter is a view choice. A value outside the enumeration
// gives an empty label here, where the writers above fall back to a real word.
QString hubFilterLabel(LiveMeetingHubFilter filter) {
    switch (filter) {
    case LiveMeetingHubFilter::liveNow:
        return QStringLiteral("Live now");
    case LiveMeetingHubFilter::upcoming:
        return QStringLiteral("Upcoming");
    case LiveMeetingHubFilter::completed:
        return QStringLiteral("Completed");
    case LiveMeetingHubFilter::hostedByMe:
        return QStringLiteral("Hosted by me");
    case LiveMeetingHubFilter::invited:
        return QStringLiteral("Invited");
    }
    return {};
}

} // namespace kelmar::live_meetings
