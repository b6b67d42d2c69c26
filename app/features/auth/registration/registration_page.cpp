#include "features/auth/registration/registration_page.h"

namespace kelmar {
RegistrationPage::RegistrationPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("registrationPage"));
}
RegistrationPage::~RegistrationPage() = default;
void RegistrationPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
}
} // namespace kelmar
