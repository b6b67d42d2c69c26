// The value types of the leadership workspace: member metrics, the per-role verdict, the scored
// member, timeline and role-history entries, one load's dashboard, the hub's filters and the
// small enumerations. Built once per load and never changed afterwards.
#pragma once

#include "features/role_assignment/models/leadership_role.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar::role_assignment {

enum class LeadershipAssignmentSource { manual, recommendation, voteBased };
enum class LeadershipTrustStatus { trusted, stable, atRisk };
enum class LeadershipTrendDirection { rising, stable, declining };
enum class LeadershipFilterTab {
    allMembers,
    recommended,
    currentLeaders,
    highPerformance,
    needsReview,
    roleChanges,
    voteBasedAssignments
};
enum class LeadershipSortOption {
    highestScore,
    mostActive,
    bestAttendance,
    bestDuesCompliance,
    latestActive,
    currentlyMemberOnly,
    currentRoleHolders
};

QString labelOf(LeadershipAssignmentSource source);
// The stored form: the member name ("manual", "recommendation", "voteBased").
QString storedNameOf(LeadershipAssignmentSource source);
// Exact comparison with the stored names; anything else (absent included) is manual.
LeadershipAssignmentSource assignmentSourceFromStored(const QString &text);
QString labelOf(LeadershipTrustStatus status);
QColor colorOf(LeadershipTrustStatus status);
QString labelOf(LeadershipFilterTab tab);
QString labelOf(LeadershipSortOption option);
const QList<LeadershipFilterTab> &allLeadershipFilterTabs();
const QList<LeadershipSortOption> &allLeadershipSortOptions();
const QList<LeadershipAssignmentSource> &allLeadershipAssignmentSources();

// Each between 0 and 1.
struct LeadershipMetricPack {
    double attendanceRate = 0;
    double rsvpResponseRate = 0;
    double punctualityRate = 0;
    double duesCompliance = 0;
    bool duesThisMonth = false; // the dues figure is this month's, otherwise all time's
    double onlineActivityRate = 0;
    double votingParticipation = 0;
    double engagement = 0;
    double reliability = 0;
    double civic = 0;
};

struct LeadershipSuitability {
    LeadershipRole role = LeadershipRole::member;
    double score = 0;      // 0 to 100
    double confidence = 0; // 0 to 100
    QString summary;
    QStringList strengths;
    QStringList watchItems;
    QStringList blockers;

    bool isRecommended() const { return score >= 75 && blockers.isEmpty(); }
};

struct LeadershipTimelineEntry {
    QString description;
    QDateTime createdAt;
    QString icon; // Material icon name
    QColor color;
};

struct LeadershipHistoryEntry {
    QString memberId;
    LeadershipRole oldRole = LeadershipRole::member;
    LeadershipRole newRole = LeadershipRole::member;
    QString changedByName = QStringLiteral("System");
    QDateTime changedAt;
    LeadershipAssignmentSource source = LeadershipAssignmentSource::manual;
    QString summary = QStringLiteral("Role change recorded.");
};

struct LeadershipMemberRecord {
    QString id;
    QString fullName;
    QString email;
    LeadershipRole currentRole = LeadershipRole::member;
    std::optional<QString> avatarUrl;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> lastSeen;
    bool isActive = false;
    bool isEmailVerified = false;
    LeadershipMetricPack metrics;
    double readinessScore = 0;
    LeadershipTrendDirection trend = LeadershipTrendDirection::declining;
    LeadershipTrustStatus trustStatus = LeadershipTrustStatus::atRisk;
    QMap<LeadershipRole, LeadershipSuitability> suitabilityByRole; // keyed in catalogue order
    QString aiSummary;
    QList<LeadershipTimelineEntry> timeline; // at most six, newest first

    // The map's entry, else an empty verdict ("No recommendation available yet.").
    LeadershipSuitability suitabilityFor(LeadershipRole role) const;
    // The highest score; the earlier role in the catalogue among equal scores.
    LeadershipSuitability bestSuitability() const;
    bool isLeader() const { return currentRole != LeadershipRole::member; }
};

struct LeadershipDashboardData {
    QString associationName = QStringLiteral("Association");
    QString associationTimezone;           // the association's IANA zone, empty when unknown
    QList<LeadershipMemberRecord> members; // highest readiness first
    QList<LeadershipHistoryEntry> history; // newest first
    int totalMembers = 0;
    int currentExecutives = 0;
    int qualifiedCount = 0;
    int duesCompliantCount = 0;
    int highActivityCount = 0;
    int recommendedCount = 0;
    QList<LeadershipRole> vacantRoles;
};

// The arguments of LeadershipFilters::copyWith: every field given replaces its value.
struct LeadershipFiltersChange {
    std::optional<QString> query;
    std::optional<LeadershipRole> selectedRole;
    bool clearRole = false;
    std::optional<double> minimumAttendance;
    std::optional<double> minimumActivity;
    std::optional<double> minimumDuesCompliance;
    std::optional<double> minimumVotingParticipation;
    std::optional<LeadershipFilterTab> currentTab;
    std::optional<LeadershipSortOption> sortOption;
};

struct LeadershipFilters {
    QString query;
    std::optional<LeadershipRole> selectedRole;
    double minimumAttendance = 0;
    double minimumActivity = 0;
    double minimumDuesCompliance = 0;
    double minimumVotingParticipation = 0;
    LeadershipFilterTab currentTab = LeadershipFilterTab::allMembers;
    LeadershipSortOption sortOption = LeadershipSortOption::highestScore;

    LeadershipFilters copyWith(const LeadershipFiltersChange &change = {}) const;
    bool operator==(const LeadershipFilters &) const = default;
};

} // namespace kelmar::role_assignment
