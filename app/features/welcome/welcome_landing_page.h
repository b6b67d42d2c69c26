// The public start page: whoever is not signed in sees it. It stands in under its own name so
// that the routes to it exist; the onboarding feature replaces it.
#pragma once

#include <QWidget>

namespace kelmar {

class WelcomeLandingPage : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeLandingPage(QWidget *parent = nullptr);
};

} // namespace kelmar
