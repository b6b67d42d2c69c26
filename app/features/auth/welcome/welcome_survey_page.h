// The welcome survey an association administrator answers before the first dashboard, built
// with the association's name. It stands in under its own name so that the route to it exists;
// the onboarding feature replaces it.
#pragma once

#include <QWidget>

namespace kelmar {

class WelcomeSurveyPage : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeSurveyPage(const QString &associationName, QWidget *parent = nullptr);

    const QString &associationName() const { return m_associationName; }

private:
    QString m_associationName;
};

} // namespace kelmar
