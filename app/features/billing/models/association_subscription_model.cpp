/*
 * Turns a subscription row into a model, reading the plain columns, the embedded plan and the
 * pending change kept inside `gateway_metadata`. Times go through parseBillingTime. Missing or
 * wrongly typed texts become empty, and an absent time, plan or pending interval stays unset, so
 * incomplete rows still give a model.
 */
#include "features/billing/models/association_subscription_model.h"

#include <QRegularExpression>

namespace kelmar {

std::optional<QDateTime> parseBillingTime(const QJsonValue &value) {
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Brings the text into ISO form: "2025-03-05 10:00:00+01" becomes "2025-03-05T10:00:00+01:00".
    // An offset such as "+05:30" is left alone, because the pattern wants the sign directly before
    // the last two digits.
    text.replace(QLatin1Char(' '), QLatin1Char('T'));
    // "+01" as the backend writes it becomes "+01:00".
    static const QRegularExpression shortOffset(QStringLiteral("([+-]\\d{2})$"));
    text.replace(shortOffset, QStringLiteral("\\1:00"));
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    if (time.timeSpec() == Qt::OffsetFromUTC || time.timeSpec() == Qt::UTC)
        return time.toUTC();
    return time;
}

AssociationSubscriptionModel AssociationSubscriptionModel::fromJson(const QJsonObject &json) {
    AssociationSubscriptionModel s;
    s.id = json.value(QStringLiteral("id")).toString();
    s.planId = json.value(QStringLiteral("plan_id")).toString();
    s.status = json.value(QStringLiteral("status")).toString();
    s.billingInterval =
        billingIntervalFromName(json.value(QStringLiteral("billing_interval")).toString());
    s.currentPeriodStartsAt =
        parseBillingTime(json.value(QStringLiteral("current_period_starts_at")));
    s.currentPeriodEndsAt = parseBillingTime(json.value(QStringLiteral("current_period_ends_at")));
    s.paymentProvider = json.value(QStringLiteral("payment_provider")).toString();
    const QJsonValue plan = json.value(QStringLiteral("plan"));
    // A null or absent plan leaves the optional unset instead of holding an empty plan.
    if (plan.isObject())
        s.plan = SubscriptionPlanModel::fromJson(plan.toObject());
    const QJsonObject meta = json.value(QStringLiteral("gateway_metadata")).toObject();
    s.pendingPlanId = meta.value(QStringLiteral("pending_plan_id")).toString().trimmed();
    const QString pendingInterval =
        meta.value(QStringLiteral("pending_billing_interval")).toString();
    // billingIntervalFromName answers monthly for an empty name, so without this test a row with
    // no pending change would seem to be switching to monthly.
    if (!pendingInterval.trimmed().isEmpty())
        s.pendingBillingInterval = billingIntervalFromName(pendingInterval);
    s.pendingEffectiveAt = parseBillingTime(meta.value(QStringLiteral("pending_effective_at")));
    return s;
}

} // namespace kelmar
