/*
 * Resolves the signed-in user's plan tier and compares it with the tier that each menu entry or
 * action needs. A load either reuses the held value, joins the running resolution (a flight) or
 * starts a new one; run() stores the outcome in the flight, publishes it if the flight is still
 * the current one, then resumes the waiting loads. A published result also starts following the
 * association's subscription rows, whose changes force another load. The members are used without
 * locks, and slots of `changed` may call back in, so state is set before the signal goes out.
 */
#include "features/billing/services/plan_entitlement_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/services/own_user_row.h"

#include <QHash>

#include <algorithm>
#include <coroutine>

namespace kelmar {

namespace {

using Tier = AssociationPlanTier;
using Map = QHash<QString, Tier>;

// Built once, on the first call. The keys are the labels that callers pass in, matched exactly, so
// renaming an entry in a sidebar means renaming it here as well.
const QHash<ClientSidebarRole, Map> &sidebarMaps() {
    static const QHash<ClientSidebarRole, Map> maps{
        {ClientSidebarRole::assocAdmin,
         {{"Dashboard", Tier::free},
          {"Members", Tier::free},
          {"Leadership Roles", Tier::standard},
          {"Pending Requests", Tier::free},
          {"Dues & Payments", Tier::basic},
          {"Pay Dues", Tier::basic},
          {"Meetings", Tier::free},
          {"Live Meetings", Tier::premium},
          {"Projects", Tier::basic},
          {"Projects Gallery", Tier::basic},
          {"Elections", Tier::premium},
          {"Documents", Tier::free},
          {"Announcements", Tier::basic},
          {"Reports", Tier::basic},
          {"Expenses", Tier::basic},
          {"Automation", Tier::premium},
          {"Settings", Tier::free},
          {"Support", Tier::free}}},
        {ClientSidebarRole::treasurer,
         {{"Dashboard", Tier::free},
          {"Pay Dues", Tier::basic},
          {"Meetings", Tier::free},
          {"Live Meetings", Tier::premium},
          {"Voting & Approvals", Tier::premium},
          {"Transactions", Tier::basic},
          {"Dues & Payments", Tier::basic},
          {"Invoices", Tier::basic},
          {"Financial Reports", Tier::basic},
          {"Automation", Tier::premium},
          {"Expenses", Tier::basic},
          {"Members Directory", Tier::free},
          {"Payment Approvals", Tier::basic},
          {"Projects Gallery", Tier::basic},
          {"Announcements", Tier::basic},
          {"Notifications", Tier::free},
          {"Documents", Tier::free},
          {"Settings", Tier::free},
          {"Support", Tier::free}}},
        {ClientSidebarRole::secretary,
         {{"Dashboard", Tier::free},
          {"Pay Dues", Tier::basic},
          {"Meetings", Tier::free},
          {"Live Meetings", Tier::premium},
          {"Voting", Tier::premium},
          {"Automation", Tier::premium},
          {"Reports", Tier::basic},
          {"Minutes & Records", Tier::basic},
          {"Announcements", Tier::basic},
          {"Documents", Tier::free},
          {"Projects", Tier::basic},
          {"Projects Gallery", Tier::basic},
          {"Members Directory", Tier::free},
          {"Calendar", Tier::free},
          {"Notifications", Tier::free},
          {"Settings", Tier::free},
          {"Support", Tier::free}}},
        {ClientSidebarRole::member,
         {{"Dashboard", Tier::free},
          {"Announcements", Tier::basic},
          {"Events", Tier::free},
          {"Live Meetings", Tier::premium},
          {"My RSVPs", Tier::free},
          {"Voting & Polls", Tier::premium},
          {"Payments", Tier::basic},
          {"Documents", Tier::free},
          {"Projects Gallery", Tier::basic},
          {"Members Directory", Tier::free},
          {"Notifications", Tier::free},
          {"Settings", Tier::free},
          {"Support", Tier::free}}},
    };
    return maps;
}

// Kept apart from the sidebar maps because a label counts per role and per place: "Pay Dues" needs
// basic as a member's quick action, but is not in the member's sidebar map and would read as free
// there.
const QHash<ClientSidebarRole, Map> &quickActionMaps() {
    static const QHash<ClientSidebarRole, Map> maps{
        {ClientSidebarRole::assocAdmin,
         {{"Add Member", Tier::free},
          {"Create Event", Tier::free},
          {"Upload Document", Tier::free},
          {"Upgrade Plan", Tier::free},
          {"Manage Plan", Tier::free}}},
        {ClientSidebarRole::treasurer,
         {{"Record Payment", Tier::basic},
          {"Add Expense", Tier::basic},
          {"Generate Report", Tier::basic},
          {"Upload Document", Tier::free}}},
        {ClientSidebarRole::secretary,
         {{"Add Member", Tier::free},
          {"Import Members", Tier::free},
          {"Schedule Meeting", Tier::free},
          {"Create Announcement", Tier::basic},
          {"Upload Document", Tier::free},
          {"Create Minutes", Tier::basic}}},
        {ClientSidebarRole::member,
         {{"RSVP to Event", Tier::free},
          {"Pay Dues", Tier::basic},
          {"Membership Card", Tier::free},
          {"Join Discussion", Tier::free}}},
    };
    return maps;
}

// A role without a map or a label missing from it falls back to free. "Elections" is premium for
// assocAdmin but not listed for treasurer, so a treasurer's lookup of it answers free; a new paid
// entry has to be added for each role that shows it.
SidebarPlanRequirement lookUp(const QHash<ClientSidebarRole, Map> &maps, ClientSidebarRole role,
                              const QString &label) {
    return {label, maps.value(role).value(label, Tier::free)};
}

// Takes its arguments by value, so they live in the coroutine's frame across the awaits. The early
// returns leave the tier at its default and the status at "none".
QCoro::Task<PlanEntitlement> resolveThrough(core::BackendClient *client, QString userId) {
    PlanEntitlement e;
    e.userId = userId;
    e.isLoading = false;
    // The association's subscription comes embedded with the caller's row: one round trip.
    auto readOwnUserRowTask = core::readOwnUserRow(
        *client, userId,
        QStringLiteral("association_id, associations(subscriptions(status, plan:plan_id(name, "
                       "tier)))"));
    const std::optional<QJsonObject> row = co_await readOwnUserRowTask;
    e.associationId = row ? row->value(QStringLiteral("association_id")).toString() : QString();
    e.status = QStringLiteral("none");
    if (e.associationId.isEmpty())
        co_return e;
    QJsonArray rows;
    const QJsonValue association = row->value(QStringLiteral("associations"));
    const QJsonValue embedded = association.toObject().value(QStringLiteral("subscriptions"));
    // The embedded subscription can come as an array or as a single object, and both become rows.
    // The separate query runs only when neither came; an empty array means no subscription and
    // asks nothing more.
    if (embedded.isArray())
        rows = embedded.toArray();
    else if (embedded.isObject())
        rows.append(embedded);
    else {
        const auto subscriptionQuery =
            client->from(QStringLiteral("subscriptions"))
                .select(QStringLiteral("status, plan:plan_id(name, tier)"))
                .eq(QStringLiteral("association_id"), e.associationId)
                .limit(1);
        rows = co_await subscriptionQuery.rows();
    }
    if (rows.isEmpty())
        co_return e;
    const QJsonObject subscription = rows.first().toObject();
    // Trimmed and lowercased before the comparison, so " Cancelled " also counts as cancelled.
    e.status = subscription.value(QStringLiteral("status")).toString().trimmed().toLower();
    const QJsonValue plan = subscription.value(QStringLiteral("plan"));
    // A cancelled subscription keeps its status but not its plan's tier. Every other status, even
    // an empty one, takes the tier of the embedded plan.
    if (e.status != QLatin1String("cancelled") && plan.isObject())
        e.tier = tierFromPlan(plan.toObject());
    co_return e;
}

} // namespace

// Both functions capture the bare pointer, so a client given here must outlive the source. With
// null they look up the process-wide client at each call.
PlanEntitlementService::Source PlanEntitlementService::backendSource(core::BackendClient *client) {
    Source source;
    source.currentUserId = [client]() -> QString {
        core::BackendClient *c = client;
        // Checked first, so that asking for the user before the client exists answers "no user".
        if (!c && core::BackendClient::hasInstance())
            c = &core::BackendClient::instance();
        if (!c)
            return {};
        const auto user = c->auth().currentUser();
        return user ? user->id : QString();
    };
    source.resolve = [client](QString userId) -> QCoro::Task<PlanEntitlement> {
        // No hasInstance check is needed here: load() resolves only after currentUserId gave a
        // non-empty id, which takes an existing client.
        core::BackendClient *c = client ? client : &core::BackendClient::instance();
        // This lambda is not a coroutine itself; it hands the pointer and the id to one, so
        // nothing in the running task refers back to the lambda's captures.
        return resolveThrough(c, std::move(userId));
    };
    source.liveUpdates = true;
    return source;
}

PlanEntitlementService &PlanEntitlementService::shared() {
    // Allocated on the first call and not deleted, so its destructor does not run among the other
    // statics at exit.
    static auto *service = new PlanEntitlementService(backendSource());
    return *service;
}

PlanEntitlementService::PlanEntitlementService(Source source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source)) {}

