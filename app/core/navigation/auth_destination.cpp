/*
 * Maps screens to class names and to slots in one process-wide table of factories. The name is
 * also the object name of the fallback page and what isAuthScreen compares, so a built page is
 * recognised only if its factory gives it that same name. Registering a screen again replaces its
 * factory, and building uses whatever the slot holds at that moment.
 */
#include "core/navigation/auth_destination.h"

#include <QDebug>
#include <QWidget>

#include <array>

namespace kelmar::core {

QString authScreenClassName(AuthScreen screen) {
    switch (screen) {
    case AuthScreen::WelcomeLanding:
        return QStringLiteral("WelcomeLandingPage");
    case AuthScreen::SuperAdminInvitePassword:
        return QStringLiteral("SuperAdminInvitePasswordPage");
    case AuthScreen::SuperAdminDashboard:
        return QStringLiteral("SuperAdminDashboard");
    case AuthScreen::AssocAdminDashboard:
        return QStringLiteral("AssocAdminDashboard");
    case AuthScreen::TreasurerDashboard:
        return QStringLiteral("TreasurerDashboard");
    case AuthScreen::SecretaryDashboard:
        return QStringLiteral("SecretaryDashboard");
    case AuthScreen::MemberDashboard:
        return QStringLiteral("MemberDashboard");
    case AuthScreen::InactiveAssociationCenter:
        return QStringLiteral("InactiveAssociationCenterPage");
    case AuthScreen::InactiveUserSupport:
        return QStringLiteral("InactiveUserSupportPage");
    case AuthScreen::WelcomeSurvey:
        return QStringLiteral("WelcomeSurveyPage");
    }
    return {};
}

bool isAuthScreen(const QWidget *page, AuthScreen screen) {
    return page && page->objectName() == authScreenClassName(screen);
}

namespace {

// Relies on WelcomeSurvey being the last enumerator: one added after it would index past the end
// of the array.
constexpr int kScreenCount = int(AuthScreen::WelcomeSurvey) + 1;

std::array<AuthScreenFactory, kScreenCount> &factories() {
    // Made on first use, so a registration that runs while the library loads finds the table
    // ready.
    static std::array<AuthScreenFactory, kScreenCount> registry;
    return registry;
}

} // namespace

void registerAuthScreen(AuthScreen screen, AuthScreenFactory factory) {
    factories()[int(screen)] = std::move(factory);
}

QWidget *buildAuthDestination(const AuthDestination &destination, QWidget *parent) {
    const AuthScreenFactory &factory = factories()[int(destination.screen)];
    // A factory that returns null also leads to the empty page below.
    if (QWidget *page = factory ? factory(destination, parent) : nullptr)
        return page;
    qWarning().noquote() << "No page is registered for" << authScreenClassName(destination.screen);
    auto *empty = new QWidget(parent);
    empty->setObjectName(authScreenClassName(destination.screen));
    return empty;
}

} // namespace kelmar::core
