// The messaging pages in one include: notifications, the conversation list, the one-to-one chat
// and the announcements.
#pragma once

#include "features/messaging/pages/all_announcements_page.h"
#include "features/messaging/pages/chat_page.h"
#include "features/messaging/pages/messages_page.h"
#include "features/messaging/pages/notifications_page.h"
