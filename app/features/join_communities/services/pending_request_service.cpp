/*
 * Finds an applicant's pending join request by address and deletes a request by id, both as
 * coroutines over the backend's query builder. The lookup is split in two: the inner coroutine
 * lets errors out, and the outer one prints them and answers with none. The delete does its own
 * catching and reports the outcome as a flag. The id in the looked-up row is the one the delete
 * expects. The client pointer is the only state, and it is resolved inside the calls, not in the
 * constructor.
 */
#include "features/join_communities/services/pending_request_service.h"

#include "core/backend/backend_client.h"
#include "core/services/service_support.h"

namespace kelmar::join_communities {

PendingRequestService::PendingRequestService(core::BackendClient *client)
    : m_client(client) {}

QCoro::Task<std::optional<QJsonObject>>
PendingRequestService::getPendingRequestForEmail(QString email) const {
    try {
        auto lookupOrThrowTask = lookupOrThrow(std::move(email));
        co_return co_await lookupOrThrowTask;
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error fetching pending request: "),
                                      std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> PendingRequestService::lookupOrThrow(QString email) const {
    core::BackendClient &backend = service_support::resolveClient(m_client);
    // The address is trimmed and lower-cased before the comparison, so blanks or capitals in the
    // input do not hide a row stored in lower case.
    const core::PostgrestQuery request = backend.from("association_join_requests")
                                             .select("id, status, created_at, association_id")
                                             .eq("email", email.trimmed().toLower())
                                             .eq("status", "pending");
    std::optional<QJsonObject> row = co_await request.maybeSingle();
    if (!row)
        co_return std::nullopt;
    // The association comes from the discovery view (an applicant cannot read another
    // association's own row); a request whose association is not listed is not returned.
    const core::PostgrestQuery association = backend.from("public_associations")
                                                 .select("id, name, type, country, slug")
                                                 .eq("id", row->value("association_id").toString());
    const std::optional<QJsonObject> listed = co_await association.maybeSingle();
    if (!listed)
        co_return std::nullopt;
    row->insert("associations", *listed);
    co_return row;
}

QCoro::Task<bool> PendingRequestService::cancelPendingRequest(QString requestId) const {
    try {
        core::BackendClient &backend = service_support::resolveClient(m_client);
        // The id filter confines the delete to the given request; without it the call would
        // address the whole table.
        auto executeTask =
            backend.from("association_join_requests").delete_().eq("id", requestId).execute();
        co_await executeTask;
        co_return true;
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error cancelling request: "),
                                      std::current_exception());
    }
    co_return false;
}

} // namespace kelmar::join_communities
