#include "features/community/services/community_service.h"

#include "core/backend/backend_client.h"
#include "core/services/service_support.h"

#include <stdexcept>

namespace kelmar::community {

namespace {

// Procedures answering a bool must answer a JSON boolean.
bool boolAnswer(const QJsonValue &v, const char *procedure) {
    if (!v.isBool())
        throw std::runtime_error(std::string(procedure) + " did not answer true or false");
    return v.toBool();
}

} // namespace

CommunityService::CommunityService(core::BackendClient *client)
    : m_client(client) {}

QString CommunityService::currentUserId() const {
    return service_support::signedInUserId(m_client).value_or(QString());
}

QCoro::Task<bool> CommunityService::chatAllowed(QString targetUserId) const {
    auto call = service_support::resolveClient(m_client).rpc(
        QStringLiteral("community_chat_allowed"),
        {{QStringLiteral("p_target_user_id"), targetUserId}});
    const QJsonValue answer = co_await call.execute();
    co_return boolAnswer(answer, "community_chat_allowed");
}

QCoro::Task<bool> CommunityService::setBlock(QString targetUserId, bool blocked) const {
    auto call = service_support::resolveClient(m_client).rpc(
        QStringLiteral("community_set_member_block"),
        {{QStringLiteral("p_target_user_id"), targetUserId},
         {QStringLiteral("p_blocked"), blocked}});
    const QJsonValue answer = co_await call.execute();
    co_return boolAnswer(answer, "community_set_member_block");
}

} // namespace kelmar::community
