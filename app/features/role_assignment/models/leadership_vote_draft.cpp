/*
 * Fills in a leadership election draft for one role: fixed voting rules, a voting window counted
 * from the present moment, and one candidate per given member, whose metrics become a short line
 * of text.
 */
#include "features/role_assignment/models/leadership_vote_draft.h"

#include "core/platform/clock.h"
#include "core/time/zone_table.h"

#include <cmath>

namespace kelmar::role_assignment {

namespace {

// Rounds to the nearest whole number, halves away from zero: 0.125 gives "13". Values are not
// clamped, so the result stays within 0 to 100 only while the rate stays within 0 to 1.
QString percent(double fraction) {
    return QString::number(int(std::round(fraction * 100)));
}

} // namespace

voting::VoteDraft buildLeadershipVoteDraft(const QString &associationName,
                                           const QList<LeadershipMemberRecord> &candidates,
                                           LeadershipRole targetRole, const QString &timezone) {
    const QString label = labelOf(targetRole);
    const QString zone =
        timezone.trimmed().isEmpty() ? QStringLiteral("Africa/Lagos") : timezone.trimmed();
    // Read once for both ends, which keeps start and end exactly 68 hours apart.
    const QDateTime now = platform::clock().now();
    voting::VoteDraft d;
    d.title = label + QStringLiteral(" Appointment");
    d.description = QStringLiteral("Members of ") + associationName +
                    QStringLiteral(" are invited to decide who should serve as ") +
                    label.toLower() +
                    QStringLiteral(". This vote was prepared from the leadership recommendation "
                                   "workspace.");
    d.type = voting::VoteType::leadershipElection;
    d.category = QStringLiteral("Leadership Appointment");
    // The hours are added to the instant before it is turned into the zone's wall clock, so a
    // clock change in between is reckoned with. Prepared at 10:00 in Lagos, the vote starts at
    // 14:00 that day and ends at 10:00 three days later.
    d.startAt = zones::wallClockInZone(now.addSecs(4 * 3600), zone);
    d.endAt = zones::wallClockInZone(now.addSecs(72 * 3600), zone);
    d.timezone = zone;
    d.linkedMeetingId.reset();
    d.linkedMeetingTitle.reset();
    d.linkedAgendaItemId.reset();
    d.linkedAgendaItemTitle.reset();
    d.audience = voting::VoteAudience::allMembers;
    d.optionMode = voting::VoteOptionMode::custom;
    // No candidate or one gives singleWinner; two or more give standard.
    d.voteMethod =
        candidates.size() < 2 ? voting::VoteMethod::singleWinner : voting::VoteMethod::standard;
    d.isAnonymous = false;
    d.oneVotePerMember = true;
    d.allowVoteEditing = false;
    d.quorumRequired = false;
    d.minimumTurnoutPercent = 50;
    d.resultVisibility = voting::VoteResultVisibility::visibleAfterClose;
    d.reminderSchedule = voting::VoteReminderSchedule::oneDayBefore;
    d.coverImageUrl.clear();
    d.adminNotes.clear();
    d.publishImmediately = false;
    d.requiresActiveMembership = true;
    d.requiresAttendance = false;
    d.requiresDuesCompliance = false;
    d.requiresBranchEligibility = false;
    d.selectedMemberIds.clear();
    d.options.clear();
    d.candidates.clear();
    for (const LeadershipMemberRecord &m : candidates) {
        voting::VoteDraftCandidate c;
        c.name = m.fullName;
        c.positionTitle = label;
        // Rates of 0.9, 0.5 and 1 read "Attendance 90% • Voting 50% • Reliability 100%".
        c.shortBio = QStringLiteral("Attendance ") + percent(m.metrics.attendanceRate) +
                     QStringLiteral("% • Voting ") + percent(m.metrics.votingParticipation) +
                     QStringLiteral("% • Reliability ") + percent(m.metrics.reliability) +
                     QStringLiteral("%");
        // A member without a verdict for the role still gets a statement, the text of
        // suitabilityFor's empty verdict.
        c.statement = m.suitabilityFor(targetRole).summary;
        c.avatarUrl = m.avatarUrl.value_or(QString());
        d.candidates << c;
    }
    return d;
}

} // namespace kelmar::role_assignment
