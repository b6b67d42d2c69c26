#include "features/super_admin/pages/super_admin_invite_password_page.h"

namespace kelmar {

SuperAdminInvitePasswordPage::SuperAdminInvitePasswordPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SuperAdminInvitePasswordPage"));
}

} // namespace kelmar
