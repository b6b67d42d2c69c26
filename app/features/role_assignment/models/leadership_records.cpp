/*
 * Turns the leadership enumerations into screen labels, stored names and colours, reads roles and
 * sources back from text, and carries the few operations of the record types. The role functions
 * share one table, which slugOf and labelOf index with the role's own value; the other
 * enumerations go through a switch each. Reading text does not fail: an unknown role becomes
 * member and an unknown source becomes manual. The records' methods change nothing in their object
 * and return copies.
 */
#include "features/role_assignment/models/leadership_records.h"

namespace kelmar::role_assignment {

namespace {

// One row of the role table. The texts point to string literals, so a row owns nothing and can be
// constexpr.
struct RoleNames {
    LeadershipRole role;
    const char *slug;
    const char *label;
};

// Row n must belong to the role whose enumeration value is n, because slugOf and labelOf index
// with int(role): president has the value 1 and reads the second row. Nothing checks this, so a
// new role needs its row at the same position as in the enumeration.
constexpr RoleNames kRoles[] = {
    {LeadershipRole::assocAdmin, "assoc_admin", "Association Administrator"},
    {LeadershipRole::president, "president", "President"},
    {LeadershipRole::chairperson, "chairperson", "Chairperson"},
    {LeadershipRole::viceChairperson, "vice_chairperson", "Vice Chairperson"},
    {LeadershipRole::treasurer, "treasurer", "Treasurer"},
    {LeadershipRole::secretary, "secretary", "Secretary"},
    {LeadershipRole::assistantSecretary, "assistant_secretary", "Assistant Secretary"},
    {LeadershipRole::financialSecretary, "financial_secretary", "Financial Secretary"},
    {LeadershipRole::publicRelationsOfficer, "public_relations_officer",
     "Public Relations Officer"},
    {LeadershipRole::member, "member", "Member"},
};

} // namespace

// The list is built from the table on the first call and kept for the life of the program, so
// callers may hold the reference.
const QList<LeadershipRole> &allLeadershipRoles() {
    static const QList<LeadershipRole> roles = [] {
        QList<LeadershipRole> out;
        for (const RoleNames &r : kRoles)
            out << r.role;
        return out;
    }();
    return roles;
}

QString slugOf(LeadershipRole role) {
    return QString::fromLatin1(kRoles[int(role)].slug);
}

QString labelOf(LeadershipRole role) {
    return QString::fromLatin1(kRoles[int(role)].label);
}

// Example: " Vice Chairperson " becomes "vice chairperson", which misses the slug
// "vice_chairperson" but equals the lower-cased label of that row. Empty text matches no row and
// ends as member.
LeadershipRole leadershipRoleFromSlug(const QString &text) {
    const QString key = text.trimmed().toLower();
    for (const RoleNames &r : kRoles)
        if (key == QLatin1String(r.slug) || key == QString::fromLatin1(r.label).trimmed().toLower())
            return r.role;
    return LeadershipRole::member;
}

QString labelOf(LeadershipAssignmentSource source) {
    switch (source) {
    case LeadershipAssignmentSource::manual:
        return QStringLiteral("Manual");
    case LeadershipAssignmentSource::recommendation:
        return QStringLiteral("Recommended");
    case LeadershipAssignmentSource::voteBased:
        return QStringLiteral("Vote-based");
    }
    // Reached only by a value outside the enumeration. With no default label above, a compiler's
    // switch warning can point at a member added later.
    return {};
}

// These texts are read back by assignmentSourceFromStored. If one were changed, values stored
// under the old text would read as manual.
QString storedNameOf(LeadershipAssignmentSource source) {
    switch (source) {
    case LeadershipAssignmentSource::manual:
        return QStringLiteral("manual");
    case LeadershipAssignmentSource::recommendation:
        return QStringLiteral("recommendation");
    case LeadershipAssignmentSource::voteBased:
        return QStringLiteral("voteBased");
    }
    return {};
}

// Compares through storedNameOf, so both directions share one spelling. Case counts and nothing is
// trimmed: "votebased" gives manual.
LeadershipAssignmentSource assignmentSourceFromStored(const QString &text) {
    for (LeadershipAssignmentSource s : allLeadershipAssignmentSources())
        if (text == storedNameOf(s))
            return s;
    return LeadershipAssignmentSource::manual;
}

QString labelOf(LeadershipTrustStatus status) {
    switch (status) {
    case LeadershipTrustStatus::trusted:
        return QStringLiteral("Trusted");
    case LeadershipTrustStatus::stable:
        return QStringLiteral("Stable");
    // The text on screen differs from the member's name, and the needsReview tab below shows the
    // same words.
    case LeadershipTrustStatus::atRisk:
        return QStringLiteral("Needs Review");
    }
    return {};
}

QColor colorOf(LeadershipTrustStatus status) {
    switch (status) {
    case LeadershipTrustStatus::trusted:
        return QColor(0x10, 0xB9, 0x81);
    case LeadershipTrustStatus::stable:
        return QColor(0xF5, 0x9E, 0x0B);
    case LeadershipTrustStatus::atRisk:
        return QColor(0xEF, 0x44, 0x44);
    }
    return {};
}

QString labelOf(LeadershipFilterTab tab) {
    switch (tab) {
    case LeadershipFilterTab::allMembers:
        return QStringLiteral("All Members");
    case LeadershipFilterTab::recommended:
        return QStringLiteral("Recommended");
    case LeadershipFilterTab::currentLeaders:
        return QStringLiteral("Current Leaders");
    case LeadershipFilterTab::highPerformance:
        return QStringLiteral("High Performance");
    case LeadershipFilterTab::needsReview:
        return QStringLiteral("Needs Review");
    case LeadershipFilterTab::roleChanges:
        return QStringLiteral("Role Changes");
    case LeadershipFilterTab::voteBasedAssignments:
        return QStringLiteral("Vote-Based Assignments");
    }
    return {};
}

QString labelOf(LeadershipSortOption option) {
    switch (option) {
    case LeadershipSortOption::highestScore:
        return QStringLiteral("Highest score");
    case LeadershipSortOption::mostActive:
        return QStringLiteral("Most active");
    case LeadershipSortOption::bestAttendance:
        return QStringLiteral("Best attendance");
    case LeadershipSortOption::bestDuesCompliance:
        return QStringLiteral("Best dues compliance");
    case LeadershipSortOption::latestActive:
        return QStringLiteral("Latest active");
    case LeadershipSortOption::currentlyMemberOnly:
        return QStringLiteral("Currently member only");
    case LeadershipSortOption::currentRoleHolders:
        return QStringLiteral("Current role holders");
    }
    return {};
}

const QList<LeadershipFilterTab> &allLeadershipFilterTabs() {
    static const QList<LeadershipFilterTab> tabs{
        LeadershipFilterTab::allMembers,          LeadershipFilterTab::recommended,
        LeadershipFilterTab::currentLeaders,      LeadershipFilterTab::highPerformance,
        LeadershipFilterTab::needsReview,         LeadershipFilterTab::roleChanges,
        LeadershipFilterTab::voteBasedAssignments};
    return tabs;
}

// The hub selects a row of its sort box with int(sortOption), so this list must keep the order of
// the enumeration.
const QList<LeadershipSortOption> &allLeadershipSortOptions() {
    static const QList<LeadershipSortOption> options{
        LeadershipSortOption::highestScore,      LeadershipSortOption::mostActive,
        LeadershipSortOption::bestAttendance,    LeadershipSortOption::bestDuesCompliance,
        LeadershipSortOption::latestActive,      LeadershipSortOption::currentlyMemberOnly,
        LeadershipSortOption::currentRoleHolders};
    return options;
}

const QList<LeadershipAssignmentSource> &allLeadershipAssignmentSources() {
    static const QList<LeadershipAssignmentSource> sources{
        LeadershipAssignmentSource::manual, LeadershipAssignmentSource::recommendation,
        LeadershipAssignmentSource::voteBased};
    return sources;
}

// A role without an entry gets a verdict with score 0 and no lists, so it is never recommended.
// The lookup is a constFind, which leaves the map as it was.
LeadershipSuitability LeadershipMemberRecord::suitabilityFor(LeadershipRole role) const {
    const auto it = suitabilityByRole.constFind(role);
    if (it != suitabilityByRole.constEnd())
        return *it;
    LeadershipSuitability none;
    none.role = role;
    none.summary = QStringLiteral("No recommendation available yet.");
    return none;
}

// With an empty map the result is the empty verdict for assocAdmin. Scores of 70, 82 and 82 give
// the second entry, since the third is not greater.
LeadershipSuitability LeadershipMemberRecord::bestSuitability() const {
    LeadershipSuitability best = suitabilityFor(LeadershipRole::assocAdmin);
    bool found = false;
    // the map iterates in catalogue order, so a strict comparison keeps the earlier role
    for (const LeadershipSuitability &s : suitabilityByRole) {
        // The first entry replaces the starting value whatever its score. Without the flag, a map
        // holding only president with score 0 would return the assocAdmin placeholder.
        if (!found || s.score > best.score)
            best = s;
        found = true;
    }
    return best;
}

// Starts from a copy, and a field left empty in the change keeps its present value.
LeadershipFilters LeadershipFilters::copyWith(const LeadershipFiltersChange &change) const {
    LeadershipFilters next = *this;
    if (change.query)
        next.query = *change.query;
    if (change.selectedRole)
        next.selectedRole = change.selectedRole;
    // An empty selectedRole means unchanged, so removing the role needs this flag of its own. It
    // is applied after selectedRole and wins when both are given.
    if (change.clearRole)
        next.selectedRole.reset();
    if (change.minimumAttendance)
        next.minimumAttendance = *change.minimumAttendance;
    if (change.minimumActivity)
        next.minimumActivity = *change.minimumActivity;
    if (change.minimumDuesCompliance)
        next.minimumDuesCompliance = *change.minimumDuesCompliance;
    if (change.minimumVotingParticipation)
        next.minimumVotingParticipation = *change.minimumVotingParticipation;
    if (change.currentTab)
        next.currentTab = *change.currentTab;
    if (change.sortOption)
        next.sortOption = *change.sortOption;
    return next;
}

} // namespace kelmar::role_assignment
