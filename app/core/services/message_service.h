// What the screens outside the chat need of the signed-in user's one-to-one conversations: the
// unread total for the top bars, the conversation list with both participants, the other
// participant of one, and marking a conversation read.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kelmar {

namespace core {
class BackendClient;
}

class MessageService {
public:
    // Over the process-wide backend client (looked up at each call).
    static MessageService &instance();
    explicit MessageService(core::BackendClient *client = nullptr);

    // Unread messages to the user; 0 without a user or on failure.
    QCoro::Task<int> getTotalUnreadCount();
    // Conversations with at least one message, newest first, with `user_one` and `user_two`
    // embedded; empty without a user or on failure.
    QCoro::Task<QList<QJsonObject>> fetchConversations();
    // The embedded profile of the other participant; empty without a user. Throws when the
    // conversation lacks that embedded profile.
    QCoro::Task<QJsonObject> getOtherUser(QJsonObject conversation);
    // Marks the user's unread messages of the conversation read and clears the user's counter.
    QCoro::Task<> markConversationAsRead(QString conversationId);

private:
    core::BackendClient *m_client;
};

} // namespace kelmar
