// Live-meeting records and the access decision: the readers' fallbacks and tolerant parsers, and
// the decision's rules as one table of cases.
#include "features/live_meetings/models/live_meeting_records.h"
#include "features/live_meetings/services/live_meeting_access_service.h"

#include "core/platform/clock.h"
#include "core/platform/manual_clock.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::live_meetings;

namespace {

// Malformed JSON doesn't fail here: Qt returns an empty object for it. A typo in a literal
// therefore reads like a row with no fields and shows up only as unexpected fallbacks.
QJsonObject row(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

// Stops the clock at the given moment for as long as the object lives and then puts the earlier
// clock back, even if the test returns early. Keep it in a named variable, as a temporary would
// restore the clock at once.
struct ClockAt {
    explicit ClockAt(const QDateTime &now) {
        auto clock = std::make_unique<platform::ManualClock>(now);
        m_previous = platform::replaceClock(std::move(clock));
    }
    ~ClockAt() { platform::replaceClock(std::move(m_previous)); }
    std::unique_ptr<platform::Clock> m_previous;
};

} // namespace

// A row with nothing but an id shows the fallback of each field, and the rows after it show how
// badly typed values are read.
TEST(LiveMeetingRecords, MeetingRowFallbacksAndNumbers) {
    const QDateTime now(QDate(2026, 5, 1), QTime(9, 30));
    // Has to be in place before the row is read: a missing start falls back to the current time,
    // and only a stopped clock lets that be compared exactly.
    ClockAt clock(now);
    const LiveMeetingRecord bare = LiveMeetingRecord::fromMap(row(R"({"id":" m1 "})"));
    EXPECT_EQ(bare.id, "m1");
    EXPECT_EQ(bare.scheduledStart, now);
    EXPECT_EQ(bare.expectedDurationMinutes, 60);
    EXPECT_EQ(bare.status, LiveMeetingStatus::scheduled);
    EXPECT_EQ(bare.provider, LiveMeetingProviderType::liveKit);
    EXPECT_TRUE(bare.chatEnabled);
    EXPECT_FALSE(bare.waitingRoomEnabled);
    EXPECT_TRUE(bare.allowParticipantsToUseMedia);
    EXPECT_TRUE(bare.attendanceTrackingEnabled);
    EXPECT_FALSE(bare.linkedMeetingId);
    EXPECT_EQ(bare.hostName, "Host");

    // One stored duration and the minutes it must give. Text holding a number is accepted, 45.9 is
    // cut to 45 and not rounded to 46, and both unreadable text and null fall back to 60.
    struct Case {
        const char *json;
        int minutes;
    };
    for (const Case &c : {Case{R"({"expected_duration_minutes":"abc"})", 60},
                          Case{R"({"expected_duration_minutes":"45"})", 45},
                          Case{R"({"expected_duration_minutes":45.9})", 45},
                          Case{R"({"expected_duration_minutes":null})", 60}})
        EXPECT_EQ(LiveMeetingRecord::fromMap(row(c.json)).expectedDurationMinutes, c.minutes)
            << c.json;

    // a text "true" is not the boolean true
    const LiveMeetingRecord flags = LiveMeetingRecord::fromMap(
        row(R"({"waiting_room_enabled":"true","chat_enabled":false,"locked":true,
                "scheduled_start":"2026-05-02T10:00:00Z","linked_meeting_id":"x"})"));
    EXPECT_FALSE(flags.waitingRoomEnabled);
    EXPECT_FALSE(flags.chatEnabled);
    EXPECT_TRUE(flags.locked);
    // Converted to UTC before comparing, so the check concerns the moment itself and not the zone
    // in which the record keeps it.
    EXPECT_EQ(flags.scheduledStart.toUTC(), QDateTime(QDate(2026, 5, 2), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(flags.linkedMeetingId.value_or(QString()), "x");
}

// A blank name counts as missing, so the readers go on to the next source and end at "Host" or
// "Participant".
TEST(LiveMeetingRecords, HostAndPeopleNames) {
    // The blank host_name is passed over for the nested user's first name, which is trimmed. The
    // absent last name leaves no trailing space.
    EXPECT_EQ(LiveMeetingRecord::fromMap(
                  row(R"({"host_name":"  ","host_user":{"first_name":"  Ada ","role_slug":"x"}})"))
                  .hostName,
              "Ada");
    EXPECT_EQ(LiveMeetingRecord::fromMap(row(R"({"host_name":" Bo "})")).hostName, "Bo");
    EXPECT_EQ(LiveMeetingParticipant::fromMap(
                  row(R"({"user":{"first_name":" ","last_name":""},"user_name":" "})"))
                  .displayName,
              "Participant");
    EXPECT_EQ(LiveMeetingParticipant::fromMap(row(R"({"user_name":"Cy"})")).displayName, "Cy");
    // The nested user's email wins over the flat user_email when both are present.
    const LiveMeetingWaitingParticipant w = LiveMeetingWaitingParticipant::fromMap(
        row(R"({"user":{"email":"a@x","avatar_url":"u"},"user_email":"b@x",
                "requested_mode":"watch-only"})"));
    EXPECT_EQ(w.email, "a@x");
    EXPECT_EQ(w.avatarUrl.value_or(QString()), "u");
    // The mode is written with a hyphen in the row but still recognised; the stored form uses an
    // underscore.
    EXPECT_EQ(w.requestedMode, LiveMeetingParticipationMode::watchOnly);
    EXPECT_EQ(LiveMeetingChatMessage::fromMap(row(R"({"message":" hi "})")).senderName,
              "Participant");
}

TEST(LiveMeetingRecords, ParsersReadTolerantlyAndStoreSnakeCase) {
    // Spaces and capitals are ignored, and "completed" is accepted as another word for ended.
    EXPECT_EQ(parseLiveMeetingStatus(" Completed "), LiveMeetingStatus::ended);
    // An unknown status doesn't fail; it reads as scheduled.
    EXPECT_EQ(parseLiveMeetingStatus("archived"), LiveMeetingStatus::scheduled);
    // The mock provider never comes out of stored text: "mock" reads as liveKit, and mock itself
    // is stored as "livekit". It therefore doesn't survive being written and read back.
    EXPECT_EQ(parseLiveMeetingProvider("mock"), LiveMeetingProviderType::liveKit);
    EXPECT_EQ(parseLiveMeetingProvider(""), LiveMeetingProviderType::liveKit);
    EXPECT_EQ(parseLiveMeetingProvider("AGORA"), LiveMeetingProviderType::agora);
    EXPECT_EQ(storedText(LiveMeetingProviderType::mock), "livekit");
    EXPECT_EQ(providerLabel(LiveMeetingProviderType::twilio), "Twilio Video");
    EXPECT_EQ(parseLiveMeetingParticipantRole(""), LiveMeetingParticipantRole::host);
    EXPECT_EQ(parseLiveMeetingParticipantRole("member"), LiveMeetingParticipantRole::host);
    EXPECT_EQ(parseLiveMeetingParticipantRole("CO_HOST"), LiveMeetingParticipantRole::cohost);
    EXPECT_EQ(parseLiveMeetingParticipantStatus("nope"), LiveMeetingParticipantStatus::pending);
    EXPECT_EQ(parseLiveMeetingConnectionState("connected"), LiveMeetingConnectionState::connected);
    EXPECT_EQ(storedText(LiveMeetingAudiencePolicy::linkedMeetingParticipants),
              "linked_meeting_participants");
    EXPECT_EQ(storedText(LiveMeetingParticipationMode::watchOnly), "watch_only");
    EXPECT_EQ(hubFilterLabel(LiveMeetingHubFilter::hostedByMe), "Hosted by me");
    // Each of these statuses must come back unchanged after being stored and parsed, so a changed
    // stored word needs a matching change in the parser.
    for (auto s : {LiveMeetingStatus::scheduled, LiveMeetingStatus::waiting,
                   LiveMeetingStatus::live, LiveMeetingStatus::ended, LiveMeetingStatus::cancelled})
        EXPECT_EQ(parseLiveMeetingStatus(storedText(s)), s);
}

TEST(LiveMeetingAccess, DecisionTable) {
    // The base viewer; the other contexts are copies with a single field changed, so a different
    // decision can be traced to that field.
    LiveMeetingAccessContext me{"u1", "a1", "member", "Me", "", std::nullopt, true};
    LiveMeetingAccessContext treasurer = me;
    treasurer.roleSlug = "treasurer";
    LiveMeetingAccessContext admin = me;
    admin.roleSlug = "assoc_admin";
    LiveMeetingAccessContext inactiveHost = me;
    inactiveHost.isActive = false;

    // The host "h" matches no viewer in the table, so the audience policy alone decides unless a
    // case sets the host or a cohost.
    auto meeting = [](LiveMeetingAudiencePolicy policy) {
        LiveMeetingRecord m;
        m.hostId = "h";
        m.participantPolicy = policy;
        return m;
    };
    using P = LiveMeetingAudiencePolicy;
    using R = LiveMeetingParticipantRole;
    // No members are selected, so being the host is the only way in. Watch-only is on to show that
    // it doesn't take media away from the host.
    LiveMeetingRecord hosted = meeting(P::selectedMembers);
    hosted.hostId = "u1";
    hosted.watchOnlyMode = true;
    // The same arrangement for a cohost, who must also keep media.
    LiveMeetingRecord cohosted = meeting(P::selectedMembers);
    cohosted.cohostIds = {"u1"};
    cohosted.watchOnlyMode = true;
    LiveMeetingRecord approval = meeting(P::allMembers);
    approval.approvalRequiredToJoin = true;
    LiveMeetingRecord watchOnly = meeting(P::allMembers);
    watchOnly.watchOnlyMode = true;
    LiveMeetingRecord noMedia = meeting(P::allMembers);
    noMedia.allowParticipantsToUseMedia = false;
    LiveMeetingRecord roles = meeting(P::selectedRoles);
    roles.audienceRoles = {"treasurer"};
    // No linked meeting is set; the viewer gets in through the role list, which this policy takes
    // into account as well.
    LiveMeetingRecord linked = meeting(P::linkedMeetingParticipants);
    linked.audienceRoles = {"member"};
    LiveMeetingRecord selected = meeting(P::selectedMembers);
    selected.selectedMemberIds = {"u1"};

    // The expected result of one decision. There is no separate column for joining, because view
    // is checked against both canView and canJoin.
    struct Case {
        const char *name;
        LiveMeetingAccessContext context;
        LiveMeetingRecord meeting;
        bool view, media, approval;
        R role;
    };
    const QString notAudience = "You are not part of the audience for this live meeting right now.";
    inactiveHost.userId = "u1";
    // Being an admin doesn't open a meeting for selected members, though it does satisfy the
    // executives policy. Approval leaves viewing and media allowed and only raises its own flag,
    // and an audience without media gets the viewer role instead of speaker.
    const Case cases[] = {
        {"inactive host", inactiveHost, hosted, false, false, false, R::viewer},
        {"host in watch-only", me, hosted, true, true, false, R::host},
        {"cohost in watch-only", me, cohosted, true, true, false, R::cohost},
        {"all members", me, meeting(P::allMembers), true, true, false, R::speaker},
        {"approval without waiting room", me, approval, true, true, true, R::speaker},
        {"watch-only audience", me, watchOnly, true, false, false, R::viewer},
        {"media off", me, noMedia, true, false, false, R::viewer},
        {"admin not selected", admin, meeting(P::selectedMembers), false, false, false, R::viewer},
        {"admin executives", admin, meeting(P::executivesOnly), true, true, false, R::speaker},
        {"member executives", me, meeting(P::executivesOnly), false, false, false, R::viewer},
        {"treasurer role", treasurer, roles, true, true, false, R::speaker},
        {"member not in roles", me, roles, false, false, false, R::viewer},
        {"linked by role", me, linked, true, true, false, R::speaker},
        {"selected", me, selected, true, true, false, R::speaker},
    };
    for (const Case &c : cases) {
        const LiveMeetingAccessDecision d =
            LiveMeetingAccessService::evaluateMeetingAccess(c.context, c.meeting);
        EXPECT_EQ(d.canView, c.view) << c.name;
        EXPECT_EQ(d.canJoin, c.view) << c.name;
        EXPECT_EQ(d.canUseMedia, c.media) << c.name;
        EXPECT_EQ(d.requiresApproval, c.approval) << c.name;
        EXPECT_EQ(d.role, c.role) << c.name;
        // Every refusal must come with a reason to show; the exact wording is checked below for
        // two of them.
        if (!c.view) {
            EXPECT_FALSE(d.message.isEmpty()) << c.name;
        }
    }
    EXPECT_EQ(LiveMeetingAccessService::evaluateMeetingAccess(me, roles).message, notAudience);
    // The viewer hosts this meeting, so the message shows that an inactive account is refused
    // before hosting is considered.
    EXPECT_EQ(LiveMeetingAccessService::evaluateMeetingAccess(inactiveHost, hosted).message,
              "Your account is not active right now.");

    // a padded, capitalised role counts for hosting
    LiveMeetingAccessContext padded = me;
    padded.roleSlug = "  Treasurer ";
    EXPECT_TRUE(padded.canHost());
    EXPECT_NO_THROW(LiveMeetingAccessService::ensureHostPrivileges(padded));
    // Written out by hand because the message is checked too. If nothing is thrown, ADD_FAILURE
    // records that, since the catch block would simply be skipped.
    try {
        LiveMeetingAccessService::ensureHostPrivileges(me);
        ADD_FAILURE();
    } catch (const LiveMeetingException &e) {
        EXPECT_EQ(e.message(), "Only association leadership can host live meetings in Kelmar.");
    }
    // Two blank inputs leave nothing to show, so a general name is used instead.
    EXPECT_EQ(LiveMeetingAccessService::_displayName(" ", ""), "Association member");
}
