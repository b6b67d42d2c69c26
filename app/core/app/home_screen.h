// Which screen the root view starts with. The launch address comes from the command line (an
// invitation link passed to the program); without one the root view starts with the splash
// screen, and an invitation address with super_admin_invite=1 starts with the staff invitation
// password page. No URL scheme is registered: the link reaches the program as an argument.
#pragma once

#include <QString>

#include <chrono>
#include <functional>

class QWidget;

namespace kelmar::app {

enum class HomeScreen { Splash, SuperAdminInvitePassword };

inline constexpr std::chrono::milliseconds kSplashMinimumDisplayTime{1500};

// The first of `arguments` that parses as an absolute http or https address with a query; else
// the empty text.
QString launchAddressFrom(const QStringList &arguments);
// The launch address of this start: launchAddressFrom(entryArguments()).
QString launchAddress();

// `super_admin_invite` must equal "1" exactly (after percent-decoding); an address that cannot
// be parsed falls back to the platform's base address.
HomeScreen chooseHomeScreen(const QString &launchAddress);

// The home screens are feature pages, registered by the app's composition (app/routes) when the
// library loads; a screen nobody registered is an empty page.
QWidget *buildHomeScreen(HomeScreen screen, QWidget *parent);

using HomeScreenFactory = std::function<QWidget *(QWidget *parent)>;
// Fills (or, with an empty function, empties) the screen's slot.
void registerHomeScreen(HomeScreen screen, HomeScreenFactory factory);

} // namespace kelmar::app
