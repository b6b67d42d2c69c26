#include "features/secretary/pages/secretary_dashboard.h"

namespace kelmar {

SecretaryDashboard::SecretaryDashboard(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SecretaryDashboard"));
}

} // namespace kelmar
