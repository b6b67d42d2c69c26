// The records of the console's associations oversight: one summary per association (plan,
// payout readiness, finance, engagement, compliance), the details of one association (members,
// compliance flags, timeline), the list filters, and the readers that turn backend rows into
// them without ever failing on a missing or oddly typed value. Money is held in whole cents.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar::super_admin {

namespace assoc_read {
// Trimmed text form; empty for a missing or null value.
QString text(const QJsonValue &v);
std::optional<QString> optionalText(const QJsonValue &v);
// ISO-8601; a value without an offset is local time; none when unparsable.
std::optional<QDateTime> dateTime(const QJsonValue &v);
// "first last", else the e-mail, else "Unknown user".
QString fullName(const QJsonObject &row);
// "professional_body" reads "Professional Body"; blank reads "Unknown".
QString readableSlug(const QString &slug);
} // namespace assoc_read

enum class SuperAdminAssociationFilter {
    all,
    active,
    inactive,
    suspended,
    flagged,
    freePlan,
    paidPlan,
    premium,
    stripeIncomplete,
    highGrowth,
    lowEngagement,
};

struct SuperAdminAssociationSummary {
    QString id;
    QString name;
    QString type;
    QString country;
    QString state;
    QString currency;
    QString status;
    QString platformStatus;
    bool isActive = true;
    std::optional<QString> avatarUrl;
    std::optional<QDateTime> createdAt;
    QString adminName;
    QString adminEmail;
    QString planName;
    int memberCount = 0;
    int activeMemberCount = 0;
    int meetingCount = 0;
    int liveMeetingCount = 0;
    // Whole cents in `currency`.
    qint64 balance = 0;
    // Whole cents in USD per month, at the price the subscription was bought at.
    qint64 monthlyRevenue = 0;
    // Whether it pays (the console's one definition, plans/subscription_figures.h).
    bool isPaid = false;
    QString stripeStatus;
    bool chargesEnabled = false;
    bool payoutsEnabled = false;
    int openFlagCount = 0;
    std::optional<QDateTime> lastActivityAt;

    // On the Free plan by its name (what the permanent deletion allows); a $0 plan of another
    // name is neither on the Free plan nor paid.
    bool isFreePlan() const;
    bool isFlagged() const;
    bool isSuspended() const;
    QString locationLabel() const;
    // 0..100 against the clock seam's now.
    int engagementScore() const;
};

struct SuperAdminAssociationMember {
    QString name;
    QString email;
    QString role;
    bool isActive = true;
    std::optional<QString> avatarUrl;
};

struct SuperAdminAssociationFlag {
    QString summary;
    QString flagType;
    QString status;
    QString riskLevel;
};

struct SuperAdminAssociationTimelineItem {
    QString title;
    QString description;
    std::optional<QDateTime> at;
};

struct SuperAdminAssociationDetails {
    SuperAdminAssociationSummary summary;
    QList<SuperAdminAssociationMember> members;
    QList<SuperAdminAssociationTimelineItem> timeline;
    QList<SuperAdminAssociationFlag> flags;
};

// The ten per-association reads of the list load, as the backend returned them.
struct SuperAdminAssociationReads {
    QJsonArray users;
    QJsonArray subscriptions;
    QJsonArray paymentAccounts;
    QJsonArray meetings;
    QJsonArray liveMeetings;
    QJsonArray memberPayments;
    QJsonArray offlinePayments;
    QJsonArray expenses;
    QJsonArray activityLogs;
    QJsonArray flags;
};

// Balances by association id from the balance procedure's result; none when the result is not
// a list of objects (the caller then computes every balance itself).
std::optional<QHash<QString, qint64>> balancesFromResult(const QJsonValue &result,
                                                         const QStringList &ids);

// Approved net member payments plus approved offline income minus approved expenses.
qint64 fallbackBalance(const QList<QJsonObject> &memberPayments,
                       const QList<QJsonObject> &offlinePayments,
                       const QList<QJsonObject> &expenses);

// What the first subscription row brings the platform per month.
qint64 monthlyRevenueOf(const std::optional<QJsonObject> &subscription);

// One summary per association row, in that order; each read is grouped once.
QList<SuperAdminAssociationSummary>
buildAssociationSummaries(const QJsonArray &associations, const SuperAdminAssociationReads &reads,
                          const std::optional<QHash<QString, qint64>> &balances);

SuperAdminAssociationDetails buildAssociationDetails(const SuperAdminAssociationSummary &summary,
                                                     const QJsonArray &users,
                                                     const QJsonArray &activity,
                                                     const QJsonArray &flags,
                                                     const QJsonArray &actions);

} // namespace kelmar::super_admin
