#include "features/member/pages/member_dashboard.h"

namespace kelmar {

MemberDashboard::MemberDashboard(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("MemberDashboard"));
}

} // namespace kelmar
