/*
 * Reads and writes the automation center's data through the backend client. Both public calls
 * first resolve the signed-in user to a context of association, role and names, and scope their
 * queries by its association id. The fetch then runs its reads together, fills in missing
 * catalogue rules, and derives the delivery counters and role flags from what was read. The save
 * writes one rule, records an activity entry and hands back the stored row. Failures to resolve
 * the user are thrown as exceptions through the awaiting coroutine.
 */
#include "features/automation/services/automation_center_service.h"

#include "core/backend/backend_client.h"
#include "core/services/activity_log_service.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"
#include "features/automation/models/automation_rule_catalog.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <coroutine>
#include <stdexcept>

namespace kelmar::automation {

namespace {

// Never returns, so code after a failed check can use the value it tested, such as the
// dereferenced user id in _fetchContext.
[[noreturn]] void fail(const char *sentence) {
    throw std::runtime_error(std::string("Exception: ") + sentence);
}

// Ids may arrive as JSON numbers or strings: 42 and "42" both give "42". Null or missing values
// give an empty string, which callers test for. A number with a fraction becomes "0", since
// toInteger falls back to its default.
QString textOf(const QJsonValue &v) {
    return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
}

QJsonArray channelKeys(const AutomationChannels &channels) {
    QJsonArray out;
    for (AutomationChannel c : channels)
        out.append(channelKey(c));
    return out;
}

} // namespace

// Sorts each delivery into one of three counters. Delivered and read messages count as sent, and
// queued ones are counted nowhere, so the counters can add up to less than the list: sent, read,
// failed and queued give 2 sent, 1 failed, 0 skipped. With no default case, a compiler that checks
// switches can point out a status added later.
AutomationQueueSummary
AutomationQueueSummary::of(const QList<NotificationDeliveryLogRecord> &deliveries) {
    AutomationQueueSummary s;
    for (const NotificationDeliveryLogRecord &d : deliveries) {
        switch (d.status) {
        case NotificationDeliveryStatus::sent:
        case NotificationDeliveryStatus::delivered:
        case NotificationDeliveryStatus::read:
            ++s.sentCount;
            break;
        case NotificationDeliveryStatus::failed:
            ++s.failedCount;
            break;
        case NotificationDeliveryStatus::skippedPreferenceDisabled:
        case NotificationDeliveryStatus::skippedUserInactive:
        case NotificationDeliveryStatus::skippedProviderMissing:
        case NotificationDeliveryStatus::skippedDuplicate:
            ++s.skippedCount;
            break;
        case NotificationDeliveryStatus::queued:
            break;
        }
    }
    return s;
}

// Reads roleSlug, so that must be set first. The two admin roles get all three flags, a treasurer
// finance only and a secretary events only; any other slug, "member" or empty included, gets none.
void AutomationCenterBundle::setRoleFlags() {
    const bool all =
        roleSlug == QLatin1String("assoc_admin") || roleSlug == QLatin1String("super_admin");
    canManageAll = all;
    canManageFinance = all || roleSlug == QLatin1String("treasurer");
    canManageEvents = all || roleSlug == QLatin1String("secretary");
}

// The pointers are kept without ownership, so objects passed in must outlive the service. Null
// ones are resolved to the process-wide instances at the time of each call.
AutomationCenterService::AutomationCenterService(core::BackendClient *client,
                                                 ActivityLogService *activity)
    : m_client(client)
    , m_activity(activity) {}

// Resolves who is asking and for which association. A missing user id, user row or association id
// ends in an exception, while missing names and roles get fallback text.
QCoro::Task<AutomationCenterService::Context> AutomationCenterService::_fetchContext() {
    core::BackendClient &backend = service_support::resolveClient(m_client);
    const std::optional<QString> userId = service_support::signedInUserId(&backend);
    if (!userId)
        fail("No signed-in user found.");
    // The association's name comes embedded in the caller's row.
    const auto userQuery = backend.from(QStringLiteral("users"))
                               .select(QStringLiteral("id, association_id, role_slug, first_name, "
                                                      "last_name, associations(name)"))
                               .eq(QStringLiteral("id"), *userId)
                               .limit(1);
    const std::optional<QJsonObject> user = co_await userQuery.maybeSingle();
    if (!user)
        fail("Unable to resolve the current user.");
    Context c;
    c.userId = *userId;
    c.associationId = textOf(user->value(QLatin1String("association_id")));
    if (c.associationId.isEmpty())
        fail("No association linked to the current user.");
    // A null or absent association turns into an empty object and then an empty name, so the chain
    // needs no checks and ends in the fallback.
    const QString associationName = user->value(QLatin1String("associations"))
                                        .toObject()
                                        .value(QLatin1String("name"))
                                        .toString();
    c.associationName = associationName.isEmpty() ? QStringLiteral("Association") : associationName;
    // A role that is not a string counts as "member", which earns no management flag.
    const QJsonValue role = user->value(QLatin1String("role_slug"));
    c.roleSlug = role.isString() ? role.toString() : QStringLiteral("member");
    // Trimming drops the joining space when one part is missing: "Ada" alone gives "Ada", not "Ada
    // ", and two missing parts leave an empty string that becomes "Member".
    const QString name = (user->value(QLatin1String("first_name")).toString() + u' ' +
                          user->value(QLatin1String("last_name")).toString())
                             .trimmed();
    c.userName = name.isEmpty() ? QStringLiteral("Member") : name;
    co_return c;
}

// The backend seeds every association's rules under a unique key, so this finds every code and
// sends nothing; it stays for a backend that lacks a row.
QCoro::Task<bool> AutomationCenterService::_bootstrapRules(Context context, QJsonArray rows) {
    // Both parameters are taken by value, so the coroutine holds its own copies across its
    // suspension.
    core::BackendClient &backend = service_support::resolveClient(m_client);
    QSet<QString> codes;
    for (const QJsonValue &row : rows) {
        const QString code = textOf(row.toObject().value(QLatin1String("rule_code")));
        if (!code.isEmpty())
            codes.insert(code);
    }
    QJsonArray missing;
    for (const AutomationRuleDefinition &d : AutomationRuleCatalog::definitions()) {
        // Matched by code alone: a rule that was renamed or switched off still counts as present
        // and keeps its settings.
        if (codes.contains(d.ruleCode))
            continue;
        missing.append(QJsonObject{{"association_id", context.associationId},
                                   {"rule_code", d.ruleCode},
                                   {"name", d.name},
                                   {"description", d.description},
                                   {"category", categoryKey(d.category)},
                                   {"is_enabled", true},
                                   {"channels", channelKeys(d.channels)},
                                   {"config", d.config()},
                                   {"cooldown_minutes", d.cooldownMinutes},
                                   {"created_by", context.userId},
                                   {"updated_by", context.userId}});
    }
    // Returning false here spares the caller a second read of the rules.
    if (missing.isEmpty())
        co_return false;
    const auto insert = backend.from(QStringLiteral("automation_rules")).insert(missing);
    co_await insert.execute();
    co_return true;
}

QCoro::Task<AutomationCenterBundle> AutomationCenterService::fetchBundle() {
    core::BackendClient &backend = service_support::resolveClient(m_client);
    const Context context = co_await _fetchContext();

    AutomationCenterBundle b;
    b.associationId = context.associationId;
    b.associationName = context.associationName;
    b.userId = context.userId;
    b.roleSlug = context.roleSlug;

    // The rules, the latest run and the deliveries with their recipients, all at once.
    const auto rulesQuery = backend.from(QStringLiteral("automation_rules"))
                                .select(QStringLiteral("*"))
                                .eq(QStringLiteral("association_id"), context.associationId)
                                .order(QStringLiteral("category"))
                                .order(QStringLiteral("name"));
    const auto runsQuery = backend.from(QStringLiteral("automation_run_logs"))
                               .select(QStringLiteral("*"))
                               .eq(QStringLiteral("association_id"), context.associationId)
                               .order(QStringLiteral("started_at"), false)
                               .limit(1);
    const auto deliveriesQuery =
        backend.from(QStringLiteral("notification_delivery_logs"))
            .select(QStringLiteral("*, users!user_id(id, first_name, last_name, email)"))
            .eq(QStringLiteral("association_id"), context.associationId)
            .order(QStringLiteral("created_at"), false)
            .limit(10);
    // All three reads are started before the first is awaited, so they overlap instead of queuing.
    // The queries are named locals and stay alive until their reads are done.
    auto rulesRead = rulesQuery.rows();
    auto runsRead = runsQuery.rows();
    auto deliveriesRead = deliveriesQuery.rows();
    QJsonArray ruleRows = co_await rulesRead;
    const QJsonArray runRows = co_await runsRead;
    const QJsonArray deliveries = co_await deliveriesRead;
    // After an insert the rules are read again, so the new rows carry their stored ids and take
    // their place in the category and name order.
    if (co_await _bootstrapRules(context, ruleRows))
        ruleRows = co_await rulesQuery.rows();
    for (const QJsonValue &row : ruleRows)
        b.rules.append(AutomationRule::fromMap(row.toObject()));
    for (const QJsonValue &row : runRows)
        b.runs.append(AutomationRunLog::fromMap(row.toObject()));
    for (const QJsonValue &row : deliveries) {
        QJsonObject copy = row.toObject();
        // A recipient since deleted reads as no one.
        copy.insert(QStringLiteral("users"), copy.value(QLatin1String("users")).toObject());
        b.deliveries.append(NotificationDeliveryLogRecord::fromMap(copy));
    }
    // Counts only the deliveries fetched above, at most ten, not the association's whole history.
    b.queueSummary = AutomationQueueSummary::of(b.deliveries);
    b.setRoleFlags();
    co_return b;
}

// Takes the association and author from a fresh context, not from the caller. The activity entry
// is written only after the update has come back, so a save that throws leaves no entry.
QCoro::Task<AutomationRule> AutomationCenterService::updateRule(AutomationRule rule) {
    core::BackendClient &backend = service_support::resolveClient(m_client);
    const Context context = co_await _fetchContext();
    // Only the editable columns are sent; changes to the rule's code or category in the argument
    // are not saved.
    const QJsonObject values{{"name", rule.name},
                             {"description", rule.description},
                             {"is_enabled", rule.isEnabled()},
                             {"channels", channelKeys(rule.channels)},
                             {"config", rule.config},
                             {"cooldown_minutes", rule.cooldownMinutes},
                             {"updated_at", nowTimestampText()},
                             {"updated_by", context.userId}};
    // Filtering by association as well as id means a rule id from another association matches no
    // row.
    const auto update = backend.from(QStringLiteral("automation_rules"))
                            .update(values)
                            .eq(QStringLiteral("association_id"), context.associationId)
                            .eq(QStringLiteral("id"), rule.id)
                            .select(QStringLiteral("*"));
    const QJsonObject saved = co_await update.single();
    const QString description = context.userName + QStringLiteral(" updated the ") + rule.name +
                                QStringLiteral(" automation rule.");
    ActivityLogOptions options;
    options.entityName = rule.name;
    options.severity = QStringLiteral("info");
    ActivityLogService &activity = m_activity ? *m_activity : ActivityLogService::instance();
    auto logActivityTask =
        activity.logActivity(QStringLiteral("update"), context.associationId, description, rule.id,
                             QStringLiteral("automation_rule"), QStringLiteral("settings"),
                             context.userId, context.userName, options);
    co_await logActivityTask;
    // Built from the returned row, so the caller sees what the backend stored, not its own
    // argument.
    co_return AutomationRule::fromMap(saved);
}

} // namespace kelmar::automation
