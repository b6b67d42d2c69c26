// The one-to-one chat between the signed-in user and another member: the header, the
// conversation's messages oldest first and the input bar, with the members sidebar on wide
// windows. It finds the pair's conversation, follows it live (messages, read marks, typing),
// sends texts, pictures, files and voice notes, and keeps process-wide caches so that a chat
// opened again shows at once and refreshes silently.
#pragma once

#include "features/members/models/member_model.h"
#include "features/messaging/chat/message_model.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace kelmar {
namespace core {
class RealtimeChannel;
}
namespace platform {
class AudioRecorder;
}

namespace messaging {

class ChatHeader;
class ChatInputBar;
class ChatMessageList;
class MessageBubble;

// Empties the member-profile cache at sign-out.
void clearMemberProfilePageCache();

class ChatPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds typingTimeout{3000};
    static constexpr std::chrono::milliseconds recordingTick{1000};
    static constexpr int sidebarBreakpoint = 900;
    // Received messages closer together than this are marked read together.
    static constexpr std::chrono::milliseconds readMarkDelay{50};

    explicit ChatPage(members::MemberModel member, QWidget *parent = nullptr);
    ~ChatPage() override;

    // State, as the screen shows it.
    const members::MemberModel &activeMember() const { return m_activeMember; }
    const std::optional<QString> &conversationId() const { return m_conversationId; }
    const QList<MessageModel> &messages() const { return m_messages; }
    const QList<members::MemberModel> &shownMembers() const { return m_shownMembers; }
    bool isOtherTyping() const { return m_otherTyping; }
    bool isChatAllowed() const { return m_chatAllowed; }
    bool isLoading() const { return m_loading; }
    // The last read of the conversation's messages failed; the page says so and reads again
    // when its channel is joined again or on "Try again".
    bool historyFailed() const { return m_historyFailed; }
    bool isRecording() const { return m_recording; }
    int recordingSeconds() const { return m_recordingSeconds; }
    // The name of the open chat channel ("chat_<id>" or "user_conversations_<me>"), if any.
    QString chatChannelName() const;
    // True once the opening sequence has ended.
    bool isInitialized() const { return m_initialized; }
    QList<MessageBubble *> bubbles() const;

    // Operations the input bar, the sidebar and the channels drive.
    QCoro::Task<> _sendMessage(QString content);
    // Sends a text that could not be sent again, as a new message at the end.
    QCoro::Task<> _resendMessage(QString messageId);
    QCoro::Task<> _pickAndSendFile();
    QCoro::Task<> _startRecording();
    QCoro::Task<> _stopRecording();
    void _onLocalTypingChanged(bool isTyping);
    void _onTypingBroadcast(const QJsonObject &event);
    void _searchMembers(const QString &query);
    QCoro::Task<> _loadChatForMember(members::MemberModel member, bool silentMessages = false);

    // The menu's actions.
    void showClearChatDialog();
    void showReportDialog();
    void showBlockDialog();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _initialize();
    QCoro::Task<> _refreshCommunityChatEligibility();
    QCoro::Task<> _loadMembers();
    QCoro::Task<> _loadConversationMeta();
    static QCoro::Task<std::optional<QJsonObject>> fetchConversation(QString me, QString other);
    // The conversation and, when it exists, its messages (shown silently or behind the overlay).
    QCoro::Task<> _loadExistingConversation(bool silent);
    QCoro::Task<> _loadMessages(bool silent = false);
    void showLoadedMessages(const QJsonArray &rows, const QString &key, bool silent);
    QCoro::Task<> _markMessagesAsRead();
    QCoro::Task<> _catchUpAfterJoin();
    // The conversation read again after a failed read, and its own channel joined once found.
    QCoro::Task<> _reloadConversation();
    void mergeCaughtUpRows(const QJsonArray &rows);
    // Marks a received message read; the messages of one burst go in one request.
    void queueReadMark(const QString &messageId);
    QCoro::Task<> _markQueuedAsRead();
    QCoro::Task<std::optional<QString>> _getOrCreateConversation();
    // The conversation id, created when the pair has none (reopening the chat channel then).
    QCoro::Task<std::optional<QString>> secureConversation(bool *created = nullptr);
    QCoro::Task<std::optional<QString>> _uploadChatFile(QByteArray bytes, QString fileName,
                                                        QString extension, QString contentType);
    void _setupRealtimeSubscription();
    void _setupConversationsRealtimeSubscription();
    void removeChatChannel();
    void _onNewMessage(const QJsonObject &row);
    void _onMessageUpdate(const QJsonObject &row);
    void _broadcastTyping(bool isTyping);
    void _scrollToBottom(bool animated = true);
    void abandonRecording();

    QString conversationKey() const;
    void replaceMessage(const QString &id, const std::function<MessageModel(MessageModel)> &change);
    // The whole list anew; with `toEnd` it opens on its last messages.
    void rebuildList(bool toEnd = false);
    // The messages from `from` on, newly put at the end of m_messages, added to the list.
    void appendToList(qsizetype from);
    // The list follows the change of message `index`, which was `before`.
    void showChanged(qsizetype index, const MessageModel &before);
    void rebuildSidebar();
    void refresh();
    QCoro::Task<bool> confirm(QString title, QString question, QString action);

    QString m_currentUserId;
    members::MemberModel m_activeMember;
    std::optional<QString> m_conversationId;
    // The conversation of m_openingFor, asked for by the constructor.
    std::optional<QCoro::Task<std::optional<QJsonObject>>> m_opening;
    QString m_openingFor;
    QList<MessageModel> m_messages;
    QList<members::MemberModel> m_allMembers;
    QList<members::MemberModel> m_shownMembers;
    QHash<QString, QJsonObject> m_meta;
    bool m_metaLoading = false;
    bool m_metaAgain = false;
    QStringList m_pendingReadMarks;
    bool m_readMarkRunning = false;
    QTimer *m_readMarkTimer = nullptr;
    QDate m_listDay; // the day the dividers' labels were made on
    bool m_loading = false;
    bool m_historyFailed = false;
    bool m_reloading = false;
    bool m_hideList = false;
    bool m_otherTyping = false;
    bool m_localTyping = false;
    bool m_chatAllowed = true;
    bool m_recording = false;
    int m_recordingSeconds = 0;
    bool m_initialized = false;
    QString m_recordingPath;
    QPointer<QObject> m_typingTimer;
    QPointer<QObject> m_recordingTimer;
    core::RealtimeChannel *m_chatChannel = nullptr;
    core::RealtimeChannel *m_sidebarChannel = nullptr;
    std::unique_ptr<platform::AudioRecorder> m_recorder;

    QWidget *m_sidebar = nullptr;
    QLineEdit *m_search = nullptr;
    QVBoxLayout *m_sidebarRows = nullptr;
    QWidget *m_chatArea = nullptr;
    QVBoxLayout *m_chatColumn = nullptr;
    ChatHeader *m_header = nullptr;
    ChatMessageList *m_listView = nullptr;
    QWidget *m_overlay = nullptr;
    QWidget *m_historyError = nullptr;
    ChatInputBar *m_inputBar = nullptr;
    QLabel *m_blocked = nullptr;
};

} // namespace messaging
} // namespace kelmar
