#include "core/app/shell_hooks.h"

#include "core/backend/backend_client.h"
#include "core/providers/provider_scope.h"
#include "core/providers/theme_provider.h"
#include "core/theme/theme_preference.h"

#include <QObject>
#include <QStackedWidget>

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

QCoro::Task<> initializeBackendClient() {
    co_await core::ensureSupabaseInitialized();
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
    // Stand-in until the navigator exists: a stack whose only page is `home`.
    auto *stack = new QStackedWidget(parent);
    stack->setObjectName(QStringLiteral("RootNavigator"));
    stack->addWidget(home);
    return stack;
}

} // namespace kelmar::app
