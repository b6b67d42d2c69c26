// The staff directory's reads (straight from super_admins and users with the staff member's
// session) and its four changes, each one call of the `super-admin-management` function. Its
// failures are state errors ("Bad state: " + message); pages showing them in a snack bar drop
// that prefix (withoutBadState).
#pragma once

#include "core/providers/future_provider.h"
#include "core/providers/provider.h"
#include "core/providers/provider_family.h"
#include "features/super_admin/admins/super_admin_directory_models.h"

#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace kelmar::core {
class BackendClient;
class PostgrestQuery;
} // namespace kelmar::core

namespace kelmar::super_admin {

class SuperAdminStateError : public std::runtime_error {
public:
    explicit SuperAdminStateError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The error's text with its first "Bad state: " removed.
QString withoutBadState(const QString &text);

class SuperAdminDirectoryService {
public:
    static constexpr auto kFunction = "super-admin-management";
    static const QString kFallback; // "Unable to complete Super Admin management action."
    static const QString kColumns;

    explicit SuperAdminDirectoryService(core::BackendClient *client = nullptr);

    QCoro::Task<SuperAdminDirectoryResult> fetchDirectory(SuperAdminDirectoryQuery query) const;
    QCoro::Task<> invite(CreateSuperAdminRequest request) const;
    QCoro::Task<> updateRole(QString superAdminId, QString accessLevel) const;
    QCoro::Task<> resendPasswordSetup(QString superAdminId) const;
    QCoro::Task<> delete_(QString superAdminId, std::optional<QString> reason) const;

    // The page read of `query` as it is sent (exposed for tests).
    core::PostgrestQuery listQuery(const SuperAdminDirectoryQuery &query) const;
    // The bodies of the four changes (exposed for tests).
    static QJsonObject inviteBody(const CreateSuperAdminRequest &request);
    static QJsonObject deleteBody(const QString &superAdminId,
                                  const std::optional<QString> &reason);
    // Succeeds only on an object whose `ok` is true; throws the reply's `error` otherwise.
    static void checkReply(const QJsonValue &reply);

    QCoro::Task<> _invoke(QJsonObject body) const;

private:
    core::BackendClient &client() const;
    core::BackendClient *m_client;
};

extern const core::Provider<std::shared_ptr<SuperAdminDirectoryService>>
    superAdminDirectoryServiceProvider;
extern const core::ProviderFamily<core::FutureProvider<SuperAdminDirectoryResult>,
                                  SuperAdminDirectoryQuery>
    superAdminDirectoryProvider;

} // namespace kelmar::super_admin
