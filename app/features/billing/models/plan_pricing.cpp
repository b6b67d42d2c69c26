/*
 * Works out the total for a billing interval and writes a total as dollars with its period.
 */
#include "features/billing/models/plan_pricing.h"

#include <cmath>

namespace kelmar {

double planAmount(const SubscriptionPlanModel &plan, BillingInterval interval) {
    if (interval == BillingInterval::monthly)
        return plan.price;
    return plan.priceYearly > 0 ? plan.priceYearly * 12 : plan.price * 12;
}

QString amountDisplay(BillingInterval interval, double amount) {
    if (amount <= 0)
        return QStringLiteral("Free");
    // Rounding to whole cents first removes floating-point noise before the test for even dollars:
    // 239.04 is 23904 cents and keeps its decimals, 90 is 9000 cents and reads "$90".
    const qint64 cents = std::llround(amount * 100);
    const QString value = cents % 100 == 0 ? QString::number(cents / 100)
                                           : QString::number(double(cents) / 100, 'f', 2);
    return QLatin1Char('$') + value +
           (interval == BillingInterval::yearly ? QStringLiteral("/year")
                                                : QStringLiteral("/month"));
}

} // namespace kelmar
