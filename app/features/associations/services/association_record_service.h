// Reads and writes of `associations` rows. The client never creates an association id and never
// deletes a row; those belong to registration and to server-side functions.
#pragma once

#include "features/associations/models/association_record.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar {
namespace core {
class BackendClient;
}

namespace associations {

class AssociationRecordService {
public:
    // Over `client`, else the process-wide one (looked up at each call).
    explicit AssociationRecordService(core::BackendClient *client = nullptr);

    // The row that a screen requires: a missing row throws std::runtime_error
    // ("Association not found"); backend failures pass on.
    QCoro::Task<AssociationRecord> fetchById(QString id,
                                             QString columns = QStringLiteral("*")) const;
    // The row, or none when it is missing.
    QCoro::Task<std::optional<AssociationRecord>>
    maybeFetchById(QString id, QString columns = QStringLiteral("*")) const;
    // The discovery columns of the row, only when its status is "active" (any viewer may read
    // them; the other columns belong to the association's own users and staff).
    QCoro::Task<std::optional<AssociationRecord>> fetchActiveById(QString id) const;
    // The `association_id` of the signed-in user's `users` row; none without a session, a row or
    // an association.
    QCoro::Task<std::optional<QString>> currentAssociationId() const;
    // One update by id; `values` holds column names as keys.
    QCoro::Task<> update(QString id, QJsonObject values) const;
    // Used by the recovery center when access is restored.
    QCoro::Task<> setStatus(QString id, QString status) const;

private:
    core::BackendClient *m_client;
};

} // namespace associations
} // namespace kelmar