PlanEntitlementService::~PlanEntitlementService() {
    // The channel pointer clears itself if the channel was deleted earlier, and the client may
    // already be gone when the service ends.
    if (m_channel && core::BackendClient::hasInstance())
        core::BackendClient::instance().removeChannel(m_channel);
}

// An equal value emits nothing. The member is assigned before the signal, so a slot that reads
// current() gets the new value.
void PlanEntitlementService::setValue(const PlanEntitlement &value) {
    if (value == m_value)
        return;
    m_value = value;
    emit changed();
}

// Awaits the end of a flight. Waiting on a signal instead would be delivered queued, and a
// waiting coroutine destroyed meanwhile (its page closed) would be resumed after it is gone.
struct PlanEntitlementService::FlightSlot {
    std::coroutine_handle<> handle;
};

// The waiter owns the slot and the flight holds only a weak reference to it. Destroying the
// waiting coroutine destroys the waiter and thereby expires the slot, so resumeAll skips it
// without touching a dead handle.
class PlanEntitlementService::FlightWaiter {
public:
    explicit FlightWaiter(std::shared_ptr<Flight> flight)
        : m_flight(std::move(flight))
        , m_slot(std::make_shared<FlightSlot>()) {}

    // A flight that has already ended does not suspend the caller; it would otherwise queue after
    // resumeAll had run and wait forever.
    bool await_ready() const noexcept { return m_flight->done; }
    void await_suspend(std::coroutine_handle<> handle) {
        m_slot->handle = handle;
        m_flight->waiters.push_back(m_slot);
    }
    void await_resume() const noexcept {}

