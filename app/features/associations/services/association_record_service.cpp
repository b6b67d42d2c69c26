/*
 * Reads and updates association rows through PostgREST queries and turns the replies into
 * AssociationRecord values. Reads use maybeSingle, so a missing row is an empty optional, which
 * only fetchById turns into an exception. The methods resolve the client at each call from the
 * stored pointer, which may be null.
 */
#include "features/associations/services/association_record_service.h"

#include "core/backend/backend_client.h"
#include "core/services/own_user_row.h"
#include "core/services/service_support.h"

#include <stdexcept>

namespace kelmar::associations {

AssociationRecordService::AssociationRecordService(core::BackendClient *client)
    : m_client(client) {}

QCoro::Task<AssociationRecord> AssociationRecordService::fetchById(QString id,
                                                                   QString columns) const {
    std::optional<AssociationRecord> row = co_await maybeFetchById(id, columns);
    if (!row)
        throw std::runtime_error("Association not found");
    co_return *row;
}

QCoro::Task<std::optional<AssociationRecord>>
AssociationRecordService::maybeFetchById(QString id, QString columns) const {
    core::BackendClient &backend = service_support::resolveClient(m_client);
    const core::PostgrestQuery query = backend.from("associations").select(columns).eq("id", id);
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return AssociationRecord::fromJson(*row);
}

QCoro::Task<std::optional<AssociationRecord>>
AssociationRecordService::fetchActiveById(QString id) const {
    core::BackendClient &backend = service_support::resolveClient(m_client);
    // The status filter is part of the query, so an inactive association and an unknown id look
    // the same to the caller: no row.
    const core::PostgrestQuery query =
        backend.from("public_associations").select("*").eq("id", id).eq("status", "active");
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return AssociationRecord::fromJson(*row);
}

QCoro::Task<std::optional<QString>> AssociationRecordService::currentAssociationId() const {
    // Without a session the method ends here, before a request is sent.
    const std::optional<QString> uid = service_support::signedInUserId(m_client);
    if (!uid)
        co_return std::nullopt;
    core::BackendClient &backend = service_support::resolveClient(m_client);
    auto readOwnUserRowTask = core::readOwnUserRow(backend, *uid, QStringLiteral("association_id"));
    const std::optional<QJsonObject> row = co_await readOwnUserRowTask;
    if (!row)
        co_return std::nullopt;
    // toString gives an empty string for null, absent or non-string values, so these all count as
    // no association.
    const QString assoc = row->value("association_id").toString();
    if (assoc.isEmpty())
        co_return std::nullopt;
    co_return assoc;
}

QCoro::Task<> AssociationRecordService::update(QString id, QJsonObject values) const {
    core::BackendClient &backend = service_support::resolveClient(m_client);
    // The id filter confines the update to one row, and columns not named in `values` keep their
    // content.
    const core::PostgrestQuery query = backend.from("associations").update(values).eq("id", id);
    co_await query.execute();
}

QCoro::Task<> AssociationRecordService::setStatus(QString id, QString status) const {
    // Sends the status column alone, so a concurrent change to other columns is not overwritten.
    QJsonObject values;
    values.insert(QStringLiteral("status"), status);
    co_await update(id, values);
}

} // namespace kelmar::associations
