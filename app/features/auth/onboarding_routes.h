// Where the onboarding pages hand over to screens of other subsystems: the first-screen
// resolution after a sign-in or the welcome survey, the public association directory and the
// member import page. Each is a replaceable factory, so that the subsystem owning the screen
// plugs it in and tests can answer it; the defaults keep the pages usable on their own.
#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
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

// With a `limit`, running into it throws TimeoutException; the resolution runs on to its end
// without signing anyone out.
QCoro::Task<QWidget *> resolveFirstScreen(core::BackendClient *client,
                                          bool allowAssocAdminSurvey = true,
                                          std::chrono::milliseconds limit = {});
// Installs a resolver; an empty one restores the default. Returns the previous one.
FirstScreenResolver replaceFirstScreenResolver(FirstScreenResolver resolver);

// The public association directory (the landing page's "Join Communities").
QWidget *buildJoinCommunitiesPage();
PageFactory replaceJoinCommunitiesPageFactory(PageFactory factory);

// The member import page (the survey's "Import Existing Members").
QWidget *buildImportMemberPage();
PageFactory replaceImportMemberPageFactory(PageFactory factory);

} // namespace kelmar::auth
