#include "features/super_admin/pages/super_admin_dashboard.h"

#include "core/navigation/app_navigator.h"
#include "features/super_admin/broadcasts/super_admin_newsletter_page.h"
#include "features/super_admin/support_cms/super_admin_support_cms_page.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace kelmar {

SuperAdminDashboard::SuperAdminDashboard(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SuperAdminDashboard"));
    // Until the console has its sidebar, its content pages open from here, each pushed as a
    // page of its own that returns here when popped.
    auto *layout = new QVBoxLayout(this);
    const auto entry = [this, layout](const QString &text, const QString &name,
                                      std::function<QWidget *()> page) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, [this, page] {
            if (core::AppNavigator *nav = core::AppNavigator::of(this))
                nav->push(page());
        });
        layout->addWidget(button, 0, Qt::AlignLeft | Qt::AlignTop);
    };
    // Doubled: a single ampersand on a button marks a mnemonic instead of showing.
    entry(QStringLiteral("Blog && Article"), QStringLiteral("superAdminSupportCmsEntry"),
          [] { return new super_admin::SuperAdminSupportCmsPage; });
    entry(QStringLiteral("Newsletter"), QStringLiteral("superAdminNewsletterEntry"),
          [] { return new super_admin::SuperAdminNewsletterPage; });
    layout->addStretch();
}

} // namespace kelmar
