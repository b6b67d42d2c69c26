// The notification, message and announcement pages. They stand in under their own names, built with
// exactly the arguments the callers give, and show their title over the "Coming Soon" card until
// the feature is built.
#pragma once

#include "features/messaging/pages/chat_page.h"
#include "features/messaging/pages/messages_page.h"
#include "features/shared/widgets/coming_soon_card.h"

namespace kelmar::messaging {

class NotificationsPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit NotificationsPage(QWidget *parent = nullptr);
};

class AllAnnouncementsPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit AllAnnouncementsPage(QWidget *parent = nullptr);
};

} // namespace kelmar::messaging