    // Resumes the live waiters in order; each may end others' coroutines, whose slots expire.
    static void resumeAll(Flight &flight) {
        while (!flight.waiters.empty()) {
            // The list is read afresh on each pass and the entry removed before the resume, so a
            // waiter is resumed at most once and code running inside a resume can change what
            // follows. With waiters A, B and C, if resuming A destroys B's coroutine, B's lock
            // fails and C is next.
            std::shared_ptr<FlightSlot> next = flight.waiters.front().lock();
            flight.waiters.erase(flight.waiters.begin());
            if (!next || !next->handle)
                continue;
            const std::coroutine_handle<> handle = next->handle;
            // Dropped before the resume, so the coroutine's own waiter is again the slot's only
            // owner while it runs.
            next.reset();
            handle.resume();
        }
    }

private:
    std::shared_ptr<Flight> m_flight;
    std::shared_ptr<FlightSlot> m_slot; // lives in the waiting coroutine's frame
};

// Every path reads the user afresh, so a change of account is noticed at the next load. The call
// may suspend, and the service can be destroyed meanwhile; after the wait only locals are used.
QCoro::Task<PlanEntitlement> PlanEntitlementService::load(bool force) {
    const QString userId = m_source.currentUserId ? m_source.currentUserId() : QString();
    if (userId.isEmpty()) {
        // A resolution still running for whoever signed out no longer counts.
        m_flight.reset();
        m_hasResult = false;
        setValue(PlanEntitlement::unauthenticated());
        co_return current();
    }
    // A copy: `co_return` moves a member it is given, which would empty the held value's texts
    // (its user among them) and send the next load to the backend again.
    if (!force && !m_stale && m_hasResult && m_value.userId == userId)
        co_return current();
    // A local share of the flight, since m_flight can be replaced or reset while this load waits.
    std::shared_ptr<Flight> flight = m_flight;
    // A forced load does not join a running flight but replaces it. Loads waiting on the old one
    // still get that flight's outcome, though it is not published.
    if (force || !flight || flight->done || flight->userId != userId) {
        flight = std::make_shared<Flight>();
        flight->userId = userId;
        m_flight = flight;
        m_stale = false;
        m_hasResult = false;
        // Emits `changed` at once. The flight is already in m_flight, so a slot that calls
        // load(false) for the same user joins it and does not start a second one.
        setValue(PlanEntitlement::loading(userId));
        // The task is not awaited: it starts at once and goes on by itself, holding its own share
        // of the flight. If the source answers without suspending, the flight is already done at
        // the check below.
        run(flight);
    }
    QPointer<PlanEntitlementService> self(this);
    if (!flight->done) {
        FlightWaiter waiter(flight); // a named awaiter: GCC 12 mishandles awaited temporaries
        co_await waiter;
    }
    // The flight outlives the service, so the wait ends even when the service was destroyed
    // meanwhile; the caller then gets this exception.
    if (!self)
        throw std::runtime_error("The entitlement service is gone.");
    if (flight->error)
        std::rethrow_exception(flight->error);
    // A copy: every load waiting on this flight reads the same result.
    const PlanEntitlement result = *flight->result;
    co_return result;
}

