// The records of the console's all users center: the page key (`SuperAdminUserQuery`), one page,
// the summary of one user enriched with association, plan and activity counts, the details of
// one user with activity, moderation trail and risk signals, and the pure builders that turn
// backend rows into them without ever failing on a missing or oddly typed value. Money is held
// in whole cents; amounts of different currencies are added as they are.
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

enum class SuperAdminUserFilter {
    all,
    active,
    inactive,
    suspended,
    disabled,
    underReview,
    verified,
    unverified,
    paidPlan,
    freePlan,
    recentlyCreated,
    recentlyActive,
    paymentParticipants,
};

struct SuperAdminUserQuery {
    static constexpr int kPageSize = 24;
    int page = 0;
    int pageSize = kPageSize;
    QString search;
    SuperAdminUserFilter filter = SuperAdminUserFilter::all;
    QString sort = QStringLiteral("newest");

    bool operator==(const SuperAdminUserQuery &o) const {
        return page == o.page && search == o.search && filter == o.filter && sort == o.sort;
    }
    bool operator!=(const SuperAdminUserQuery &o) const { return !(*this == o); }
    // The provider family's order; equal queries are equivalent.
    bool operator<(const SuperAdminUserQuery &o) const {
        if (page != o.page)
            return page < o.page;
        if (filter != o.filter)
            return filter < o.filter;
        if (sort != o.sort)
            return sort < o.sort;
        return search < o.search;
    }
};
size_t qHash(const SuperAdminUserQuery &query, size_t seed = 0);

struct SuperAdminUserSummary {
    QString id;
    QString associationId;
    QString associationName;
    QString associationStatus;
    QString planName;
    // Whether the association pays (the console's one definition, plans/subscription_figures.h).
    bool paidAssociation = false;
    QString firstName;
    QString lastName;
    QString email;
    QString phone;
    std::optional<QString> avatarUrl;
    QString roleSlug;
    bool isActive = true;
    QString status;
    bool isEmailVerified = false;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> lastSeen;
    int paymentCount = 0;
    // Whole cents, summed over the payments' own currencies.
    qint64 paymentTotal = 0;
    int attendanceCount = 0;
    int liveMeetingCount = 0;
    int voteCount = 0;
    int moderationCount = 0;

    QString name() const;
    bool isSuspended() const;
    bool isDisabled() const;
    bool isUnderReview() const;
    bool isPaidAssociation() const { return paidAssociation; }
};

struct SuperAdminUsersPageResult {
    QList<SuperAdminUserSummary> users;
    bool hasMore = false;
};

struct SuperAdminUserActivity {
    QString title;
    QString detail;
    std::optional<QDateTime> createdAt;
};

struct SuperAdminUserDetails {
    SuperAdminUserSummary summary;
    int unreadNotifications = 0;
    int documentCount = 0;
    QList<SuperAdminUserActivity> recentActivity;
    QList<SuperAdminUserActivity> moderationTrail;
    QStringList riskSignals;
};

// The five per-page reads of the users' rows in other tables, as the backend returned them.
struct SuperAdminUserRelatedReads {
    QJsonArray payments;
    QJsonArray attendance;
    QJsonArray liveMeetings;
    QJsonArray votes;
    QJsonArray moderation;
};

namespace user_read {
// Underscores to spaces, each word capitalised; "Unknown" for a blank text.
QString humanize(const QString &text);
// `net_amount_to_association` when above 0, else `gross_amount` minus `platform_fee`.
qint64 netAmountFromPayment(const QJsonObject &payment);
// A map from the trimmed value of `key` to its row; a later row of the same key wins.
QHash<QString, QJsonObject> byKey(const QJsonArray &rows, const char *key);
} // namespace user_read

// Whether `summary` passes the filter's client-side condition (always true for server-side ones).
bool passesClientFilter(SuperAdminUserFilter filter, const SuperAdminUserSummary &summary);

// The summary of one `users` row from the lookups of its association and subscription (maps keyed
// by association id) and the related reads of its page.
SuperAdminUserSummary buildUserSummary(const QJsonObject &row,
                                       const QHash<QString, QJsonObject> &associations,
                                       const QHash<QString, QJsonObject> &subscriptions,
                                       const SuperAdminUserRelatedReads &related);

// One page from the rows the users read returned (up to 25), after the filter's client condition.
SuperAdminUsersPageResult buildUsersPage(const QJsonArray &rows, SuperAdminUserFilter filter,
                                         const QHash<QString, QJsonObject> &associations,
                                         const QHash<QString, QJsonObject> &subscriptions,
                                         const SuperAdminUserRelatedReads &related);

QStringList riskSignals(const SuperAdminUserSummary &summary);

// The details from the summary and the four detail reads.
SuperAdminUserDetails buildUserDetails(const SuperAdminUserSummary &summary,
                                       const QJsonArray &notifications, const QJsonArray &documents,
                                       const QJsonArray &activity, const QJsonArray &moderation);

// The users CSV: every cell guarded against formulas, quoted with inner quotes doubled, cells
// separated by commas, rows by LF, no line end after the last row.
QString usersCsv(const QList<SuperAdminUserSummary> &users);

} // namespace kelmar::super_admin
