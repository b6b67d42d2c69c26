/*
 * Each of the three constructors hands ComingSoonPage the title to show and gives the widget its
 * class name as object name, so that it can be found by that name.
 */
#include "features/members/pages/member_directory_pages.h"

namespace kelmar::members {

MembersIndexPage::MembersIndexPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Members"), parent) {
    setObjectName(QStringLiteral("MembersIndexPage"));
}

MembersPage::MembersPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Members Directory"), parent) {
    setObjectName(QStringLiteral("MembersPage"));
}

AllActivitiesPage::AllActivitiesPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Activity Log"), parent) {
    setObjectName(QStringLiteral("AllActivitiesPage"));
}

} // namespace kelmar::members
