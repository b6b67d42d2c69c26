// How often a subscription is billed; the names are what the backend stores.
#pragma once

#include <QString>

namespace kelmar {

enum class BillingInterval { monthly, yearly };

inline QString billingIntervalName(BillingInterval interval) {
    return interval == BillingInterval::yearly ? QStringLiteral("yearly")
                                               : QStringLiteral("monthly");
}

// Monthly for a missing or unknown value.
inline BillingInterval billingIntervalFromName(const QString &name) {
    return name.trimmed().toLower() == QLatin1String("yearly") ? BillingInterval::yearly
                                                               : BillingInterval::monthly;
}

} // namespace kelmar
