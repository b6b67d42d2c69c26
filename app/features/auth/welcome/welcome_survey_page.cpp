#include "features/auth/welcome/welcome_survey_page.h"
namespace kelmar {
WelcomeSurveyPage::WelcomeSurveyPage(QString name, QWidget *parent)
    : QWidget(parent)
    , associationName(std::move(name)) {}
} // namespace kelmar