// Carries one flight to its end. A failure is stored in the flight, not thrown, because no one
// awaits this task; each waiting load rethrows it to its own caller.
QCoro::Task<> PlanEntitlementService::run(std::shared_ptr<Flight> flight) {
    QPointer<PlanEntitlementService> self(this);
    try {
        flight->result = co_await m_source.resolve(flight->userId);
    } catch (...) {
        flight->error = std::current_exception();
    }
    // Set before anything is published or resumed, so a load called from a `changed` slot or a
    // resumed waiter does not queue on a flight that has ended.
    flight->done = true;
    // No member may be touched from here on, but the waiters still have to be resumed, or their
    // coroutines would hang.
    if (!self) {
        FlightWaiter::resumeAll(*flight);
        co_return;
    }
    // False when a newer load replaced this flight or a load found no user; its result then goes
    // only to its own waiters.
    if (flight == m_flight) {
        if (flight->result) {
            // Set before the value is published, so a slot that calls load(false) reuses this
            // result.
            m_hasResult = true;
            setValue(*flight->result);
            if (m_source.liveUpdates)
                follow(flight->result->associationId);
        } else {
            // The value stops loading; its tier stays free until a load succeeds.
            PlanEntitlement failed = PlanEntitlement::loading(flight->userId);
            failed.isLoading = false;
            failed.status = QStringLiteral("error");
            setValue(failed);
        }
    }
    // Comes after the publishing, so a resumed load finds current() already up to date.
    FlightWaiter::resumeAll(*flight);
}

void PlanEntitlementService::markStale() {
    m_stale = true;
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while the lambda object is gone as soon as this statement ends. Errors are logged here
    // because no caller awaits the refresh.
    [](QPointer<PlanEntitlementService> self) -> QCoro::Task<> {
        try {
            if (self)
                co_await self->load(true);
        } catch (const std::exception &e) {
            qWarning().noquote() << "Plan entitlement refresh failed:" << e.what();
        }
    }(this);
}

