// What the paused-user support page shows a user whose own account is inactive: who they are,
// their association, and whom to ask for reactivation (the association's administrator, else the
// association itself). Built once by InactiveUserSupportService and never changed.
#pragma once

#include "core/navigation/role_dashboard_factory.h"

#include <QString>

namespace kelmar {

struct InactiveUserSupportData {
    QString userName;
    QString userEmail;
    QString roleSlug;
    bool isActive = false;
    QString associationName;
    QString adminName;
    QString adminEmail;
    QString adminPhone;
    QString associationEmail;
    QString associationPhone;

    QString preferredEmail() const {
        return (adminEmail.trimmed().isEmpty() ? associationEmail : adminEmail).trimmed();
    }
    QString preferredPhone() const {
        return (adminPhone.trimmed().isEmpty() ? associationPhone : adminPhone).trimmed();
    }
    bool hasEmailContact() const { return !preferredEmail().isEmpty(); }
    bool hasPhoneContact() const { return !preferredPhone().isEmpty(); }
};

// The role rule the first-screen resolution shares.
using core::isRestrictedInactiveUserRole;

} // namespace kelmar
