/*
 * Turns the signed-in session into a member context and judges what that member may do with one
 * live meeting. The context comes from a single read of the caller's own user row, checked for an
 * association and filled with fallbacks where fields are empty. The judgement is a pure static
 * function over that context and a meeting record, so it needs no backend and gives the same
 * answer for the same input. Failures that the user should read are thrown as
 * LiveMeetingException, while a refused audience comes back as a decision carrying a message.
 */
#include "features/live_meetings/services/live_meeting_access_service.h"

#include "core/backend/backend_client.h"
#include "core/services/own_user_row.h"
#include "core/services/service_support.h"

namespace kelmar::live_meetings {

using namespace reading;

LiveMeetingAccessService::LiveMeetingAccessService(core::BackendClient *client)
    : m_client(client) {}

core::BackendClient &LiveMeetingAccessService::client() const {
    return service_support::resolveClient(m_client);
}

// The last argument is the name joinName falls back on, so a member whose row holds no usable name
// still gets a label in participant lists, chat and log entries.
QString LiveMeetingAccessService::_displayName(const QString &first, const QString &last) {
    return joinName(first, last, QStringLiteral("Association member"));
}

QCoro::Task<LiveMeetingAccessContext> LiveMeetingAccessService::getAccessContext() const {
    core::BackendClient &backend = client();
    const std::optional<core::User> user = backend.auth().currentUser();
    if (!user)
        throw LiveMeetingException(
            QStringLiteral("Your session has expired. Please sign in again to continue."));
    const QString userId = user->id;
    // Kept from the session because the row's email may be null; it is the fallback further down.
    const QString sessionEmail = user->email;
    // The caller's own row, answered by the sign-in's while the first screen loads.
    auto readOwnUserRowTask = core::readOwnUserRow(
        backend, userId,
        QStringLiteral("id, first_name, last_name, email, avatar_url, association_id, role_slug, "
                       "is_active"));
    const std::optional<QJsonObject> row = co_await readOwnUserRowTask;
    const QJsonValue association =
        row ? row->value(QStringLiteral("association_id")) : QJsonValue();
    // A missing row and a row without an association end the same way, since the other
    // live-meeting queries filter on associationId and could not be built without it.
    if (!row || association.isNull() || association.isUndefined())
        throw LiveMeetingException(
            QStringLiteral("We could not resolve your association for live meetings right now."));
    LiveMeetingAccessContext context;
    context.userId = row->value(QStringLiteral("id")).toString();
    context.associationId = association.toString();
    const QJsonValue role = row->value(QStringLiteral("role_slug"));
    // Trimmed and lower-cased so that " Chair " and "chair" count as one role when compared with
    // audienceRoles.
    context.roleSlug = (role.isNull() || role.isUndefined()) ? QStringLiteral("member")
                                                             : role.toString().trimmed().toLower();
    context.displayName = _displayName(row->value(QStringLiteral("first_name")).toString(),
                                       row->value(QStringLiteral("last_name")).toString());
    const QJsonValue email = row->value(QStringLiteral("email"));
    context.email = email.isString() ? email.toString() : sessionEmail;
    const QJsonValue avatar = row->value(QStringLiteral("avatar_url"));
    if (avatar.isString())
        context.avatarUrl = avatar.toString();
    const QJsonValue active = row->value(QStringLiteral("is_active"));
    // Only an explicit false makes the account inactive; a null, missing or non-boolean value
    // counts as active.
    context.isActive = !(active.isBool() && !active.toBool());
    co_return context;
}

// The tests run from strongest to weakest: an inactive account is refused whatever its role, then
// the host and co-hosts are let in without looking at the audience, and only then does the
// audience policy decide.
LiveMeetingAccessDecision
LiveMeetingAccessService::evaluateMeetingAccess(const LiveMeetingAccessContext &context,
                                                const LiveMeetingRecord &meeting) {
    auto refuse = [](const QString &message) {
        LiveMeetingAccessDecision d;
        d.message = message;
        d.role = LiveMeetingParticipantRole::viewer;
        return d;
    };
    if (!context.isActive)
        return refuse(QStringLiteral("Your account is not active right now."));
    auto allow = [](LiveMeetingParticipantRole role) {
        LiveMeetingAccessDecision d;
        // The host and co-hosts get media even in a watch-only meeting, because this returns
        // before watchOnlyMode is read. The approval flag is not touched on this path.
        d.canView = d.canJoin = d.canUseMedia = true;
        d.role = role;
        return d;
    };
    if (meeting.hostId == context.userId)
        return allow(LiveMeetingParticipantRole::host);
    if (meeting.cohostIds.contains(context.userId))
        return allow(LiveMeetingParticipantRole::cohost);

    const QString role = context.roleSlug.trimmed().toLower();
    bool inAudience = true;
    switch (meeting.participantPolicy) {
    case LiveMeetingAudiencePolicy::allMembers:
        break;
    case LiveMeetingAudiencePolicy::selectedMembers:
        inAudience = meeting.selectedMemberIds.contains(context.userId);
        break;
    case LiveMeetingAudiencePolicy::selectedRoles:
        inAudience = meeting.audienceRoles.contains(role);
        break;
    case LiveMeetingAudiencePolicy::executivesOnly:
        inAudience = context.canHost();
        break;
    case LiveMeetingAudiencePolicy::linkedMeetingParticipants:
        // Either match is enough here: being picked by id or holding one of the audience roles.
        inAudience = meeting.selectedMemberIds.contains(context.userId) ||
                     meeting.audienceRoles.contains(role);
        break;
    }
    if (!inAudience)
        return refuse(
            QStringLiteral("You are not part of the audience for this live meeting right now."));

    LiveMeetingAccessDecision d;
    d.canView = d.canJoin = true;
    // Watch-only mode wins over the media setting: with both on, a member gets canUseMedia false
    // and therefore the viewer role below.
    d.canUseMedia = meeting.watchOnlyMode ? false : meeting.allowParticipantsToUseMedia;
    d.requiresApproval = meeting.waitingRoomEnabled || meeting.approvalRequiredToJoin;
    d.role =
        d.canUseMedia ? LiveMeetingParticipantRole::speaker : LiveMeetingParticipantRole::viewer;
    return d;
}

void LiveMeetingAccessService::ensureHostPrivileges(const LiveMeetingAccessContext &context) {
    if (!context.canHost())
        throw LiveMeetingException(
            QStringLiteral("Only association leadership can host live meetings in Kelmar."));
}

} // namespace kelmar::live_meetings
