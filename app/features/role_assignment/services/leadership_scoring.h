// The leadership model: every member judged for each of the ten roles from the rows the
// association already has (meeting participation, RSVPs and attendance, votes and ballots, the
// activity log, the last-seen stamp and dues compliance). A pure computation over raw rows; the
// service collects them and packs the result.
#pragma once

#include "features/financial_reports/models/financial_report_records.h"
#include "features/role_assignment/models/leadership_records.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>

namespace kelmar::role_assignment {

// One load's rows, as read (only the columns the model uses matter).
struct LeadershipRawRows {
    QList<QJsonObject> members;          // users: newest member first
    QList<QJsonObject> participations;   // meeting_participants: id, user_id
    QList<QJsonObject> rsvps;            // meeting_rsvp: participant_id, status
    QList<QJsonObject> attendance;       // meeting_attendance: participant_id, status
    QList<QJsonObject> votes;            // votes: id, status, audience, requires_active_membership
    QList<QJsonObject> eligibilityRules; // vote_eligibility_rules: vote_id, selected_member_id
    QList<QJsonObject> ballots;          // voter_user_id, vote_id
    QList<QJsonObject> activity;         // activity_logs: newest first
    QList<financial_reports::DuesComplianceMemberReport> dues; // merged current / all time
    QSet<QString> duesThisMonth; // the members whose dues row is this month's
};

struct LeadershipSignals {
    double attendance = 0;
    double voting = 0;
    double activity = 0;
    double dues = 0;
};

struct LeadershipRoleWeights {
    double attendance = 0;
    double dues = 0;
    double activity = 0;
    double voting = 0;
};

namespace scoring {

double clamp01(double value);
// a / b, 0 when b is below 1, clamped.
double ratio(double a, double b);
// Nearest whole number, halves away from zero.
int wholePercent(double fraction);

LeadershipSignals signalsOf(const LeadershipMetricPack &metrics);
LeadershipRoleWeights weightsForRole(LeadershipRole role);
// 0.92 within 2 days, 0.75 within 7, 0.58 within 14, 0.45 to 30, 0.28 beyond; 0.35 never seen.
double recentSeenScore(const std::optional<QDateTime> &lastSeen, const QDateTime &now);
// Over one member's participations, with their RSVP and attendance statuses.
struct ParticipationView {
    QString rsvp;
    QString attendance;
};
double attendanceRate(const QList<ParticipationView> &rows);
double rsvpResponseRate(const QList<ParticipationView> &rows);
double punctualityRate(const QList<ParticipationView> &rows);
LeadershipTrendDirection trendOf(int activeDays, int ballots);
LeadershipTrustStatus trustOf(bool isActive, bool isEmailVerified, const LeadershipMetricPack &m);
double readinessScore(const LeadershipMetricPack &metrics);

LeadershipSuitability buildSuitability(bool isActive, bool isEmailVerified, const QString &fullName,
                                       const LeadershipMetricPack &metrics, LeadershipRole role);
QString recommendationSummary(const QString &fullName, LeadershipRole role,
                              const LeadershipSignals &signalValues, const QStringList &blockers,
                              double score);
QString aiSummary(const LeadershipSuitability &best, LeadershipRole currentRole,
                  LeadershipTrustStatus trust);

// A member with dues invoices this month is judged on this month, everyone else on all time.
QList<financial_reports::DuesComplianceMemberReport>
mergeDuesComplianceRows(const QList<financial_reports::DuesComplianceMemberReport> &allTime,
                        const QList<financial_reports::DuesComplianceMemberReport> &current,
                        QSet<QString> *judgedOnThisMonth = nullptr);

// One record per member row, highest readiness first.
QList<LeadershipMemberRecord> buildMemberRecords(const LeadershipRawRows &rows,
                                                 const QDateTime &now);

// The counts and vacancies of a load around its scored members.
LeadershipDashboardData buildDashboard(const QString &associationName,
                                       QList<LeadershipMemberRecord> members,
                                       QList<LeadershipHistoryEntry> history);

// The hub's list: the members passing search, role, minimums and tab, in the sort's order.
QList<LeadershipMemberRecord> applyFilters(const QList<LeadershipMemberRecord> &members,
                                           const LeadershipFilters &filters,
                                           LeadershipRole targetRole);

} // namespace scoring
} // namespace kelmar::role_assignment
