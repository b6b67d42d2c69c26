// Gathers the paused-user support page's data for the signed-in user. Each user of it (the
// member, secretary and treasurer dashboards and the support page) makes its own instance over
// the process-wide backend client. Missing rows give none or the defaults; failures of the
// backend reads reach the caller.
#pragma once

#include "features/inactive_user/models/inactive_user_support_data.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar {

namespace core {
class BackendClient;
}

class InactiveUserSupportService {
public:
    // `client` defaults to the process-wide backend client.
    explicit InactiveUserSupportService(core::BackendClient *client = nullptr);

    // None without a session user, without a `users` row or without an association.
    QCoro::Task<std::optional<InactiveUserSupportData>> fetchCurrentSupportData() const;
    // The data of a signed-in user who is blocked (inactive with a restricted role); none for
    // everyone else.
    QCoro::Task<std::optional<InactiveUserSupportData>> fetchBlockedSupportDataIfAny() const;

private:
    core::BackendClient *m_client;
};

} // namespace kelmar
