// The console's all users center on the backend: pages of every user who belongs to an
// association (one users read, then two lookups and five related reads over the page, all at
// once), the details of one user, and the staff actions on users. Each action is one call of a
// staff-only procedure that locks the user, writes the change, its audit row and the user's
// notice in one transaction, with the actor taken from the session's token. The service keeps
// no state besides its backend client.
#pragma once

#include "core/providers/future_provider.h"
#include "core/providers/provider.h"
#include "core/providers/provider_family.h"
#include "features/super_admin/users/super_admin_user_models.h"

#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace kelmar::core {
class BackendClient;
class PostgrestQuery;
} // namespace kelmar::core

namespace kelmar::super_admin {

class SuperAdminUserService {
public:
    static constexpr int kRelatedCap = 500;
    static const QString kUserColumns;

    explicit SuperAdminUserService(core::BackendClient *client = nullptr);

    QCoro::Task<SuperAdminUsersPageResult> fetchUsers(SuperAdminUserQuery query) const;
    QCoro::Task<SuperAdminUserDetails> fetchUserDetails(QString userId) const;
    QCoro::Task<> updateUserStatus(QString reason, QString status, QString userId) const;
    // One user after another in the given order; the first failure ends the run.
    QCoro::Task<> bulkUpdateStatus(QString reason, QString status, QStringList userIds) const;
    QCoro::Task<> setUserVerification(QString reason, QString userId, bool verified) const;
    QCoro::Task<> sendPlatformNotice(QString message, QString title, QString userId) const;
    // The CSV text of `users`, also placed on the clipboard seam.
    QString exportUsersCsv(const QList<SuperAdminUserSummary> &users) const;

    // The users read of `query` as it is sent (exposed for tests).
    core::PostgrestQuery usersQuery(const SuperAdminUserQuery &query) const;
    static QString _humanize(const QString &text) { return user_read::humanize(text); }
    static QStringList _riskSignals(const SuperAdminUserSummary &s) { return riskSignals(s); }

private:
    core::BackendClient &client() const;
    struct Lookups {
        QHash<QString, QJsonObject> associations;
        QHash<QString, QJsonObject> subscriptions;
        SuperAdminUserRelatedReads related;
    };
    // The associations and subscriptions of `associationIds` and the five related reads of
    // `userIds` (none for an empty list), started together, in that order. A failed lookup
    // fails its load; a failed related read gives no rows.
    std::vector<QCoro::Task<QJsonArray>> _startLookups(QStringList associationIds,
                                                       QStringList userIds) const;
    // The seven results of `_startLookups` from `at` on.
    static Lookups _lookupsFrom(const QList<QJsonArray> &results, qsizetype at);
    QCoro::Task<QJsonArray> _fetchRowsByUser(QString table, QString column, QString columns,
                                             QStringList userIds) const;
    QCoro::Task<QJsonArray> _safeSelect(QString table, QString columns, QString column,
                                        QString value, QString orderBy, int limit) const;
    // Fails with "Super Admin session unavailable." before any call when nobody is signed in.
    void _requireSession() const;
    QCoro::Task<> _call(QString procedure, QJsonObject args) const;

    core::BackendClient *m_client;
};

extern const core::Provider<std::shared_ptr<SuperAdminUserService>> superAdminUserServiceProvider;
extern const core::ProviderFamily<core::FutureProvider<SuperAdminUsersPageResult>,
                                  SuperAdminUserQuery>
    superAdminUsersProvider;
extern const core::ProviderFamily<core::FutureProvider<SuperAdminUserDetails>, QString>
    superAdminUserDetailsProvider;

} // namespace kelmar::super_admin
