#include "features/assoc_admin/pages/assoc_admin_dashboard.h"

namespace kelmar {

AssocAdminDashboard::AssocAdminDashboard(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AssocAdminDashboard"));
}

} // namespace kelmar
