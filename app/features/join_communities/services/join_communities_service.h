// The applicant-side calls of discovery and joining: the list of active associations with
// their member counts, and filing a join request after the four address checks. Works with or
// without a session; the association rows come from the public discovery view.
#pragma once

#include "features/join_communities/models/association_model.h"
#include "features/join_communities/models/join_request_model.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace kelmar::core {
class BackendClient;
}

namespace kelmar::join_communities {

// A refused submission: the text is one of the applicant-facing messages, or the marker
// kPendingRequestOther.
class JoinRequestException : public std::runtime_error {
public:
    explicit JoinRequestException(const QString &message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

inline constexpr char kPendingRequestOther[] = "PENDING_REQUEST_OTHER";

class JoinCommunitiesService {
public:
    // Over `client`, else the process-wide one.
    explicit JoinCommunitiesService(core::BackendClient *client = nullptr);

    // Every active association with its member count, in the backend's order. Never fails: any
    // error is printed and gives an empty list.
    QCoro::Task<QList<AssociationModel>> fetchAssociations() const;

    // Checks the address in a fixed order and inserts the pending request. Fails with
    // JoinRequestException on a hit, or with the backend's own error.
    QCoro::Task<void> submitRequest(JoinRequestModel request) const;

private:
    QCoro::Task<QList<AssociationModel>> fetchAssociationsOrThrow() const;
    QCoro::Task<void> submitOrThrow(JoinRequestModel request) const;
    QCoro::Task<bool> check(QString procedure, QJsonObject args) const;

    core::BackendClient *m_client;
};

} // namespace kelmar::join_communities
