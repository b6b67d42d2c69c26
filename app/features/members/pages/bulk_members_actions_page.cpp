#include "features/members/pages/bulk_members_actions_page.h"

#include "core/backend/backend_client.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/members/services/member_service.h"
#include "features/shared/widgets/meetings_shell.h"
#include "features/shared/widgets/premium_surface.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelmar {

BulkMembersActionsPage::BulkMembersActionsPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("BulkMembersActionsPage"));
    m_shell = new MeetingsShell(QStringLiteral("Bulk Member Actions"), QString(), {});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    m_shell->setBody(new BillingLoadingState);
    if (core::BackendClient::hasInstance())
        load();
}

QCoro::Task<> BulkMembersActionsPage::load() {
    QPointer<BulkMembersActionsPage> self(this);
    const QList<members::MemberModel> list = co_await members::MemberService().fetchMembers();
    if (!self)
        co_return;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *count = new QLabel(QStringLiteral("Active members: %1").arg(list.size()));
    count->setObjectName(QStringLiteral("bulkActiveCount"));
    count->setStyleSheet(QStringLiteral("font-size:18px;font-weight:700;"));
    column->addWidget(count);
    for (const members::MemberModel &m : list)
        column->addWidget(new QLabel(m.fullName()));
    column->addStretch();
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto *page = new QWidget;
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 8, 24, 24);
    outer->addWidget(new PremiumSurface(content));
    area->setWidget(page);
    m_shell->setBody(area);
}

} // namespace kelmar
