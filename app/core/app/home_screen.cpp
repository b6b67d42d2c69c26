#include "core/app/home_screen.h"

#include "features/splash/splash_screen.h"
#include "features/super_admin/pages/super_admin_invite_password_page.h"

#include <QCoreApplication>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

namespace kelmar::app {

QString launchAddress() {
    return {};
}

HomeScreen chooseHomeScreen(const QString &address) {
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        url = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    const QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("super_admin_invite")) &&
        query.queryItemValue(QStringLiteral("super_admin_invite"), QUrl::FullyDecoded) ==
            QLatin1String("1"))
        return HomeScreen::SuperAdminInvitePassword;
    return HomeScreen::Splash;
}

QWidget *buildHomeScreen(HomeScreen screen, QWidget *parent) {
    switch (screen) {
    case HomeScreen::SuperAdminInvitePassword:
        return new SuperAdminInvitePasswordPage(parent);
    case HomeScreen::Splash:
        break;
    }
    return new SplashScreen(kSplashMinimumDisplayTime, parent);
}

} // namespace kelmar::app
