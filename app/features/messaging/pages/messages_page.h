// The signed-in user's conversations that hold a message, most recently updated first: the
// other member, the age and a preview of the last message with its delivery tick, and the
// unread badge. A row marks its conversation read and opens the chat. A realtime channel keeps
// the list current; a process-wide cache shows the last list at once on the next visit.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace kelmar {
namespace core {
class RealtimeChannel;
}

namespace messaging {

// Empties the conversation list's cache (run at sign-out).
void clearMessagesPageCache();

class MessagesPage final : public QWidget {
    Q_OBJECT
public:
    explicit MessagesPage(QWidget *parent = nullptr);
    ~MessagesPage() override;

    const QList<QJsonObject> &conversations() const { return m_conversations; }
    bool isLoading() const { return m_loading; }
    bool isOpening() const { return m_opening; }
    QCoro::Task<> _openChat(QJsonObject conversation);

private:
    QCoro::Task<> _initialize();
    QCoro::Task<> _loadData();
    void _setupRealtimeSubscription();
    void rebuild();

    std::optional<QString> m_userId;
    QList<QJsonObject> m_conversations;
    bool m_loading = true;
    bool m_opening = false;
    core::RealtimeChannel *m_channel = nullptr;
    QStackedLayout *m_stack = nullptr;
    QVBoxLayout *m_rows = nullptr;
};

} // namespace messaging
} // namespace kelmar
