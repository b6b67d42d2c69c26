#include "core/navigation/auth_destination.h"

#include "features/assoc_admin/pages/assoc_admin_dashboard.h"
#include "features/auth/welcome/welcome_survey_page.h"
#include "features/inactive_association/pages/inactive_association_center_page.h"
#include "features/inactive_user/pages/inactive_user_support_page.h"
#include "features/member/pages/member_dashboard.h"
#include "features/secretary/pages/secretary_dashboard.h"
#include "features/super_admin/pages/super_admin_dashboard.h"
#include "features/super_admin/pages/super_admin_invite_password_page.h"
#include "features/treasurer/pages/treasurer_dashboard.h"
#include "features/welcome/welcome_landing_page.h"

// The onboarding pages may live in the onboarding feature's own namespace.
namespace kelmar::auth {}

namespace kelmar::core {

QString authScreenClassName(AuthScreen screen) {
    switch (screen) {
    case AuthScreen::WelcomeLanding:
        return QStringLiteral("WelcomeLandingPage");
    case AuthScreen::SuperAdminInvitePassword:
        return QStringLiteral("SuperAdminInvitePasswordPage");
    case AuthScreen::SuperAdminDashboard:
        return QStringLiteral("SuperAdminDashboard");
    case AuthScreen::AssocAdminDashboard:
        return QStringLiteral("AssocAdminDashboard");
    case AuthScreen::TreasurerDashboard:
        return QStringLiteral("TreasurerDashboard");
    case AuthScreen::SecretaryDashboard:
        return QStringLiteral("SecretaryDashboard");
    case AuthScreen::MemberDashboard:
        return QStringLiteral("MemberDashboard");
    case AuthScreen::InactiveAssociationCenter:
        return QStringLiteral("InactiveAssociationCenterPage");
    case AuthScreen::InactiveUserSupport:
        return QStringLiteral("InactiveUserSupportPage");
    case AuthScreen::WelcomeSurvey:
        return QStringLiteral("WelcomeSurveyPage");
    }
    return {};
}

QWidget *buildAuthDestination(const AuthDestination &destination, QWidget *parent) {
    using namespace kelmar::auth;
    switch (destination.screen) {
    case AuthScreen::WelcomeLanding:
        break;
    case AuthScreen::SuperAdminInvitePassword:
        return new SuperAdminInvitePasswordPage(parent);
    case AuthScreen::SuperAdminDashboard:
        return new SuperAdminDashboard(parent);
    case AuthScreen::AssocAdminDashboard:
        return new AssocAdminDashboard(parent);
    case AuthScreen::TreasurerDashboard:
        return new TreasurerDashboard(parent);
    case AuthScreen::SecretaryDashboard:
        return new SecretaryDashboard(parent);
    case AuthScreen::MemberDashboard:
        return new MemberDashboard(parent);
    case AuthScreen::InactiveAssociationCenter:
        return new InactiveAssociationCenterPage(parent);
    case AuthScreen::InactiveUserSupport:
        return new InactiveUserSupportPage(std::nullopt, parent);
    case AuthScreen::WelcomeSurvey:
        return new WelcomeSurveyPage(destination.associationName, parent);
    }
    return new WelcomeLandingPage(parent);
}

} // namespace kelmar::core
