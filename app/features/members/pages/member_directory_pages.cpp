#include "features/members/pages/member_directory_pages.h"

namespace kelmar::members {

MembersIndexPage::MembersIndexPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Members"), parent) {
    setObjectName(QStringLiteral("MembersIndexPage"));
}

PendingRequestsPage::PendingRequestsPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Pending Requests"), parent) {
    setObjectName(QStringLiteral("PendingRequestsPage"));
}

MembersPage::MembersPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Members Directory"), parent) {
    setObjectName(QStringLiteral("MembersPage"));
}

AddMemberPage::AddMemberPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Add Member"), parent) {
    setObjectName(QStringLiteral("AddMemberPage"));
}

AllActivitiesPage::AllActivitiesPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Activity Log"), parent) {
    setObjectName(QStringLiteral("AllActivitiesPage"));
}

} // namespace kelmar::members
