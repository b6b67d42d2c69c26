#include "features/inactive_user/pages/inactive_user_support_page.h"

namespace kelmar {

InactiveUserSupportPage::InactiveUserSupportPage(std::optional<InactiveUserSupportData> data,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_data(std::move(data)) {
    setObjectName(QStringLiteral("InactiveUserSupportPage"));
}

} // namespace kelmar
