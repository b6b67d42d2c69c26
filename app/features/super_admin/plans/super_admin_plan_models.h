// The console's plan records: one plan definition, an association as listed under its plan, a
// plan with its associations and recurring value, and the portfolio over every plan. Readers
// never fail on a missing or oddly typed value. Amounts are USD per month.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar::super_admin {

namespace plan_read {
// The value's text form, trimmed; `fallback` when missing or blank.
QString text(const QJsonValue &v, const QString &fallback = {});
// ISO-8601 in local time; none when missing or unparsable.
std::optional<QDateTime> date(const QJsonValue &v);
// "past_due" reads "Past Due": pieces split at spaces, empty ones dropped, first letters raised.
QString humanize(const QString &text);
// Whether `candidate` is newer than `current` by `updated_at`, else `created_at`: an undated
// candidate never is, an undated current row always loses, otherwise strictly later wins.
bool subscriptionIsNewer(const QJsonObject &candidate, const QJsonObject &current);
// Every association's newest subscription row by `association_id` (rows without one skipped);
// of rows with equal dates the one read first stays.
QHash<QString, QJsonObject> currentSubscriptions(const QJsonArray &subscriptions);
} // namespace plan_read

struct SuperAdminPlanRecord {
    static constexpr int kUnlimited = 999999;

    QString id;
    QString name;
    QString displayName;
    int tier = 0;
    int memberLimit = 0;
    double monthlyPrice = 0;
    double yearlyMonthlyPrice = 0;
    bool isActive = false;
    QStringList features;

    static SuperAdminPlanRecord fromMap(const QJsonObject &row);
    // By the plan key alone, never by its price.
    bool isFree() const;
    bool isUnlimited() const { return memberLimit >= kUnlimited; }
};

struct SuperAdminPlanAssociation {
    QString id;
    QString name;
    QString status;
    std::optional<QString> avatarUrl;
    QString subscriptionStatus;
    QString billingInterval;
};

struct SuperAdminPlanPortfolio {
    SuperAdminPlanRecord plan;
    QList<SuperAdminPlanAssociation> associations;
    int activeAssociations = 0;
    double monthlyValue = 0;

    bool isPaid() const { return !plan.isFree(); }
    int totalAssociations() const { return int(associations.size()); }
};

struct SuperAdminPlansOverview {
    QList<SuperAdminPlanPortfolio> portfolios;
    int associationCount = 0;
    int paidSubscriptions = 0;
    int activeSubscriptions = 0;
    int freeAssociations = 0;
    double monthlyRecurringValue = 0;
};

// Where a subscription's `plan_id` puts an association: on that plan, else on the first plan
// named free, else on none. Indexes are into the plan list given.
class PlanPlacement {
public:
    explicit PlanPlacement(const QList<SuperAdminPlanRecord> &plans);
    std::optional<int> place(const QString &planId) const;

private:
    QHash<QString, int> m_byId;
    std::optional<int> m_free;
};

// The portfolio from the three reads (plans highest tier first, associations newest first,
// subscriptions newest `updated_at` first): each association on its current subscription's plan,
// else on the Free plan; the figures are the console's one definition (subscription_figures.h).
SuperAdminPlansOverview buildPlansOverview(const QList<SuperAdminPlanRecord> &plans,
                                           const QJsonArray &associations,
                                           const QJsonArray &subscriptions);

} // namespace kelmar::super_admin
