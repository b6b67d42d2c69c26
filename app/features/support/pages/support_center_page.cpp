#include "features/support/pages/support_center_page.h"

namespace kelmar::support {

SupportCenterPage::SupportCenterPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Support"), parent) {
    setObjectName(QStringLiteral("SupportCenterPage"));
}

} // namespace kelmar::support
