#include "features/inactive_association/pages/inactive_association_center_page.h"

namespace kelmar {

bool isRecoveryCenterOpen = false;

InactiveAssociationCenterPage::InactiveAssociationCenterPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("InactiveAssociationCenterPage"));
    isRecoveryCenterOpen = true;
}

InactiveAssociationCenterPage::~InactiveAssociationCenterPage() {
    isRecoveryCenterOpen = false;
}

} // namespace kelmar
