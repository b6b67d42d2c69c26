#include "features/auth/welcome/welcome_survey_page.h"

namespace kelmar {

WelcomeSurveyPage::WelcomeSurveyPage(const QString &associationName, QWidget *parent)
    : QWidget(parent)
    , m_associationName(associationName) {
    setObjectName(QStringLiteral("WelcomeSurveyPage"));
}

} // namespace kelmar
