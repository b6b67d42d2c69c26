#include "core/app/shell_hooks.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/providers/theme_provider.h"
#include "core/theme/theme_backend_sync.h"
#include "core/theme/theme_preference.h"

#include <QObject>

namespace kelmar::app {

namespace {

// Keeps the theme subscription alive exactly as long as the root view.
class ThemeFollower : public QObject {
public:
    ThemeFollower(QObject *owner, core::Subscription subscription)
        : QObject(owner)
        , m_subscription(std::move(subscription)) {}

private:
    core::Subscription m_subscription;
};

} // namespace

QCoro::Task<> initializeBackendClient(QFuture<void> firstFrameDrawn) {
    core::startSupabaseInitialization(std::move(firstFrameDrawn));
    // The theme follows the signed-in user: read at start and at each sign-in, written on each
    // switch.
    core::installBackendThemeSync();
    co_return;
}

QCoro::Task<> loadThemeAndStartProviderScope() {
    const core::ThemeMode mode = co_await core::loadCachedTheme();
    core::ProviderScope::startRoot({core::themeModeOverride(mode)});
}

void followTheme(QWidget *rootView) {
    // Applies the start mode now, before the first frame, and every later change.
    new ThemeFollower(rootView, core::applyThemeMode(core::ProviderScope::root()));
}

QWidget *createRootNavigator(QWidget *home, QWidget *parent) {
    auto *navigator =
        new core::AppNavigator(parent, &core::appNavigatorKey, {&core::appNavigationObserver});
    navigator->setObjectName(QStringLiteral("RootNavigator"));
    // The home screen's route completes only if it is ever popped; nobody waits for it.
    navigator->setInitialRoute(home);
    return navigator;
}

} // namespace kelmar::app
