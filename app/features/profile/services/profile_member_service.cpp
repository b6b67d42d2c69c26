#include "features/profile/services/profile_member_service.h"

#include "core/backend/backend_client.h"
#include "core/services/service_support.h"

#include <QJsonObject>

#include <stdexcept>

namespace kelmar::profile {

ProfileMemberService::ProfileMemberService(core::BackendClient *client)
    : m_client(client) {}

QCoro::Task<> ProfileMemberService::deleteUserAccount(QString userId, QString email) {
    Q_UNUSED(email);
    try {
        core::BackendClient &backend = service_support::resolveClient(m_client);
        const QJsonObject body{{QStringLiteral("userId"), userId}};
        const core::FunctionResponse reply =
            co_await backend.functions().invoke(QStringLiteral("delete-user-account"), body);
        const QJsonObject answer = reply.data.toObject();
        if (!answer.value(QStringLiteral("ok")).toBool()) {
            const QString error = answer.value(QStringLiteral("error")).toString();
            throw std::runtime_error(
                (error.isEmpty() ? QStringLiteral("The account could not be deleted.") : error)
                    .toStdString());
        }
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error deleting user: "),
                                      std::current_exception());
        throw;
    }
}

} // namespace kelmar::profile
