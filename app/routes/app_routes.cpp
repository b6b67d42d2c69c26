// The composition: the feature pages that core's navigation, first-screen resolution, status
// guard and root view open, registered into core's slots when the library loads (before any
// start-up or test runs), as the features fill the cache manager's slots.
#include "core/app/home_screen.h"
#include "core/navigation/auth_destination.h"
#include "features/assoc_admin/pages/assoc_admin_dashboard.h"
#include "features/auth/welcome/welcome_survey_page.h"
#include "features/inactive_association/pages/inactive_association_center_page.h"
#include "features/inactive_user/pages/inactive_user_support_page.h"
#include "features/member/pages/member_dashboard.h"
#include "features/messaging/notifications/notice_pages.h"
#include "features/secretary/pages/secretary_dashboard.h"
#include "features/shared/widgets/coming_soon_card.h"
#include "features/splash/splash_screen.h"
#include "features/super_admin/pages/super_admin_dashboard.h"
#include "features/super_admin/pages/super_admin_invite_password_page.h"
#include "features/treasurer/pages/treasurer_dashboard.h"
#include "features/voting/pages/vote_details_page.h"
#include "features/welcome/welcome_landing_page.h"

// The onboarding pages may live in the onboarding feature's own namespace.
namespace kelmar::auth {}

namespace kelmar::app {

namespace {

using core::AuthDestination;
using core::AuthScreen;

// A page made with its parent only.
template<class Page> core::AuthScreenFactory plain() {
    return [](const AuthDestination &, QWidget *parent) -> QWidget * {
        return new Page(parent);
    };
}

void registerAppRoutes() {
    using namespace kelmar::auth;
    core::registerAuthScreen(AuthScreen::WelcomeLanding, plain<WelcomeLandingPage>());
    core::registerAuthScreen(AuthScreen::SuperAdminInvitePassword,
                             plain<SuperAdminInvitePasswordPage>());
    core::registerAuthScreen(AuthScreen::SuperAdminDashboard, plain<SuperAdminDashboard>());
    core::registerAuthScreen(AuthScreen::AssocAdminDashboard, plain<AssocAdminDashboard>());
    core::registerAuthScreen(AuthScreen::TreasurerDashboard, plain<TreasurerDashboard>());
    core::registerAuthScreen(AuthScreen::SecretaryDashboard, plain<SecretaryDashboard>());
    core::registerAuthScreen(AuthScreen::MemberDashboard, plain<MemberDashboard>());
    core::registerAuthScreen(AuthScreen::InactiveAssociationCenter,
                             plain<InactiveAssociationCenterPage>());
    core::registerAuthScreen(AuthScreen::InactiveUserSupport,
                             [](const AuthDestination &, QWidget *parent) -> QWidget * {
                                 return new InactiveUserSupportPage(std::nullopt, parent);
                             });
    core::registerAuthScreen(AuthScreen::WelcomeSurvey,
                             [](const AuthDestination &destination, QWidget *parent) -> QWidget * {
                                 return new WelcomeSurveyPage(destination.associationName, parent);
                             });

    registerHomeScreen(HomeScreen::Splash, [](QWidget *parent) -> QWidget * {
        return new SplashScreen(kSplashMinimumDisplayTime, parent);
    });
    registerHomeScreen(HomeScreen::SuperAdminInvitePassword, [](QWidget *parent) -> QWidget * {
        return new SuperAdminInvitePasswordPage(parent);
    });

    // The meeting and vote pages a notice opens, standing in until those pages are built.
    const auto standIn = [](const QString &title, const QString &name) {
        return [title, name](messaging::ViewerRole, QString) -> QWidget * {
            auto *page = new ComingSoonPage(title);
            page->setObjectName(name);
            return page;
        };
    };
    messaging::noticePageFactories().meetingDetails =
        standIn(QStringLiteral("Meeting Details"), QStringLiteral("MeetingDetailsPage"));
    messaging::noticePageFactories().voteDetails = [](messaging::ViewerRole role,
                                                      QString voteId) -> QWidget * {
        using meetings::MeetingsRole;
        using messaging::ViewerRole;
        const MeetingsRole asMeetings = role == ViewerRole::assocAdmin   ? MeetingsRole::assocAdmin
                                        : role == ViewerRole::secretary  ? MeetingsRole::secretary
                                        : role == ViewerRole::treasurer  ? MeetingsRole::treasurer
                                        : role == ViewerRole::superAdmin ? MeetingsRole::superAdmin
                                                                         : MeetingsRole::member;
        return new voting::VoteDetailsPage(asMeetings, std::move(voteId));
    };
}

const bool registered = [] {
    registerAppRoutes();
    return true;
}();

} // namespace

} // namespace kelmar::app
