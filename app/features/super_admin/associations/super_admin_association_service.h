// The console's reads of every association: one request per table for all associations together
// (the users in a few slices read side by side; all grouped and derived on the client), the
// balance procedure beside them with the client's own fallback, the details of one association,
// and the signed-in staff member's row. It keeps no cache, timer or
// channel: fresh data comes from reading a provider again after invalidation.
#pragma once

#include "core/providers/future_provider.h"
#include "core/providers/provider.h"
#include "core/providers/provider_family.h"
#include "features/super_admin/associations/super_admin_association_models.h"

#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace kelmar::core {
class BackendClient;
} // namespace kelmar::core

namespace kelmar::super_admin {

// The failure of the Free-plan deletion, with the explanation the user sees.
class SuperAdminAssociationManagementException : public std::runtime_error {
public:
    explicit SuperAdminAssociationManagementException(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class SuperAdminAssociationService {
public:
    static constexpr auto kManagementFunction = "super-admin-association-management";
    explicit SuperAdminAssociationService(core::BackendClient *client = nullptr);

    // Newest association first.
    QCoro::Task<QList<SuperAdminAssociationSummary>> fetchAssociations() const;
    // Runs the full load again, then four reads of the one association.
    QCoro::Task<SuperAdminAssociationDetails> fetchAssociationDetails(QString associationId) const;
    // One call of the backend's status procedure, which locks the association and writes the
    // change and its audit row together; `status` is "active", "suspended", "flagged" or
    // "compliance_review", the reason is required.
    QCoro::Task<> updateAssociationStatus(QString associationId, QString status,
                                          QString reason) const;
    // One call of the flag procedure: the open flag and the "flagged" status change together.
    QCoro::Task<> flagAssociation(QString associationId, QString summary) const;
    // Asks the management function, which checks the caller, the Free plan and the typed name
    // again on its own reads; fails with SuperAdminAssociationManagementException.
    QCoro::Task<> deleteFreeAssociation(QString associationId, QString confirmationName,
                                        QString reason) const;
    // The `error` of a reply object, or of a text holding one; a plain text stands for itself.
    static std::optional<QString> _messageFromPayload(const QJsonValue &payload);
    // "id, display_name, email" of the session user's super_admins row.
    QCoro::Task<QJsonObject> _currentSuperAdmin() const;

private:
    core::BackendClient &client() const;
    core::BackendClient *m_client;
};

extern const core::Provider<std::shared_ptr<SuperAdminAssociationService>>
    superAdminAssociationServiceProvider;
extern const core::FutureProvider<QList<SuperAdminAssociationSummary>>
    superAdminAssociationsProvider;
extern const core::ProviderFamily<core::FutureProvider<SuperAdminAssociationDetails>, QString>
    superAdminAssociationDetailsProvider;

} // namespace kelmar::super_admin
