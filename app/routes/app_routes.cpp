// The composition: the feature pages that core's navigation, first-screen resolution, status
// guard and root view open, registered into core's slots when the library loads (before any
// start-up or test runs), as the features fill the cache manager's slots.
#include "core/app/home_screen.h"
#include "core/backend/backend_client.h"
#include "core/navigation/auth_destination.h"
#include "core/navigation/page_destinations.h"
#include "core/navigation/role_home.h"
#include "features/assoc_admin/pages/assoc_admin_dashboard.h"
#include "features/auth/welcome/welcome_survey_page.h"
#include "features/community/pages/community_profile_page.h"
#include "features/documents/services/document_service.h"
#include "features/documents/widgets/documents_ui.h"
#include "features/inactive_association/pages/inactive_association_center_page.h"
#include "features/inactive_user/pages/inactive_user_support_page.h"
#include "features/live_meetings/pages/live_meeting_room_page.h"
#include "features/live_meetings/pages/schedule_live_meeting_page.h"
#include "features/live_meetings/widgets/live_meetings_widgets.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/meetings/services/meetings_service.h"
#include "features/member/pages/member_dashboard.h"
#include "features/members/models/member_model.h"
#include "features/members/pages/bulk_members_actions_page.h"
#include "features/members/pages/member_directory_pages.h"
#include "features/messaging/notifications/notice_pages.h"
#include "features/messaging/pages/chat_page.h"
#include "features/secretary/pages/secretary_dashboard.h"
#include "features/splash/splash_screen.h"
#include "features/super_admin/console_routes.h"
#include "features/super_admin/pages/super_admin_dashboard.h"
#include "features/super_admin/pages/super_admin_invite_password_page.h"
#include "features/treasurer/pages/treasurer_dashboard.h"
#include "features/voting/pages/vote_details_page.h"
#include "features/voting/voting.h"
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

meetings::MeetingsRole meetingsRole(messaging::ViewerRole role) {
    switch (role) {
    case messaging::ViewerRole::assocAdmin:
        return meetings::MeetingsRole::assocAdmin;
    case messaging::ViewerRole::secretary:
        return meetings::MeetingsRole::secretary;
    case messaging::ViewerRole::treasurer:
        return meetings::MeetingsRole::treasurer;
    case messaging::ViewerRole::superAdmin:
        return meetings::MeetingsRole::superAdmin;
    case messaging::ViewerRole::member:
        break;
    }
    return meetings::MeetingsRole::member;
}

QCoro::Task<> downloadMeetingFile(QWidget *context, meetings::MeetingFile file) {
    // Named locals: GCC 12 destroys braced temporaries of an awaited call twice.
    const documents::DocumentService service;
    const documents::DownloadLook look;
    const std::function<QCoro::Task<>()> noReload;
    co_await documents::runDownloadFlow(context, service, file.row, look, noReload);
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

    // A page going home opens the dashboard of the signed-in user's role.
    core::registerRoleHome([](const QString &role) -> QWidget * {
        if (role == QLatin1String("assoc_admin"))
            return new AssocAdminDashboard;
        if (role == QLatin1String("secretary"))
            return new SecretaryDashboard;
        if (role == QLatin1String("treasurer"))
            return new TreasurerDashboard;
        return new MemberDashboard;
    });

    // The pages one feature opens in another's room.
    core::registerCommunityProfile([](const QString &userId) -> QWidget * {
        return new community::CommunityProfilePage(userId);
    });
    core::registerUserChat([](const QJsonObject &userRow) -> QWidget * {
        try {
            return new messaging::ChatPage(members::MemberModel::fromJson(userRow));
        } catch (const std::exception &) {
            // A row the member reader refuses.
            return nullptr;
        }
    });
    core::registerMemberList([]() -> QWidget * { return new members::MembersPage; });
    core::registerBulkMemberActions([]() -> QWidget * { return new BulkMembersActionsPage; });

    registerHomeScreen(HomeScreen::Splash, [](QWidget *parent) -> QWidget * {
        return new SplashScreen(kSplashMinimumDisplayTime, parent);
    });
    registerHomeScreen(HomeScreen::SuperAdminInvitePassword, [](QWidget *parent) -> QWidget * {
        return new SuperAdminInvitePasswordPage(parent);
    });

    super_admin::registerConsoleRoutes();

    // The pages a notice opens, in the viewer's role.
    messaging::noticePageFactories().meetingDetails = [](messaging::ViewerRole role,
                                                         QString meetingId) -> QWidget * {
        return new meetings::MeetingDetailsPage(meetingsRole(role), std::move(meetingId));
    };
    messaging::noticePageFactories().voteDetails = [](messaging::ViewerRole role,
                                                      QString voteId) -> QWidget * {
        return new voting::VoteDetailsPage(meetingsRole(role), std::move(voteId));
    };

    // A meeting's files are documents of the private library: they download through it.
    meetings::MeetingsService::fileDownloader() = &downloadMeetingFile;
    // Its details list the votes linked to it, and managers start one from there.
    meetings::MeetingDetailsPage::linkedVotesFactory() =
        [](QString meetingId, QString title, QString category,
           meetings::MeetingsRole role) -> QWidget * {
        // The votes are read through the app's own backend client.
        if (!core::BackendClient::hasInstance())
            return nullptr;
        return new voting::MeetingLinkedVotesCard(std::move(meetingId), std::move(title),
                                                  std::move(category), role);
    };
    // The live meetings hub and the dashboards' live card open a meeting's room.
    live_meetings::liveMeetingRoomPageFactory() = [](const QString &meetingId) -> QWidget * {
        return new live_meetings::LiveMeetingRoomPage(meetingId);
    };
    // Hosts schedule a live meeting linked to the one they are looking at.
    meetings::MeetingDetailsPage::liveSchedulerFactory() = [](QString meetingId) -> QWidget * {
        return new live_meetings::ScheduleLiveMeetingPage(std::move(meetingId));
    };
}

const bool registered = [] {
    registerAppRoutes();
    return true;
}();

} // namespace

} // namespace kelmar::app
