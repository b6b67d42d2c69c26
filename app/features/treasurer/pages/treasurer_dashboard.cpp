#include "features/treasurer/pages/treasurer_dashboard.h"

namespace kelmar {

TreasurerDashboard::TreasurerDashboard(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("TreasurerDashboard"));
}

} // namespace kelmar
