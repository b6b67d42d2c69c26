// Loads the billing state of the signed-in user's association: the active plans, the
// subscription with its plan (a free one is made first when the association has none) and the
// usage counts. Plan changes are the server's (the plan functions and the checkout's completion
// event); nothing here writes a billing row.
#pragma once

#include "features/billing/models/billing_dashboard_data.h"

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace kelmar {

namespace core {
class BackendClient;
}

// A refused or failed plan step, with the message the administrator sees.
class BillingException : public std::runtime_error {
public:
    explicit BillingException(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class BillingService {
public:
    // `client` defaults to the process-wide backend client.
    explicit BillingService(core::BackendClient *client = nullptr);

    // Throws std::runtime_error with the user-facing message when there is no session user or no
    // association; other read failures pass through.
    QCoro::Task<BillingDashboardData> fetchBillingDashboard() const;

    // The association's subscription row with its plan embedded; none when it has none.
    QCoro::Task<std::optional<AssociationSubscriptionModel>>
    fetchSubscription(QString associationId) const;

    // The hosted checkout's address for a paid plan (the server prices it and records the
    // session). Throws BillingException.
    QCoro::Task<QUrl> createPlanCheckout(QString planId, BillingInterval interval) const;
    // A move that costs nothing, made at once; answers the server's warning (a notice mail that
    // could not go out), empty when none. Throws BillingException.
    QCoro::Task<QString> changePlan(QString planId, BillingInterval interval) const;

private:
    core::BackendClient *m_client;
};

} // namespace kelmar
