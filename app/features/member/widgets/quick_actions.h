// The member's quick actions: RSVP, paying dues (tagged "New" while dues are owed and not looked
// at within a day, kept current by a `member_invoices` channel) and the learning lab, which is
// never gated.
#pragma once

#include "features/dashboards/quick_actions_card.h"

#include <QPointer>

#include <memory>

namespace kelmar {

class PayDuesBadgeService;

namespace core {
class RealtimeChannel;
}

namespace member {

class QuickActions final : public dashboards::QuickActionsCard {
    Q_OBJECT
public:
    static constexpr auto kMemberInvoicesChannel = "member_quick_actions_member_invoices_changes";
    static QList<dashboards::QuickAction> actionList();

    explicit QuickActions(QWidget *parent = nullptr);
    ~QuickActions() override;

    bool payDuesBadge() const { return m_payDuesBadge; }
    QCoro::Task<> _loadPayDuesBadge(bool silent = false);
    QCoro::Task<> _markPayDuesBadgeSeen();

protected:
    QCoro::Task<> dispatch(QString label) override;
    bool isUngated(const QString &label) const override;

private:
    void setBadge(bool shown);

    bool m_payDuesBadge = false;
    std::unique_ptr<PayDuesBadgeService> m_payDuesBadgeService;
    QPointer<core::RealtimeChannel> m_channel;
};

} // namespace member
} // namespace kelmar
