#include "features/welcome/welcome_landing_page.h"

namespace kelmar {

WelcomeLandingPage::WelcomeLandingPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("WelcomeLandingPage"));
}

} // namespace kelmar
