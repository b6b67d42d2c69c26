#include "features/assoc_admin/pages/assoc_admin_dashboard.h"

#include "core/navigation/app_navigator.h"
#include "features/billing/pages/subscription_billing_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar {

AssocAdminDashboard::AssocAdminDashboard(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AssocAdminDashboard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    auto *title = new QLabel(QStringLiteral("Association dashboard"));
    title->setStyleSheet(QStringLiteral("font-size:24px;font-weight:800;"));
    layout->addWidget(title);
    // Until the dashboard's sidebar comes, the billing center is reached from here.
    auto *billing = new QPushButton(QStringLiteral("Subscription & Billing"));
    billing->setObjectName(QStringLiteral("openSubscriptionBilling"));
    billing->setMinimumHeight(42);
    connect(billing, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->push(new SubscriptionBillingPage);
    });
    layout->addWidget(billing, 0, Qt::AlignLeft);
    layout->addStretch();
}

} // namespace kelmar
