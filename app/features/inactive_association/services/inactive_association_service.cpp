/*
 * Works out whether a paused association can be reopened, on which plan, and then asks the backend
 * to reopen it. A restore runs as a chain: getContext identifies the viewer and association,
 * fetchInactiveAssociationData adds billing and the association row, buildData turns them into
 * yes/no flags, a target plan and texts, and planRestore turns those flags into request bodies.
 * buildData and planRestore await nothing and take the current time as an argument, so their
 * result follows from what is passed in. restoreAssociationAccess then sends the restore request,
 * writes the activity log and requests the e-mail, in that order, so nothing is logged or
 * announced before the backend has confirmed.
 */
#include "features/inactive_association/services/inactive_association_service.h"

#include "core/time/association_time.h"
#include "features/billing/models/plan_pricing.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/navigation/role_dashboard_factory.h"
#include "core/platform/clock.h"
#include "core/services/activity_log_service.h"
#include "core/services/time_stamps.h"
#include "features/billing/services/billing_service.h"

#include <QJsonArray>

#include <cmath>

namespace kelmar {

namespace {

// The limit is inclusive: with a limit of 10, ten active members fit and eleven do not. Unlimited
// plans are tested first, so their memberLimit value is never compared.
bool fits(const SubscriptionPlanModel &plan, int activeMembers) {
    return plan.isUnlimited() || activeMembers <= plan.memberLimit;
}

// Times made from now or a renewal date go out as local wall-clock text; a stored time passed on
// keeps its instant, with "Z" when it was read as UTC.
QString isoText(const QDateTime &time) {
    if (time.timeSpec() == Qt::UTC)
        return time.toString(Qt::ISODateWithMs);
    return localTimestampText(time);
}

// A missing or non-string name reads as an empty string. The outer trim removes the joining space
// when one part is absent, so a row with only a first name gives just that name, and a row with
// neither gives an empty string that getContext replaces.
QString displayNameOf(const QJsonObject &row) {
    const QString first = row.value(QStringLiteral("first_name")).toString().trimmed();
    const QString last = row.value(QStringLiteral("last_name")).toString().trimmed();
    return (first + QLatin1Char(' ') + last).trimmed();
}

// Explains why access is paused. The first matching case wins: a scheduled move with a date comes
// before a cancelled subscription, then an expired paid period, then a general text. A cancelled
// subscription that also has a dated scheduled move is therefore described by the move.
QString buildRecoverySummary(const InactiveAssociationData &d, const QDateTime &now) {
    const AssociationSubscriptionModel &s = d.billing.subscription;
    if (d.scheduledPlan && s.pendingEffectiveAt) {
        return QStringLiteral("A scheduled move to ") + d.scheduledPlan->displayName +
               QStringLiteral(" was due on ") +
               InactiveAssociationService::formatDate(*s.pendingEffectiveAt) +
               QStringLiteral(". Reduce active members to ") +
               d.scheduledPlan->memberLimitLabel().toLower() +
               QStringLiteral(" or upgrade above that limit to restore full access.");
    }
    if (s.isCancelled()) {
        return QStringLiteral(
                   "The subscription ended and Kelmar protected the workspace because ") +
               QString::number(d.activeMembers) +
               QStringLiteral(" active members could not fit inside the ") +
               d.freePlan.displayName + QStringLiteral(" limit.");
    }
    // The period counts as over at the exact moment it ends, the same inclusive test buildData
    // uses for its expiry flag. Without an end date this case is passed over.
    if (s.currentPeriodEndsAt && *s.currentPeriodEndsAt <= now && !d.currentPlan.isFree()) {
        return QStringLiteral("The paid cycle expired. Restore access by upgrading immediately or "
                              "by bringing active members within the ") +
               d.freePlan.displayName + QStringLiteral(" limit.");
    }
    return QStringLiteral("Your association is temporarily paused until it matches the member "
                          "limit of its eligible plan again.");
}

// Tells the viewer what to do next. It reads the three can-flags, so buildData must have set them
// before calling this. They are tested in the same order as in planRestore, which keeps the
// promised route and the executed one the same.
QString buildPrimaryMessage(const InactiveAssociationData &d) {
    if (d.canReactivateDirectly)
        return QStringLiteral("Everything needed for access is already in place. Reactivate the "
                              "workspace and continue where your team left off.");
    if (d.canApplyScheduledPlan && d.scheduledPlan)
        return QStringLiteral("The workspace is ready to reopen as soon as you apply the due ") +
               d.scheduledPlan->displayName + QStringLiteral(" plan.");
    if (d.canRestoreOnFree)
        return QStringLiteral("You are back within the ") + d.freePlan.displayName +
               QStringLiteral(" member limit. Restore access on Free and reopen the association "
                              "immediately.");
    // Reached only when no route is open. With 25 active members and a scheduled plan for 20, the
    // text names that plan and the 25 members still in the roster. An unlimited plan is excluded
    // because it has no limit to trim down to.
    if (d.scheduledPlan && !d.scheduledPlan->isUnlimited() &&
        d.scheduledPlan->memberLimit < d.activeMembers)
        return QStringLiteral("Your next eligible plan is ") + d.scheduledPlan->displayName +
               QStringLiteral(", but the workspace still has ") + QString::number(d.activeMembers) +
               QStringLiteral(" active members. Trim the roster or upgrade above that limit.");
    // The member count can be within the free limit here while no route is open, for instance on a
    // paid plan that is neither active, cancelled nor expired. Advice to reduce members first
    // would not fit that case, so it gets the neutral text.
    if (d.currentPlan.isFree() || d.activeMembers <= d.freePlan.memberLimit)
        return QStringLiteral("Choose the fastest path back: reconcile member count or move the "
                              "association onto a plan that fits its current size.");
    return QStringLiteral("A higher plan will reopen the workspace immediately. If you prefer the "
                          "Free plan, reduce active members first and then restore access.");
}

// Gives an empty string when the payload is not an object or its "error" is missing, not a string
// or blank. Both callers take empty as the signal to show their general failure text.
QString errorTextOf(const QJsonValue &payload) {
    if (payload.isObject()) {
        const QJsonValue error = payload.toObject().value(QStringLiteral("error"));
        const QString text = error.isString() ? error.toString().trimmed() : QString();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

} // namespace

// The client is kept as a plain pointer and not owned, so it must outlive the service and its
// running tasks. When it is null, each backend method falls back to the shared client at the time
// of the call.
InactiveAssociationService::InactiveAssociationService(core::BackendClient *client)
    : m_client(client) {}

InactiveAssociationService &InactiveAssociationService::instance() {
    static InactiveAssociationService service;
    return service;
}

QString InactiveAssociationService::formatDate(const QDateTime &time) {
    return core::AssociationTime::longDate(time);
}

// Moves a date on by one year for yearly and by one month otherwise, and returns local midnight,
// dropping the time of day. 15 December 2025 plus a month becomes month 13, which wraps to 15
// January 2026.
QDateTime InactiveAssociationService::renewalDateFor(const QDateTime &from,
                                                     BillingInterval interval) {
    const QDate date = from.date();
    int year = date.year();
    int month = date.month();
    if (interval == BillingInterval::yearly) {
        ++year;
    } else if (++month > 12) {
        month = 1;
        ++year;
    }
    // Counting days from the first of the month keeps the date valid when the target month is too
    // short; the surplus rolls into the next month. Monthly from 31 January 2025 is 1 February
    // plus 30 days, so 3 March; yearly from 29 February 2024 gives 1 March 2025.
    const QDate target = QDate(year, month, 1).addDays(date.day() - 1);
    return QDateTime(target, QTime(0, 0), Qt::LocalTime);
}

// Builds the whole recovery picture from data already fetched. The order matters: plans first,
// then the can-flags that compare them with the member count, then the target plan, and last the
// two texts, which read the earlier fields. The association row may be absent; name and status
// then use fallbacks.
InactiveAssociationData
InactiveAssociationService::buildData(const Context &context, const BillingDashboardData &billing,
                                      const std::optional<QJsonObject> &associationRow,
                                      const QDateTime &now) {
    InactiveAssociationData d;
    d.associationId = context.associationId;
    d.viewerUserId = context.userId;
    d.viewerName = context.viewerName;
    d.viewerRoleSlug = context.roleSlug;
    d.viewerAvatarUrl = context.avatarUrl;
    d.isAdmin = core::isAssocAdminRole(context.roleSlug);
    d.billing = billing;
    d.activeMembers = billing.activeMemberCount;

    // The first free plan in list order is used. The free plan is the fallback for both the
    // current and the target plan, so without one the method throws instead of returning
    // half-filled data.
    std::optional<SubscriptionPlanModel> free;
    for (const SubscriptionPlanModel &p : billing.plans) {
        if (p.isFree()) {
            free = p;
            break;
        }
    }
    if (!free)
        throw InactiveAssociationException(
            QStringLiteral("No free plan is available to restore the association on."));
    d.freePlan = *free;
    const AssociationSubscriptionModel &s = billing.subscription;
    // A subscription without a plan is treated as being on the free plan. It then can't count as
    // an expired paid one, and restoring on Free depends on the member count alone.
    d.currentPlan = s.plan ? *s.plan : *free;
    d.scheduledPlan = billing.planById(s.pendingPlanId);

    // A move is due from its effective moment onward, equality included. A scheduled plan without
    // an effective date is never due.
    const bool scheduledDue =
        d.scheduledPlan && s.pendingEffectiveAt && *s.pendingEffectiveAt <= now;
    // A cancelled subscription is kept out of this flag because canRestoreOnFree tests for
    // cancellation separately.
    const bool paidExpired = !d.currentPlan.isFree() && s.currentPeriodEndsAt &&
                             *s.currentPeriodEndsAt <= now && !s.isCancelled();
    // A due move or an expired paid period blocks plain reactivation, since the current plan no
    // longer applies then. This also means canReactivateDirectly and canApplyScheduledPlan can't
    // both be true, as they need opposite values of scheduledDue.
    d.canReactivateDirectly =
        !scheduledDue && !paidExpired && s.isActive() && fits(d.currentPlan, d.activeMembers);
    d.canApplyScheduledPlan = scheduledDue && fits(*d.scheduledPlan, d.activeMembers);
    // This can hold together with either of the other flags. An active subscription on the free
    // plan within its limit sets both this and canReactivateDirectly, and planRestore then picks
    // reactivation, which leaves the subscription columns alone.
    d.canRestoreOnFree = (s.isCancelled() || paidExpired || d.currentPlan.isFree()) &&
                         d.activeMembers <= d.freePlan.memberLimit;

    // A due scheduled plan that fits goes before Free, so a paid move is not lost just because the
    // members would also fit the free limit. When no route is open, the target is the plan whose
    // limit the members are measured against: the scheduled one, due or not, else Free.
    if (d.canApplyScheduledPlan)
        d.targetPlan = *d.scheduledPlan;
    else if (d.canRestoreOnFree)
        d.targetPlan = d.freePlan;
    else if (d.canReactivateDirectly)
        d.targetPlan = d.currentPlan;
    else
        d.targetPlan = d.scheduledPlan ? *d.scheduledPlan : d.freePlan;

    // For an unlimited target the limit is set to the member count itself, which makes the excess
    // zero. Otherwise 25 members against a limit of 20 give 5, and a count below the limit gives 0
    // rather than a negative number.
    const int limit = d.targetPlan.isUnlimited() ? d.activeMembers : d.targetPlan.memberLimit;
    d.membersAboveLimit = d.activeMembers > limit ? d.activeMembers - limit : 0;

    // The name from the row just read is preferred; the one in the context was fetched earlier and
    // serves as fallback. A null or absent status is shown as "inactive".
    const QJsonValue name =
        associationRow ? associationRow->value(QStringLiteral("name")) : QJsonValue();
    d.associationName = name.isString() ? name.toString() : context.associationName;
    const QJsonValue status =
        associationRow ? associationRow->value(QStringLiteral("status")) : QJsonValue();
    d.associationStatus = status.isString() ? status.toString() : QStringLiteral("inactive");
    d.recoverySummary = buildRecoverySummary(d, now);
    d.primaryMessage = buildPrimaryMessage(d);
    return d;
}

// Chooses one route and prepares everything it sends, without contacting the backend. Path 1
// reactivates the current plan, path 2 applies the due scheduled plan, path 3 restores on Free. If
// no flag is set it throws, so restoreAssociationAccess stops before changing anything.
InactiveAssociationService::RestorePlan
InactiveAssociationService::planRestore(const InactiveAssociationData &d, const QDateTime &now) {
    RestorePlan r;
    const AssociationSubscriptionModel &s = d.billing.subscription;
    if (d.canReactivateDirectly)
        r.path = 1;
    else if (d.canApplyScheduledPlan && d.scheduledPlan)
        r.path = 2;
    else if (d.canRestoreOnFree)
        r.path = 3;
    else
        throw InactiveAssociationException(
            QStringLiteral("Your association still needs either a compliant member count or a "
                           "higher plan before workspace access can be restored."));

    // Formatted once and reused, so the new period's start and the update time in one request
    // carry exactly the same text.
    const QString nowText = isoText(now);
    QString periodStart = nowText;
    QString periodEnd;
    // Reactivation continues the stored billing period, so its start and end are kept. Only a
    // missing value is filled in: now for the start, one interval from now for the end.
    if (r.path == 1) {
        r.plan = d.currentPlan;
        r.interval = s.billingInterval;
        if (s.currentPeriodStartsAt)
            periodStart = isoText(*s.currentPeriodStartsAt);
        periodEnd = s.currentPeriodEndsAt ? isoText(*s.currentPeriodEndsAt)
                                          : isoText(renewalDateFor(now, r.interval));
        r.eventKind = QStringLiteral("inactive_reactivated");
        r.activitySummary = d.viewerName +
                            QStringLiteral(" reactivated the association workspace "
                                           "on the ") +
                            r.plan.displayName + QStringLiteral(" plan.");
    } else if (r.path == 2) {
        r.plan = *d.scheduledPlan;
        // The interval chosen along with the scheduled move takes precedence; if none was stored,
        // the current interval carries over. The period end, the amount and the texts all depend
        // on this choice.
        r.interval = s.pendingBillingInterval.value_or(s.billingInterval);
        periodEnd = isoText(renewalDateFor(now, r.interval));
        r.eventKind = QStringLiteral("inactive_recovered");
        r.activitySummary = d.viewerName +
                            QStringLiteral(" restored inactive access and applied the ") +
                            r.plan.displayName + QStringLiteral(" plan.");
    } else {
        r.plan = d.freePlan;
        r.interval = BillingInterval::monthly;
        periodEnd = isoText(renewalDateFor(now, BillingInterval::monthly));
        r.eventKind = QStringLiteral("inactive_recovered");
        r.activitySummary = d.viewerName + QStringLiteral(" restored inactive access on the Free "
                                                          "plan after reconciling member limits.");
    }
    const QString intervalName = billingIntervalName(r.interval);
    const double amount = planAmount(r.plan, r.interval);

    // Stays JSON null on path 1, where the plan and period don't change. The other paths fill in a
    // complete set of columns: active status, cleared cancellation, the new plan's limit and
    // features, and a period starting now.
    QJsonValue subscription = QJsonValue::Null;
    if (r.path != 1) {
        QJsonObject columns{
            {QStringLiteral("status"), QStringLiteral("active")},
            {QStringLiteral("cancelled_at"), QJsonValue::Null},
            {QStringLiteral("plan_id"), r.plan.id},
            {QStringLiteral("member_limit"), r.plan.memberLimit},
            {QStringLiteral("features_snapshot"), QJsonArray::fromStringList(r.plan.features)},
            {QStringLiteral("billing_interval"), intervalName},
            {QStringLiteral("current_period_starts_at"), nowText},
            {QStringLiteral("current_period_ends_at"), periodEnd},
            {QStringLiteral("gateway_metadata"), QJsonObject{}},
            {QStringLiteral("updated_at"), nowText}};
        // On path 2 the key is left out altogether rather than sent as null, so this request names
        // no provider for the scheduled plan.
        if (r.path == 3)
            columns.insert(QStringLiteral("payment_provider"), QStringLiteral("Kelmar"));
        subscription = columns;
    }
    // Built for all three paths, including the one that sends no subscription columns, so a plain
    // reactivation also carries an event. It uses the period chosen above: the stored one on path
    // 1, a new one on the others.
    const QJsonObject event{
        {QStringLiteral("subscription_id"), s.id},
        {QStringLiteral("association_id"), d.associationId},
        {QStringLiteral("actor_user_id"), d.viewerUserId},
        {QStringLiteral("event_type"), r.eventKind},
        {QStringLiteral("summary"), r.activitySummary},
        {QStringLiteral("new_plan_id"), r.plan.id},
        {QStringLiteral("billing_interval"), intervalName},
        {QStringLiteral("amount"), amount},
        {QStringLiteral("amount_display"),
         r.plan.isFree() ? QStringLiteral("Free") : amountDisplay(r.interval, amount)},
        {QStringLiteral("payment_provider"), QStringLiteral("Kelmar")},
        {QStringLiteral("period_starts_at"), periodStart},
        {QStringLiteral("period_ends_at"), periodEnd},
        {QStringLiteral("metadata"),
         QJsonObject{{QStringLiteral("member_limit"), r.plan.memberLimit},
                     {QStringLiteral("restored_from_inactive"), true}}}};
    r.requestBody = {{QStringLiteral("associationId"), d.associationId},
                     {QStringLiteral("subscriptionId"), s.id},
                     {QStringLiteral("subscription"), subscription},
                     {QStringLiteral("event"), event}};

    // The e-mail names the same provider that path 3 writes into the subscription. On the other
    // paths it shows the stored provider, with the fixed name standing in when that is empty.
    const QString provider =
        r.path == 3 || s.paymentProvider.isEmpty() ? QStringLiteral("Kelmar") : s.paymentProvider;
    QString summaryLine;
    if (r.path == 1)
        summaryLine = d.associationName + QStringLiteral(" reactivated workspace access on the ") +
                      r.plan.displayName + QStringLiteral(" plan.");
    else if (r.path == 2)
        summaryLine = d.associationName +
                      QStringLiteral(" restored workspace access and moved onto the ") +
                      r.plan.displayName + QStringLiteral(" plan after resolving member limits.");
    else
        summaryLine = d.associationName + QStringLiteral(" restored workspace access on the Free "
                                                         "plan after bringing active members "
                                                         "within limit.");
    // The old plan name is null on path 1 because the plan stays the same and there is no move to
    // report. On the other paths it is the plan held before the restore.
    r.emailBody = {{QStringLiteral("associationId"), d.associationId},
                   {QStringLiteral("associationName"), d.associationName},
                   {QStringLiteral("planDisplayName"), r.plan.displayName},
                   {QStringLiteral("oldPlanName"), r.path == 1
                                                       ? QJsonValue(QJsonValue::Null)
                                                       : QJsonValue(d.currentPlan.displayName)},
                   {QStringLiteral("billingInterval"), intervalName},
                   {QStringLiteral("amountDisplay"),
                    r.path == 3 ? QStringLiteral("Free") : amountDisplay(r.interval, amount)},
                   {QStringLiteral("paymentProvider"), provider},
                   {QStringLiteral("periodStartsAt"), periodStart},
                   {QStringLiteral("periodEndsAt"), periodEnd},
                   {QStringLiteral("gatewayReference"), QJsonValue::Null},
                   {QStringLiteral("summaryLine"), summaryLine}};
    r.message = r.path == 3
                    ? d.associationName + QStringLiteral(" is active again on the Free plan.")
                    : d.associationName + QStringLiteral(" is active again on the ") +
                          r.plan.displayName + QStringLiteral(" plan.");
    return r;
}

// Finds out who is signed in and which association they belong to. A missing user, a missing user
// row and an association id that is not a string each end in an exception, while missing names get
// placeholder texts, so callers can rely on the ids.
QCoro::Task<InactiveAssociationService::Context> InactiveAssociationService::getContext() const {
    core::BackendClient &client = m_client ? *m_client : core::BackendClient::instance();
    const auto user = client.auth().currentUser();
    if (!user)
        throw InactiveAssociationException(QStringLiteral("You need to be signed in to continue."));
    const auto userQuery =
        client.from(QStringLiteral("users"))
            .select(
                QStringLiteral("id, association_id, first_name, last_name, role_slug, avatar_url"))
            .eq(QStringLiteral("id"), user->id);
    const auto row = co_await userQuery.maybeSingle();
    // A missing row and a null id both fall into the check below. Once it has passed, the row is
    // known to exist, which is what allows the plain dereferences of it further down.
    const QJsonValue associationId =
        row ? row->value(QStringLiteral("association_id")) : QJsonValue();
    if (!associationId.isString())
        throw InactiveAssociationException(
            QStringLiteral("We could not determine your association context."));
    const auto associationQuery = client.from(QStringLiteral("associations"))
                                      .select(QStringLiteral("name"))
                                      .eq(QStringLiteral("id"), associationId.toString());
    const auto association = co_await associationQuery.maybeSingle();
    Context c;
    c.userId = user->id;
    c.associationId = associationId.toString();
    const QJsonValue name = association ? association->value(QStringLiteral("name")) : QJsonValue();
    c.associationName = name.isString() ? name.toString() : QStringLiteral("Association");
    c.viewerName = displayNameOf(*row);
    if (c.viewerName.isEmpty())
        c.viewerName = QStringLiteral("Association member");
    c.roleSlug = row->value(QStringLiteral("role_slug")).toString();
    const QJsonValue avatar = row->value(QStringLiteral("avatar_url"));
    if (avatar.isString())
        c.avatarUrl = avatar.toString();
    co_return c;
}

// Collects the context, the billing dashboard and the association row one after another, then
// leaves the decisions to buildData. The billing service gets the same client, so all reads go
// through one backend connection object.
QCoro::Task<InactiveAssociationData>
InactiveAssociationService::fetchInactiveAssociationData() const {
    core::BackendClient &client = m_client ? *m_client : core::BackendClient::instance();
    const Context context = co_await getContext();
    BillingService billing(&client);
    const BillingDashboardData dashboard = co_await billing.fetchBillingDashboard();
    // The association is read again although getContext has already fetched its name, because the
    // status is needed as well and the context doesn't carry it.
    const auto associationQuery = client.from(QStringLiteral("associations"))
                                      .select(QStringLiteral("name, status"))
                                      .eq(QStringLiteral("id"), context.associationId);
    const auto association = co_await associationQuery.maybeSingle();
    co_return buildData(context, dashboard, association, platform::clock().now());
}

// Fetches everything afresh instead of taking data from the caller, so the route is chosen from
// the current member count and subscription, not from what a page loaded earlier. An exception
// while fetching or planning ends the restore before the request is sent.
QCoro::Task<InactiveAssociationRecoveryResult>
InactiveAssociationService::restoreAssociationAccess() const {
    core::BackendClient &client = m_client ? *m_client : core::BackendClient::instance();
    const InactiveAssociationData data = co_await fetchInactiveAssociationData();
    const RestorePlan plan = planRestore(data, platform::clock().now());

    try {
        // A default argument would be a temporary inside the await, which g++ 12 destroys twice.
        const core::FunctionInvokeOptions options;
        const QString name = QStringLiteral("inactive-association-restore");
        const QJsonValue body = plan.requestBody;
        auto invokeTask = client.functions().invoke(name, body, options);
        const core::FunctionResponse reply = co_await invokeTask;
        // Only an object whose "ok" is the JSON value true counts as success; a missing key, the
        // number 1 or the text "true" is treated as a failure. The backend's own error text is
        // shown if it sent one.
        if (!(reply.data.isObject() &&
              reply.data.toObject().value(QStringLiteral("ok")) == QJsonValue(true))) {
            const QString text = errorTextOf(reply.data);
            throw InactiveAssociationException(
                text.isEmpty() ? QStringLiteral("We could not restore workspace access just now.")
                               : text);
        }
    } catch (const core::FunctionException &error) {
        const QString text = errorTextOf(error.details());
        throw InactiveAssociationException(
            text.isEmpty() ? QStringLiteral("We could not restore workspace access just now.")
                           : text);
    }

    // The log entry reuses the summary sentence sent with the event, so both records describe the
    // restore in the same words.
    ActivityLogOptions options;
    options.entityName = plan.plan.displayName;
    options.metadata = QJsonObject{{QStringLiteral("plan_id"), plan.plan.id},
                                   {QStringLiteral("interval"), billingIntervalName(plan.interval)},
                                   {QStringLiteral("member_limit"), plan.plan.memberLimit},
                                   {QStringLiteral("event_kind"), plan.eventKind}};
    options.userAvatar = data.viewerAvatarUrl;
    const QString action = QStringLiteral("update");
    const QString entityType = QStringLiteral("subscription");
    const QString iconType = QStringLiteral("subscription_upgrade");
    auto logActivityTask = ActivityLogService::instance().logActivity(
        action, data.associationId, plan.activitySummary, data.billing.subscription.id, entityType,
        iconType, data.viewerUserId, data.viewerName, options);
    co_await logActivityTask;

    // The warning starts out empty and is set only if the e-mail request throws. An exception
    // leaving this point would make a completed restore look failed, so it is caught here and the
    // success message is returned together with the warning.
    InactiveAssociationRecoveryResult result{plan.message, {}};
    try {
        // A default argument would be a temporary inside the await, which g++ 12 destroys twice.
        const core::FunctionInvokeOptions options;
        const QString name = QStringLiteral("subscription-email-notify");
        const QJsonValue body = plan.emailBody;
        auto invokeTask2 = client.functions().invoke(name, body, options);
        co_await invokeTask2;
    } catch (const std::exception &error) {
        // The association is active again; only the notice is missing.
        qWarning().noquote() << "Restore: subscription e-mail notice failed:" << error.what();
        result.warning = QStringLiteral("Access is restored, but the confirmation e-mail could not "
                                        "be sent.");
    }
    co_return result;
}

} // namespace kelmar
