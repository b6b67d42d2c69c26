// Where the first-screen resolution leads: which screen, and what it is built with. The
// resolution decides a value rather than a widget, so that a result that arrives too late can be
// dropped without a page ever being made, and the caller builds the screen when it shows it.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace kelmar::core {

enum class AuthScreen {
    WelcomeLanding,
    SuperAdminInvitePassword,
    SuperAdminDashboard,
    AssocAdminDashboard,
    TreasurerDashboard,
    SecretaryDashboard,
    MemberDashboard,
    InactiveAssociationCenter,
    InactiveUserSupport,
    WelcomeSurvey,
};

struct AuthDestination {
    AuthScreen screen = AuthScreen::WelcomeLanding;
    // Given to the welcome survey; empty for every other screen.
    QString associationName;

    bool operator==(const AuthDestination &) const = default;
};

// The class name of the screen ("AssocAdminDashboard"), also its widget's object name.
QString authScreenClassName(AuthScreen screen);
// Whether `page` is that screen, by its object name (false for null), so that a page can tell
// which screen it was given without naming the feature's class.
bool isAuthScreen(const QWidget *page, AuthScreen screen);

// Builds the screen; the caller owns it (or hands it to the navigator). The screens are feature
// pages, which core does not name: the app's composition (app/routes) registers their factories
// when the library loads. A screen nobody registered is an empty page named after it.
QWidget *buildAuthDestination(const AuthDestination &destination, QWidget *parent = nullptr);

using AuthScreenFactory =
    std::function<QWidget *(const AuthDestination &destination, QWidget *parent)>;
// Fills (or, with an empty function, empties) the screen's slot.
void registerAuthScreen(AuthScreen screen, AuthScreenFactory factory);

} // namespace kelmar::core
