#include "core/app/shell_hooks.h"

#include <QStackedWidget>

namespace kelmar::app {

QCoro::Task<> initializeBackendClient() {
    // The backend client's own initialisation plugs in here.
    co_return;
}

QCoro::Task<> loadThemeAndStartProviderScope() {
    // The theme's cached-mode load and the root provider scope plug in here.
    co_return;
}

void followTheme(QWidget *rootView) {
    Q_UNUSED(rootView);
}

QWidget *createRootNavigator(QWidget *home, QWidget *parent) {
    // Stand-in until the navigator exists: a stack whose only page is `home`.
    auto *stack = new QStackedWidget(parent);
    stack->setObjectName(QStringLiteral("RootNavigator"));
    stack->addWidget(home);
    return stack;
}

} // namespace kelmar::app
