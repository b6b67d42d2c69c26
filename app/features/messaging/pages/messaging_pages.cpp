#include "features/messaging/pages/messaging_pages.h"

namespace kelmar::messaging {

MessagesPage::MessagesPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Messages"), parent) {
    setObjectName(QStringLiteral("MessagesPage"));
}

} // namespace kelmar::messaging
