// The logic behind the recovery center: reads the signed-in user's association and billing
// state, decides which recovery path is open (reactivate as is, apply the due scheduled plan,
// or return to Free), and restores access along it through the server-side function
// `inactive-association-restore`, then records an activity entry and asks for the subscription
// e-mail notice. The decision and the restore's values are pure functions, so that they can be
// checked case by case.
#pragma once

#include "features/inactive_association/models/inactive_association_data.h"

#include <QDateTime>
#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace kelmar {

namespace core {
class BackendClient;
}

// A failure whose message the recovery center shows.
class InactiveAssociationException : public std::runtime_error {
public:
    explicit InactiveAssociationException(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class InactiveAssociationService {
public:
    // Who is looking, from the context step.
    struct Context {
        QString userId;
        QString associationId;
        QString associationName;
        QString viewerName;
        QString roleSlug;
        std::optional<QString> avatarUrl;
    };

    // What a restore sends and reports, for the path it takes.
    struct RestorePlan {
        int path = 0; // 1 reactivate, 2 apply the scheduled plan, 3 return to Free
        SubscriptionPlanModel plan;
        BillingInterval interval = BillingInterval::monthly;
        QString eventKind;
        QString activitySummary;
        QJsonObject requestBody; // for inactive-association-restore
        QJsonObject emailBody;   // for subscription-email-notify
        QString message;
    };

    // `client` defaults to the process-wide backend client.
    explicit InactiveAssociationService(core::BackendClient *client = nullptr);
    static InactiveAssociationService &instance();

    QCoro::Task<InactiveAssociationData> fetchInactiveAssociationData() const;
    QCoro::Task<InactiveAssociationRecoveryResult> restoreAssociationAccess() const;

    // The decision. `associationRow` is the `associations` row's name and status, if any.
    // Throws InactiveAssociationException when the plan list has no free plan.
    static InactiveAssociationData buildData(const Context &context,
                                             const BillingDashboardData &billing,
                                             const std::optional<QJsonObject> &associationRow,
                                             const QDateTime &now);
    // The values of the open path; throws InactiveAssociationException when none is open.
    static RestorePlan planRestore(const InactiveAssociationData &data, const QDateTime &now);

    // "3 Mar 2026": the day on the association's clock, its month named, in its order.
    static QString formatDate(const QDateTime &time);
    // Local midnight one month or year after the calendar date of `from`, days beyond the
    // month's end carrying into the next.
    static QDateTime renewalDateFor(const QDateTime &from, BillingInterval interval);

private:
    QCoro::Task<Context> getContext() const;

    core::BackendClient *m_client;
};

} // namespace kelmar
