/*
 * Reads plan rows into models and fills gaps from a built-in offer. listFromRows passes each row
 * through fromJson, then looks for the built-in plan of the same name to supply a missing display
 * name. Tier, limit and prices stay as the row gives them, and the built-in list is returned whole
 * when there are no rows.
 */
#include "features/billing/models/subscription_plan_model.h"

#include <QJsonArray>

namespace kelmar {

namespace {
// Numeric columns may arrive as JSON text: "29.00" reads as 29. Missing or unreadable values
// become 0.
double number(const QJsonValue &value) {
    return value.isString() ? value.toString().toDouble() : value.toDouble();
}
} // namespace

// Either sign is enough: a plan priced 0 is free whatever its name, and one named "free" is free
// whatever its price.
bool SubscriptionPlanModel::isFree() const {
    return name.trimmed().toLower() == QLatin1String("free") || price <= 0;
}

QString SubscriptionPlanModel::memberLimitLabel() const {
    if (isUnlimited())
        return QStringLiteral("Unlimited members");
    return QStringLiteral("Up to %1 members").arg(memberLimit);
}

SubscriptionPlanModel SubscriptionPlanModel::fromJson(const QJsonObject &json) {
    SubscriptionPlanModel plan;
    plan.id = json.value(QStringLiteral("id")).toString();
    plan.name = json.value(QStringLiteral("name")).toString();
    // An empty display name falls back to the raw name, which listFromRows later recognises.
    const QString display = json.value(QStringLiteral("display_name")).toString();
    plan.displayName = display.isEmpty() ? plan.name : display;
    plan.tier = int(number(json.value(QStringLiteral("tier"))));
    plan.memberLimit = int(number(json.value(QStringLiteral("member_limit"))));
    plan.price = number(json.value(QStringLiteral("price")));
    plan.priceYearly = number(json.value(QStringLiteral("price_yearly")));
    for (const QJsonValue &f : json.value(QStringLiteral("features")).toArray())
        plan.features << f.toString();
    return plan;
}

// Built-in plans use their name as id. The last number is the monthly rate under yearly billing,
// so 7.5 for Basic means 90 a year.
QList<SubscriptionPlanModel> SubscriptionPlanModel::builtInPlans() {
    auto make = [](const char *name, const char *display, int tier, int limit, double price,
                   double yearly) {
        SubscriptionPlanModel p;
        p.id = QString::fromLatin1(name);
        p.name = p.id;
        p.displayName = QString::fromLatin1(display);
        p.tier = tier;
        p.memberLimit = limit;
        p.price = price;
        p.priceYearly = yearly;
        return p;
    };
    return {make("free", "Free", 0, 50, 0, 0), make("basic", "Basic", 1, 150, 9, 7.5),
            make("standard", "Standard", 2, 500, 29, 19.92),
            make("premium", "Premium", 3, unlimitedMembers, 59, 49.92)};
}

QList<SubscriptionPlanModel> SubscriptionPlanModel::listFromRows(const QJsonArray &rows) {
    const QList<SubscriptionPlanModel> builtIn = builtInPlans();
    if (rows.isEmpty())
        return builtIn;
    QList<SubscriptionPlanModel> plans;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        SubscriptionPlanModel plan = fromJson(row);
        for (const SubscriptionPlanModel &known : builtIn) {
            // Names are compared exactly; a row that matches no built-in plan stays as fromJson
            // read it.
            if (known.name != plan.name)
                continue;
            // Checks the row itself, so a stored display name is kept even when it equals the
            // plain name. A row named "basic" without one becomes "Basic".
            if (row.value(QStringLiteral("display_name")).toString().isEmpty() &&
                plan.name == plan.displayName)
                plan.displayName = known.displayName;
            if (plan.features.isEmpty())
                plan.features = known.features;
        }
        plans << plan;
    }
    return plans;
}

} // namespace kelmar
