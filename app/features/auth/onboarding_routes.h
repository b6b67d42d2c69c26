// Where the onboarding pages hand over to screens of other subsystems: the first-screen
// resolution after a sign-in or the welcome survey, the public association directory and the
// member import page. Each is a replaceable factory, so that the subsystem owning the screen
// plugs it in and tests can answer it; the defaults keep the pages usable on their own.
#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kelmar::core {
class BackendClient;
}

namespace kelmar::auth {

// The first screen for the current session (`allowAssocAdminSurvey` false skips the welcome
// survey). Sets no time-out of its own; callers choose one. Failures go to the caller.
using FirstScreenResolver =
    std::function<QCoro::Task<QWidget *>(core::BackendClient *client, bool allowAssocAdminSurvey)>;
using PageFactory = std::function<QWidget *()>;

QCoro::Task<QWidget *> resolveFirstScreen(core::BackendClient *client,
                                          bool allowAssocAdminSurvey = true);
// Installs a resolver; an empty one restores the default. Returns the previous one.
FirstScreenResolver replaceFirstScreenResolver(FirstScreenResolver resolver);

// The public association directory (the landing page's "Join Communities").
QWidget *buildJoinCommunitiesPage();
PageFactory replaceJoinCommunitiesPageFactory(PageFactory factory);

// The member import page (the survey's "Import Existing Members").
QWidget *buildImportMemberPage();
PageFactory replaceImportMemberPageFactory(PageFactory factory);

// The default resolution of this subsystem, used until the shell's one is plugged in: no
// session gives the landing page; an association administrator without the survey gets the
// survey (when allowed); everyone else a plain signed-in screen.
QCoro::Task<QWidget *> defaultFirstScreen(core::BackendClient *client, bool allowAssocAdminSurvey);

} // namespace kelmar::auth
