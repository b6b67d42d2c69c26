// The one process-wide answer to "may this association use that feature": it holds the current
// `PlanEntitlement` (notifying `changed` on every change: a load's start, its result, a refresh
// after the association's subscription changed), resolves it for the signed-in user and answers
// the sidebars, quick actions and member directory from the plan requirement maps. Before the
// first load and while one runs the value has the free tier and the loading flag.
#pragma once

#include "features/billing/models/plan_entitlement.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kelmar {

namespace core {
class BackendClient;
class RealtimeChannel;
} // namespace core

class PlanEntitlementService : public QObject {
    Q_OBJECT
public:
    // Where the entitlement comes from; tests give their own.
    struct Source {
        std::function<QString()> currentUserId;
        std::function<QCoro::Task<PlanEntitlement>(QString userId)> resolve;
        // Follow the association's subscription changes on the realtime channel.
        bool liveUpdates = false;
    };
    // The signed-in user's association plan through `client` (the process-wide one by default).
    static Source backendSource(core::BackendClient *client = nullptr);

    static PlanEntitlementService &shared();
    explicit PlanEntitlementService(Source source, QObject *parent = nullptr);
    ~PlanEntitlementService() override;

    const PlanEntitlement &current() const { return m_value; }

    // The current entitlement of the signed-in user's association (the unauthenticated one
    // without a session). Without `force` a result held for the same user is reused unless it
    // was marked stale; calls made while a resolution runs share it. A failed resolution
    // passes to the caller.
    QCoro::Task<PlanEntitlement> load(bool force);
    // The association's subscription changed: resolve again.
    void markStale();

    static SidebarPlanRequirement requirementFor(ClientSidebarRole role, const QString &label);
    static SidebarPlanRequirement quickActionRequirementFor(ClientSidebarRole role,
                                                            const QString &label);
    static SidebarPlanRequirement memberDirectoryActionRequirementFor(const QString &label);

    // Synchronous, from the current value; they start no load.
    bool isLocked(ClientSidebarRole role, const QString &label) const;
    bool isQuickActionLocked(ClientSidebarRole role, const QString &label) const;
    bool isMemberDirectoryActionLocked(const QString &label) const;

    // Await `load` and never fail: an entitlement that cannot be read counts as Free.
    QCoro::Task<bool> canAccess(ClientSidebarRole role, QString label);
    QCoro::Task<bool> canUseQuickAction(ClientSidebarRole role, QString label);
    QCoro::Task<bool> canUseMemberDirectoryAction(QString label);

signals:
    void changed();

private:
    class FlightWaiter;
    struct FlightSlot;
    struct Flight {
        QString userId;
        bool done = false;
        std::optional<PlanEntitlement> result;
        std::exception_ptr error;
        // Loads waiting for this resolution, resumed in order when it ends. The slot of a
        // waiter whose coroutine is destroyed first expires with it.
        std::vector<std::weak_ptr<FlightSlot>> waiters;
    };

    void setValue(const PlanEntitlement &value);
    QCoro::Task<> run(std::shared_ptr<Flight> flight);
    QCoro::Task<bool> meets(AssociationPlanTier required);
    void follow(const QString &associationId);

    Source m_source;
    core::BackendClient *m_client = nullptr;
    PlanEntitlement m_value;
    bool m_hasResult = false;
    bool m_stale = false;
    std::shared_ptr<Flight> m_flight;
    QPointer<core::RealtimeChannel> m_channel;
    QString m_followed;
};

} // namespace kelmar
