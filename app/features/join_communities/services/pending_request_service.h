// The applicant's own pending request elsewhere: looked up by address and cancelled by id
// before applying to another association. The backend shows a request only to the signed-in
// owner of its address, so for anybody else the lookup finds none and the cancel removes
// nothing. Neither call fails towards its caller.
#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar::core {
class BackendClient;
}

namespace kelmar::join_communities {

class PendingRequestService {
public:
    explicit PendingRequestService(core::BackendClient *client = nullptr);

    // {id, status, created_at, association_id, associations: {id, name, type, country, slug}},
    // or none (also on any error, which is printed).
    QCoro::Task<std::optional<QJsonObject>> getPendingRequestForEmail(QString email) const;
    // True once the delete call returned (also when it matched no row); false on an error.
    QCoro::Task<bool> cancelPendingRequest(QString requestId) const;

private:
    QCoro::Task<std::optional<QJsonObject>> lookupOrThrow(QString email) const;

    core::BackendClient *m_client;
};

} // namespace kelmar::join_communities
