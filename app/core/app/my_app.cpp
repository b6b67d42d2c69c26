#include "core/app/my_app.h"

#include "core/app/shell_hooks.h"
#include "core/app/status_guard_wrapper.h"

#include <QLocale>
#include <QVBoxLayout>

namespace kelmar::app {

MyApp::MyApp(const QString &launchAddress, QWidget *parent)
    : QWidget(parent)
    , m_homeKind(chooseHomeScreen(launchAddress)) {
    setObjectName(QStringLiteral("MyApp"));
    setWindowTitle(QStringLiteral("Kelmar"));
    // The only supported locale: dates, numbers and money read the same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    m_home = buildHomeScreen(m_homeKind, nullptr);
    m_navigator = createRootNavigator(m_home, nullptr);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(wrapInStatusGuard(m_navigator, this));
    followTheme(this);
}

} // namespace kelmar::app
