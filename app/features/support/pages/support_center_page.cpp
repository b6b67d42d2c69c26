#include "features/support/pages/support_center_page.h"

namespace kelmar::support {

SupportCenterPage::SupportCenterPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Support"), parent) {
    setObjectName(QStringLiteral("SupportCenterPage"));
}

AutomationCenterPage::AutomationCenterPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Automation"), parent) {
    setObjectName(QStringLiteral("AutomationCenterPage"));
}

} // namespace kelmar::support
