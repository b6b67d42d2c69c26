/*
 * Defines the two providers and ties the controller to the session. The controller's factory
 * installs the sign-out handler first, then builds the controller on the shared service and starts
 * its first load. The handler finds the controller through the root scope.
 */
#include "features/automation/providers/automation_providers.h"

#include "core/backend/auth_client.h"
#include "core/backend/backend_client.h"
#include "core/providers/provider_scope.h"

#include <QPointer>

namespace kelmar::automation {

namespace {

// The bundle belongs to the signed-in user: it goes with the session.
void clearOnSignOut() {
    static QPointer<core::AuthClient> followed;
    if (!core::BackendClient::hasInstance())
        return;
    core::AuthClient *auth = &core::BackendClient::instance().auth();
    // The factory may run more than once, so a client already followed is not connected twice. The
    // QPointer goes null when that client dies, which lets its successor be connected.
    if (followed == auth)
        return;
    followed = auth;
    QObject::connect(auth, &core::AuthClient::authStateChanged, auth,
                     [](core::AuthChangeEvent event) {
                         core::ProviderScope &scope = core::ProviderScope::root();
                         // Checked before the read, so a sign-out touches only a controller the
                         // scope already holds.
                         if (event == core::AuthChangeEvent::SignedOut &&
                             scope.contains(automationCenterControllerProvider))
                             scope.read(automationCenterControllerProvider).clear();
                     });
}

} // namespace

const core::Provider<std::shared_ptr<AutomationCenterService>> automationCenterServiceProvider{
    [](core::Ref) { return std::make_shared<AutomationCenterService>(); },
    core::ProviderOptions{false, QStringLiteral("automationCenterServiceProvider")}};

const core::NotifierProvider<AutomationCenterController> automationCenterControllerProvider{
    [](core::Ref ref) {
        clearOnSignOut();
        auto controller = std::make_unique<AutomationCenterController>(
            ref.watch(automationCenterServiceProvider));
        controller->load();
        return controller;
    },
    core::ProviderOptions{false, QStringLiteral("automationCenterControllerProvider")}};

} // namespace kelmar::automation
