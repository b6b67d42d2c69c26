/*
 * Each constructor hands a fixed title to ComingSoonPage and then sets the object name, so that
 * name stands once the base part is built.
 */
#include "features/messaging/pages/messaging_pages.h"

namespace kelmar::messaging {

NotificationsPage::NotificationsPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Notifications"), parent) {
    setObjectName(QStringLiteral("NotificationsPage"));
}

AllAnnouncementsPage::AllAnnouncementsPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Announcements"), parent) {
    setObjectName(QStringLiteral("AllAnnouncementsPage"));
}

} // namespace kelmar::messaging
