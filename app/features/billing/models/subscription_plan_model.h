// A `plans` row: one plan of the platform's offer.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace kelmar {

struct SubscriptionPlanModel {
    // Limits from this value up mean unlimited.
    static constexpr int unlimitedMembers = 999999;

    QString id;
    QString name;
    QString displayName;
    int tier = 0;
    int memberLimit = 0;
    double price = 0;       // monthly
    double priceYearly = 0; // the monthly rate when billed yearly
    QStringList features;

    bool isFree() const;
    bool isUnlimited() const { return memberLimit >= unlimitedMembers; }
    // "Up to 50 members", or "Unlimited members".
    QString memberLimitLabel() const;

    static SubscriptionPlanModel fromJson(const QJsonObject &json);
    // The four plans of the platform's standing offer, used to complete stored rows.
    static QList<SubscriptionPlanModel> builtInPlans();
    // Stored rows in their order, each completed from the built-in plan of the same name; the
    // built-in plans when nothing is stored.
    static QList<SubscriptionPlanModel> listFromRows(const QJsonArray &rows);
};

} // namespace kelmar
