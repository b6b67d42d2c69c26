#include "features/super_admin/pages/super_admin_dashboard.h"

#include "core/navigation/app_navigator.h"
#include "features/super_admin/broadcasts/super_admin_newsletter_page.h"
#include "features/super_admin/support_cms/super_admin_support_cms_page.h"
#include "features/support/pages/super_admin_support_tickets_page.h"
#include "features/support/widgets/support_unread_badge.h"

#include <QHBoxLayout>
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
                                      std::function<QWidget *()> page, bool badge = false) {
        auto *row = new QHBoxLayout;
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, [this, page] {
            if (core::AppNavigator *nav = core::AppNavigator::of(this))
                nav->push(page());
        });
        row->addWidget(button);
        if (badge)
            row->addWidget(new support::SupportUnreadBadge(true, this));
        row->addStretch();
        layout->addLayout(row);
    };
    // Doubled: a single ampersand on a button marks a mnemonic instead of showing.
    entry(QStringLiteral("Blog && Article"), QStringLiteral("superAdminSupportCmsEntry"),
          [] { return new super_admin::SuperAdminSupportCmsPage; });
    entry(QStringLiteral("Newsletter"), QStringLiteral("superAdminNewsletterEntry"),
          [] { return new super_admin::SuperAdminNewsletterPage; });
    entry(
        QStringLiteral("Support Tickets"), QStringLiteral("superAdminSupportTicketsEntry"),
        [] { return new support::SuperAdminSupportTicketsPage; }, true);
    layout->addStretch();
}

} // namespace kelmar
