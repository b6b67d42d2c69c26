// The root view: the application shell around the one navigator. It picks the home screen from
// the launch address, wraps the navigator in the status guard and follows the theme.
#pragma once

#include "core/app/home_screen.h"

#include <QWidget>

namespace kelmar::app {

class MyApp : public QWidget {
    Q_OBJECT
public:
    explicit MyApp(const QString &launchAddress, QWidget *parent = nullptr);

    HomeScreen homeScreenKind() const { return m_homeKind; }
    QWidget *homeScreen() const { return m_home; }
    QWidget *navigator() const { return m_navigator; }

private:
    HomeScreen m_homeKind;
    QWidget *m_home;
    QWidget *m_navigator;
};

} // namespace kelmar::app