void PlanEntitlementService::follow(const QString &associationId) {
    // Repeated loads for the same association keep the channel they have. Another association
    // removes the old channel first, and an empty id leaves none.
    if ((associationId == m_followed && m_channel) || !core::BackendClient::hasInstance())
        return;
    core::BackendClient &client = core::BackendClient::instance();
    if (m_channel)
        client.removeChannel(m_channel);
    m_channel = nullptr;
    m_followed = associationId;
    if (associationId.isEmpty())
        return;
    QPointer<PlanEntitlementService> self(this);
    m_channel = client.channel(QStringLiteral("plan_entitlement_") + associationId);
    m_channel
        ->onPostgresChanges(core::PostgresChangeEvent::All, QStringLiteral("public"),
                            QStringLiteral("subscriptions"),
                            QStringLiteral("association_id=eq.") + associationId,
                            [self](const core::PostgresChangePayload &change) {
                                // A delete carries only the key and reaches every subscriber
                                // of the table, whichever association it was; a subscription
                                // goes only with its association, which the status guard sees.
                                if (self && change.eventType != core::PostgresChangeEvent::Delete)
                                    self->markStale();
                            })
        .subscribe();
}

SidebarPlanRequirement PlanEntitlementService::requirementFor(ClientSidebarRole role,
                                                              const QString &label) {
    return lookUp(sidebarMaps(), role, label);
}

SidebarPlanRequirement PlanEntitlementService::quickActionRequirementFor(ClientSidebarRole role,
                                                                         const QString &label) {
    return lookUp(quickActionMaps(), role, label);
}

// Two labels need the standard tier; all others are free.
SidebarPlanRequirement
PlanEntitlementService::memberDirectoryActionRequirementFor(const QString &label) {
    const bool standard =
        label == QLatin1String("Assign Roles") || label == QLatin1String("Bulk Member Actions");
    return {label, standard ? Tier::standard : Tier::free};
}

// Uses the order of the tier enum, and an equal tier unlocks: premium opens "Live Meetings". While
// a load runs the tier is free, so paid entries read as locked until the result arrives.
bool PlanEntitlementService::isLocked(ClientSidebarRole role, const QString &label) const {
    return m_value.tier < requirementFor(role, label).tier;
}

bool PlanEntitlementService::isQuickActionLocked(ClientSidebarRole role,
                                                 const QString &label) const {
    return m_value.tier < quickActionRequirementFor(role, label).tier;
}

bool PlanEntitlementService::isMemberDirectoryActionLocked(const QString &label) const {
    return m_value.tier < memberDirectoryActionRequirementFor(label).tier;
}

// Shared by the three asynchronous checks. If the load fails the tier stays free, so a free
// feature still answers true and a basic one false. No member is used after the await.
QCoro::Task<bool> PlanEntitlementService::meets(AssociationPlanTier required) {
    AssociationPlanTier tier = Tier::free;
    try {
        const PlanEntitlement entitlement = co_await load(false);
        tier = entitlement.tier;
    } catch (const std::exception &e) {
        qWarning().noquote() << "Plan entitlement could not be read; counting as Free:" << e.what();
    }
    co_return tier >= required;
}

// Not a coroutine: the requirement is looked up before this returns, and only its tier goes into
// the task.
QCoro::Task<bool> PlanEntitlementService::canAccess(ClientSidebarRole role, QString label) {
    return meets(requirementFor(role, label).tier);
}

QCoro::Task<bool> PlanEntitlementService::canUseQuickAction(ClientSidebarRole role, QString label) {
    return meets(quickActionRequirementFor(role, label).tier);
}

QCoro::Task<bool> PlanEntitlementService::canUseMemberDirectoryAction(QString label) {
    return meets(memberDirectoryActionRequirementFor(label).tier);
}

} // namespace kelmar
