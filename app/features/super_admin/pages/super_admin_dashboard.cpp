#include "features/super_admin/pages/super_admin_dashboard.h"

#include "core/navigation/app_navigator.h"
#include "features/super_admin/broadcasts/super_admin_newsletter_page.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar {

SuperAdminDashboard::SuperAdminDashboard(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SuperAdminDashboard"));
    // Until the console has its sidebar, its content pages open from here.
    auto *layout = new QVBoxLayout(this);
    auto *newsletter = new QPushButton(QStringLiteral("Newsletter"), this);
    newsletter->setObjectName(QStringLiteral("superAdminNewsletterEntry"));
    connect(newsletter, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->push(new super_admin::SuperAdminNewsletterPage);
    });
    layout->addWidget(newsletter, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch();
}

} // namespace kelmar
