#include "core/services/message_service.h"

#include "core/backend/backend_client.h"
#include "core/services/service_support.h"

#include <QJsonArray>

#include <stdexcept>

namespace kelmar {

using service_support::printFailure;
using service_support::resolveClient;
using service_support::signedInUserId;

MessageService &MessageService::instance() {
    static MessageService service;
    return service;
}

MessageService::MessageService(core::BackendClient *client)
    : m_client(client) {}

QCoro::Task<int> MessageService::getTotalUnreadCount() {
    try {
        const std::optional<QString> me = signedInUserId(m_client);
        if (!me)
            co_return 0;
        auto query = resolveClient(m_client)
                         .from(QStringLiteral("messages"))
                         .select(QStringLiteral("id"))
                         .eq(QStringLiteral("receiver_id"), *me)
                         .eq(QStringLiteral("is_read"), false);
        const QJsonArray rows = co_await query.rows();
        co_return int(rows.size());
    } catch (...) {
        printFailure(QStringLiteral("Error fetching unread messages count: "),
                     std::current_exception());
    }
    co_return 0;
}

QCoro::Task<QList<QJsonObject>> MessageService::fetchConversations() {
    QList<QJsonObject> out;
    try {
        const std::optional<QString> me = signedInUserId(m_client);
        if (!me)
            co_return out;
        auto query =
            resolveClient(m_client)
                .from(QStringLiteral("conversations"))
                .select(QStringLiteral(
                    "*, user_one:users!user_one_id(id, first_name, last_name, avatar_url), "
                    "user_two:users!user_two_id(id, first_name, last_name, avatar_url)"))
                .or_(QStringLiteral("user_one_id.eq.%1,user_two_id.eq.%1").arg(*me))
                .not_(QStringLiteral("last_message"), QStringLiteral("is"), QVariant())
                .order(QStringLiteral("updated_at"), false);
        const QJsonArray rows = co_await query.rows();
        for (const QJsonValue &row : rows)
            out << row.toObject();
    } catch (...) {
        printFailure(QStringLiteral("Error fetching conversations: "), std::current_exception());
        out.clear();
    }
    co_return out;
}

QCoro::Task<QJsonObject> MessageService::getOtherUser(QJsonObject conversation) {
    const std::optional<QString> me = signedInUserId(m_client);
    if (!me)
        co_return QJsonObject();
    const QString key = conversation.value(QStringLiteral("user_one_id")).toString() == *me
                            ? QStringLiteral("user_two")
                            : QStringLiteral("user_one");
    const QJsonValue other = conversation.value(key);
    if (!other.isObject())
        throw std::runtime_error("the conversation has no " + key.toStdString() + " profile");
    co_return other.toObject();
}

QCoro::Task<> MessageService::markConversationAsRead(QString conversationId) {
    try {
        const std::optional<QString> me = signedInUserId(m_client);
        if (!me)
            co_return;
        core::BackendClient &client = resolveClient(m_client);
        auto markRead = client.from(QStringLiteral("messages"))
                            .update({{QStringLiteral("is_read"), true}})
                            .eq(QStringLiteral("conversation_id"), conversationId)
                            .eq(QStringLiteral("receiver_id"), *me)
                            .eq(QStringLiteral("is_read"), false);
        co_await markRead.execute();

        auto read = client.from(QStringLiteral("conversations"))
                        .select(QStringLiteral("user_one_id, user_two_id"))
                        .eq(QStringLiteral("id"), conversationId);
        const QJsonObject conversation = co_await read.single();
        const QString counter = conversation.value(QStringLiteral("user_one_id")).toString() == *me
                                    ? QStringLiteral("unread_count_user_one")
                                    : QStringLiteral("unread_count_user_two");
        auto clear = client.from(QStringLiteral("conversations"))
                         .update({{counter, 0}})
                         .eq(QStringLiteral("id"), conversationId);
        co_await clear.execute();
    } catch (...) {
        printFailure(QStringLiteral("Error marking conversation as read: "),
                     std::current_exception());
    }
}

} // namespace kelmar
