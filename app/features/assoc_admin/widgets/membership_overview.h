// The administrator's "Membership Overview": six membership figures of the association and a
// strip of the shares of three groups of them. Figures it could not read show "--" until a load
// has given them; a failed reload keeps the last ones. A per-user cache lets a re-opened
// dashboard draw them at once.
//
// Object names used by tests: "membershipValue_<key>" (key "active", "pending", "inactive",
// "verified", "unverified", "deleted"), "membershipBalance".
#pragma once

#include "features/dashboards/card_first_load.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

class QLabel;

namespace kelmar {
namespace core {
class BackendClient;
class RealtimeChannel;
} // namespace core

namespace assoc_admin {

void clearAssocAdminMembershipOverviewCache();

struct MembershipStats {
    std::optional<int> active, pending, inactive, verified, unverified, deleted;
};

// The strip's three groups: active + verified, pending + unverified, inactive + deleted.
struct MembershipBalance {
    std::array<int, 3> percents{};
    QColor dominant, secondary;
};
MembershipBalance membershipBalance(int first, int second, int third);
// count / total x 100 to the nearest whole number, halves away from zero.
int membershipPercent(int count, int total);

class MembershipOverview final : public QWidget {
    Q_OBJECT
public:
    static std::chrono::milliseconds &revealDuration(); // 500 ms; tests shorten it

    explicit MembershipOverview(std::function<void()> onInitialLoadComplete,
                                core::BackendClient *client = nullptr, QWidget *parent = nullptr);
    ~MembershipOverview() override;

    const MembershipStats &stats() const { return _stats; }
    QString valueText(const QString &key) const;

    QCoro::Task<> _loadStats();

private:
    QCoro::Task<> _initializeAndSubscribe();
    void _setupRealtimeSubscriptions();
    void _finishLoading();
    void _saveCache();
    void refresh();
    core::BackendClient &backend() const;

    dashboards::FirstLoadReport m_report;
    core::BackendClient *m_client;
    MembershipStats _stats;
    bool m_attempted = false; // a load has ended, so an unread figure is unknown, not pending
    std::optional<QString> _associationId;
    std::optional<QString> _userId;
    QPointer<core::RealtimeChannel> m_usersChannel, m_requestsChannel, m_activityChannel;
    bool _isSubscribed = false;
    QHash<QString, QLabel *> m_values;
    QWidget *m_balance = nullptr;
};

} // namespace assoc_admin
} // namespace kelmar
