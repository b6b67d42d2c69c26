#include "features/super_admin/pages/super_admin_dashboard.h"

namespace kelmar {

SuperAdminDashboard::SuperAdminDashboard(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SuperAdminDashboard"));
}

} // namespace kelmar
