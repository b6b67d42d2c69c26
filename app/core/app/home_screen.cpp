/*
 * Finds the launch address among the arguments, maps it to a home screen and builds that screen's
 * page from a table of factories indexed by the enum value. A factory has to be registered before
 * its page is built.
 */
#include "core/app/home_screen.h"

#include "core/app/startup.h"

#include <QCoreApplication>
#include <QDebug>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

#include <array>

namespace kelmar::app {

QString launchAddressFrom(const QStringList &arguments) {
    for (const QString &argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() &&
            (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
            !url.host().isEmpty() && url.hasQuery())
            return argument;
    }
    // An empty result is no valid URL, so chooseHomeScreen() replaces it with the program's
    // directory, which has no query and leads to the splash screen.
    return {};
}

QString launchAddress() {
    return launchAddressFrom(entryArguments());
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

namespace {

// Follows the last enumerator (1 + 1 = 2 slots); a screen added to the enum after it must be named
// here instead.
constexpr int kHomeScreenCount = int(HomeScreen::SuperAdminInvitePassword) + 1;

std::array<HomeScreenFactory, kHomeScreenCount> &factories() {
    static std::array<HomeScreenFactory, kHomeScreenCount> registry;
    return registry;
}

} // namespace

void registerHomeScreen(HomeScreen screen, HomeScreenFactory factory) {
    factories()[int(screen)] = std::move(factory);
}

QWidget *buildHomeScreen(HomeScreen screen, QWidget *parent) {
    const HomeScreenFactory &factory = factories()[int(screen)];
    // A missing factory and one that returns null end alike: a warning and a blank widget, never a
    // null page.
    if (QWidget *page = factory ? factory(parent) : nullptr)
        return page;
    qWarning() << "No page is registered for home screen" << int(screen);
    return new QWidget(parent);
}

} // namespace kelmar::app
