// The bar at the top of the chat: back, the other member's avatar and name, a live status line
// (online, last seen, or "Typing..."), and a menu of five actions on the conversation. The
// status is read once from the member's `last_seen` and then followed on a realtime channel.
#pragma once

#include "features/members/models/member_model.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace kelmar {
namespace core {
class RealtimeChannel;
}

namespace messaging {

class ChatDropdownMenu;

class ChatHeader final : public QWidget {
    Q_OBJECT
public:
    explicit ChatHeader(members::MemberModel member, QWidget *parent = nullptr);
    ~ChatHeader() override;

    void setTyping(bool typing);
    QString statusText() const;
    bool isMenuOpen() const { return bool(m_menu); }
    void toggleMenu();
    void closeMenu();

signals:
    void backRequested();
    void viewMediaRequested();
    void exportChatRequested();
    void clearChatRequested();
    void reportRequested();
    void blockRequested();

private:
    void loadUserStatus();
    void subscribeToUserStatus();
    void refreshStatus();

    members::MemberModel m_member;
    bool m_typing = false;
    bool m_statusLoading = true;
    std::optional<QDateTime> m_lastSeen;
    QLabel *m_status;
    QToolButton *m_menuButton;
    QPointer<ChatDropdownMenu> m_menu;
    core::RealtimeChannel *m_channel = nullptr;
};

// The menu panel under the header's button, in a layer over the whole window that closes it on
// any click outside the panel.
class ChatDropdownMenu final : public QWidget {
    Q_OBJECT
public:
    ChatDropdownMenu(QWidget *anchor, QWidget *window);

signals:
    void viewMediaRequested();
    void exportChatRequested();
    void clearChatRequested();
    void reportRequested();
    void blockRequested();
    void closeRequested();

protected:
    void mousePressEvent(class QMouseEvent *event) override;

private:
    QWidget *m_panel;
};

} // namespace messaging
} // namespace kelmar
