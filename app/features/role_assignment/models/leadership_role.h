// The leadership role catalogue. The declaration order is the catalogue order used everywhere
// (pickers, per-member suitability, vacancies, ties between equal scores). Users' rows and the
// role history store the slug; older rows and the activity metadata may hold the label, which
// fromSlug reads back too.
#pragma once

#include <QList>
#include <QString>

namespace kelmar::role_assignment {

enum class LeadershipRole {
    assocAdmin,
    president,
    chairperson,
    viceChairperson,
    treasurer,
    secretary,
    assistantSecretary,
    financialSecretary,
    publicRelationsOfficer,
    member
};

// All ten, in catalogue order.
const QList<LeadershipRole> &allLeadershipRoles();
QString slugOf(LeadershipRole role);
QString labelOf(LeadershipRole role);
// Trimmed and lower-cased, the first role whose slug or label matches; anything else: member.
LeadershipRole leadershipRoleFromSlug(const QString &text);

} // namespace kelmar::role_assignment
