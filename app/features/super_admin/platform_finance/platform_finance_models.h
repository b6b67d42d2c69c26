// The platform-wide finance picture of the console: recurring plan value in USD, approved
// association payments per currency (never converted or added across currencies), a merged
// ledger of subscription events and payments, and payout readiness counts. Payment amounts are
// whole cents of their own currency.
#pragma once

#include "features/super_admin/plans/super_admin_plan_models.h"

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>

namespace kelmar::super_admin {

struct CurrencyFinanceSummary {
    QString currency;
    qint64 gross = 0;
    qint64 platformFees = 0;
    qint64 gatewayFees = 0;
    qint64 net = 0;
    int count = 0;
};

struct PlatformLedgerItem {
    QString kind; // "subscription" or "association_payment"
    QString associationName;
    QString title;
    qint64 amount = 0; // whole cents of `currency`
    QString currency;
    QString status; // as stored
    std::optional<QDateTime> occurredAt;
};

struct PlatformPlanRevenue {
    SuperAdminPlanRecord plan;
    int activeAssociations = 0;
    double monthlyValue = 0; // USD
};

struct PlatformFinanceSnapshot {
    QList<PlatformLedgerItem> ledger;
    QList<CurrencyFinanceSummary> currencies;
    QList<PlatformPlanRevenue> plans;
    int activeSubscriptions = 0;
    int paidSubscriptions = 0;
    double monthlyRecurringValue = 0;
    int paymentAccounts = 0;
    int payoutEnabledAccounts = 0;
    int pendingPayments = 0;
};

// The rows of the six reads, in read order.
struct PlatformFinanceReads {
    QList<SuperAdminPlanRecord> plans;
    QJsonArray associations;
    QJsonArray subscriptions;
    QJsonArray events;
    QJsonArray payments;
    QJsonArray paymentAccounts;
};

PlatformFinanceSnapshot buildPlatformFinanceSnapshot(const PlatformFinanceReads &reads);

} // namespace kelmar::super_admin
