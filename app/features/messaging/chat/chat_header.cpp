/*
 * Shows the chat partner's name, avatar and status above a conversation, with a drop-down menu of
 * chat actions. The status line has three inputs: the typing flag, a one-time read of last_seen
 * and a realtime channel that reports later changes. Each of them stores its value and then calls
 * refreshStatus, which alone decides what is shown. The menu is a separate widget laid over the
 * whole window; its signals are passed on through the header, which also creates and closes it.
 */
#include "features/messaging/chat/chat_header.h"

#include "core/backend/backend_client.h"
#include "core/services/presence_service.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"
#include "features/messaging/chat/chat_style.h"
#include "features/messaging/chat/message_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::messaging {

using core::IconStyle;
using core::MaterialIcons;
namespace style = chat_style;

namespace {

// Reads last_seen once and reports through apply. The caller does not keep the task, so the header
// may be deleted during the wait; the parameters are taken by value to outlive the call. With
// nobody awaiting, an exception would go unnoticed, so it is printed here and reported as no known
// time.
QCoro::Task<> loadStatus(QPointer<ChatHeader> header, QString memberId,
                         std::function<void(std::optional<QDateTime>, bool)> apply) {
    try {
        auto query = core::BackendClient::instance()
                         .from(QStringLiteral("users"))
                         .select(QStringLiteral("last_seen"))
                         .eq(QStringLiteral("id"), memberId);
        const std::optional<QJsonObject> row = co_await query.maybeSingle();
        // The header may have gone during the await above, so it is tested again before apply.
        if (!header)
            co_return;
        apply(row ? parseTimestamp(row->value(QStringLiteral("last_seen")).toString())
                  : std::nullopt,
              true);
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading user status: "),
                                      std::current_exception());
        if (header)
            apply(std::nullopt, true);
    }
}

} // namespace

ChatHeader::ChatHeader(members::MemberModel member, QWidget *parent)
    : QWidget(parent)
    , m_member(std::move(member)) {
    // One header per member, so that a switch builds a new one.
    setObjectName(QStringLiteral("chat-header-") + m_member.id());
    // A QWidget subclass does not paint a style sheet background without this attribute. The
    // selector uses the object name, so the background and border stay off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#%1 { background: %2; border-bottom: 1px solid %3; }")
            .arg(objectName(), style::css(style::barBackground()), style::css(style::divider())));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("chatBackButton"));
    back->setIcon(MaterialIcons::icon(QStringLiteral("arrow_back"),
                                      core::readableInk(style::accent, style::barBackground())));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QToolButton::clicked, this, &ChatHeader::backRequested);
    row->addWidget(back);

    // The initials are what shows until a picture is loaded into the same label. The radius of 20
    // is half the fixed size of 40, for the style sheet and the picture alike.
    auto *avatar = new QLabel(nameInitials(m_member.fullName()), this);
    avatar->setObjectName(QStringLiteral("chatHeaderAvatar"));
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    QColor tint = style::accent;
    tint.setAlphaF(0.1);
    avatar->setStyleSheet(
        QStringLiteral("background: %1; color: %2; border-radius: 20px; font-size: 16px; "
                       "font-weight: 600;")
            .arg(style::css(tint), style::css(style::accent)));
    if (m_member.avatarUrl() && !m_member.avatarUrl()->isEmpty())
        NetworkImage::load(avatar, *m_member.avatarUrl(), 20,
                           core::BackendClient::instance().http().networkAccessManager());
    row->addWidget(avatar);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *name = new QLabel(m_member.fullName(), this);
    name->setObjectName(QStringLiteral("chatHeaderName"));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("chatHeaderStatus"));
    m_status->setTextFormat(Qt::PlainText);
    column->addWidget(name);
    column->addWidget(m_status);
    row->addLayout(column, 1);

    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("chatMenuButton"));
    m_menuButton->setIcon(MaterialIcons::icon(QStringLiteral("more_vert"), style::mutedText()));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setCursor(Qt::PointingHandCursor);
    connect(m_menuButton, &QToolButton::clicked, this, &ChatHeader::toggleMenu);
    row->addWidget(m_menuButton);

    // These calls come last because refreshStatus writes to m_status, which must exist by then.
    // The first one shows the starting state before any answer arrives.
    refreshStatus();
    loadUserStatus();
    subscribeToUserStatus();
}

// The menu is a child of the window, not of the header, and would stay behind if it were not
// closed here. The channel is removed only while the client still exists.
ChatHeader::~ChatHeader() {
    closeMenu();
    if (m_channel && core::BackendClient::hasInstance())
        core::BackendClient::instance().removeChannel(m_channel);
}

void ChatHeader::setTyping(bool typing) {
    m_typing = typing;
    refreshStatus();
}

QString ChatHeader::statusText() const {
    return m_status->text();
}

// Ends the loading state after a failed read too, so the line does not stay blank; m_lastSeen is
// then empty.
void ChatHeader::loadUserStatus() {
    QPointer<ChatHeader> self(this);
    loadStatus(self, m_member.id(), [self](std::optional<QDateTime> lastSeen, bool) {
        if (!self)
            return;
        self->m_lastSeen = lastSeen;
        self->m_statusLoading = false;
        self->refreshStatus();
    });
}

// Without a client no channel is made, and the destructor finds nothing to remove. The handler is
// attached before subscribe, so that no change can arrive without it.
void ChatHeader::subscribeToUserStatus() {
    if (!core::BackendClient::hasInstance())
        return;
    QPointer<ChatHeader> self(this);
    const QString id = m_member.id();
    m_channel = core::BackendClient::instance().channel(QStringLiteral("user_status_") + id);
    m_channel->onPostgresChanges(
        core::PostgresChangeEvent::Update, QStringLiteral("public"), QStringLiteral("users"),
        [self, id](const core::PostgresChangePayload &change) {
            // No row filter is given above, so updates of other users can arrive as well and are
            // dropped by id.
            if (!self || change.newRecord.value(QStringLiteral("id")).toString() != id)
                return;
            const QJsonValue seen = change.newRecord.value(QStringLiteral("last_seen"));
            // A null, absent or unreadable time leaves the last known one in place, unlike
            // loadStatus, where it clears it.
            if (!seen.isString())
                return;
            if (auto at = parseTimestamp(seen.toString())) {
                self->m_lastSeen = at;
                self->refreshStatus();
            }
        });
    m_channel->subscribe();
}

// Typing wins over loading, and loading over presence. When typing stops, the presence text comes
// back from m_lastSeen without a new read.
void ChatHeader::refreshStatus() {
    QColor colour;
    QString text;
    if (m_typing) {
        colour = style::accent;
        text = QStringLiteral("Typing...");
    } else if (m_statusLoading) {
        colour = style::accent;
        text = QString();
    } else {
        const OnlineStatus status = PresenceService::getOnlineStatus(m_lastSeen);
        colour = status.color;
        text = status.label;
    }
    m_status->setText(text);
    m_status->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11px;")
            .arg(style::css(core::readableInk(colour, style::barBackground()))));
}

void ChatHeader::toggleMenu() {
    if (m_menu) {
        closeMenu();
        return;
    }
    // The top-level window is the parent so that the menu can extend below the header, and raise
    // puts it above the window's other children. A new menu is built at each opening, so it fits
    // the window's current size.
    QWidget *top = window();
    auto *menu = new ChatDropdownMenu(m_menuButton, top);
    m_menu = menu;
    connect(menu, &ChatDropdownMenu::closeRequested, this, &ChatHeader::closeMenu);
    connect(menu, &ChatDropdownMenu::viewMediaRequested, this, &ChatHeader::viewMediaRequested);
    connect(menu, &ChatDropdownMenu::exportChatRequested, this, &ChatHeader::exportChatRequested);
    connect(menu, &ChatDropdownMenu::clearChatRequested, this, &ChatHeader::clearChatRequested);
    connect(menu, &ChatDropdownMenu::reportRequested, this, &ChatHeader::reportRequested);
    connect(menu, &ChatDropdownMenu::blockRequested, this, &ChatHeader::blockRequested);
    menu->show();
    menu->raise();
}

// Deletion is put off because this is reached from the menu's own signals, while its code is still
// running. Clearing m_menu at once lets the next toggle build a new menu.
void ChatHeader::closeMenu() {
    if (m_menu)
        m_menu->deleteLater();
    m_menu = nullptr;
}

// anchor must lie inside window, since mapTo needs an ancestor. The widget itself covers the
// window without painting a background of its own; only m_panel is visible as the menu.
ChatDropdownMenu::ChatDropdownMenu(QWidget *anchor, QWidget *window)
    : QWidget(window) {
    setObjectName(QStringLiteral("chatDropdownMenu"));
    setGeometry(window->rect());
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("chatMenuPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(
        QStringLiteral("#chatMenuPanel { background: %1; border: 0.5px solid %2; border-radius: "
                       "16px; }")
            .arg(style::css(style::barBackground()), style::css(style::mutedText())));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    // One entry of the menu. The member pointer names the signal to emit, so a single loop can
    // build and connect the whole list; destructive entries get the danger colour for text, icon
    // and hover.
    struct Item {
        const char *label;
        const char *icon;
        const char *name;
        bool destructive;
        void (ChatDropdownMenu::*signal)();
    };
    const Item items[] = {
        {"View Media", "photo_library", "chatMenuViewMedia", false,
         &ChatDropdownMenu::viewMediaRequested},
        {"Export Chat", "share", "chatMenuExportChat", false,
         &ChatDropdownMenu::exportChatRequested},
        {"Clear Chat", "chat_bubble", "chatMenuClearChat", true,
         &ChatDropdownMenu::clearChatRequested},
        {"Report", "flag", "chatMenuReport", true, &ChatDropdownMenu::reportRequested},
        {"Block", "block", "chatMenuBlock", true, &ChatDropdownMenu::blockRequested},
    };
    bool first = true;
    for (const Item &item : items) {
        // Separators go between entries, so none is drawn above the first.
        if (!first) {
            auto *line = new QWidget(m_panel);
            line->setFixedHeight(1);
            line->setStyleSheet(
                QStringLiteral("background: %1;").arg(style::css(style::divider())));
            column->addWidget(line);
        }
        first = false;
        const QColor text = item.destructive ? style::danger : style::strongText();
        const QColor icon = item.destructive ? style::danger : style::mutedText();
        QColor hover = item.destructive ? style::danger : style::mutedText();
        hover.setAlphaF(0.06);
        auto *button = new QPushButton(QString::fromUtf8(item.label), m_panel);
        button->setObjectName(QString::fromUtf8(item.name));
        button->setIcon(
            MaterialIcons::icon(QString::fromUtf8(item.icon), icon, IconStyle::Outlined));
        button->setIconSize(QSize(20, 20));
        button->setCursor(Qt::PointingHandCursor);
        button->setFlat(true);
        button->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 10px 16px; color: %1; "
                           "font-size: 14px; font-weight: 500; border: none; }"
                           "QPushButton:hover { background: %2; }")
                .arg(style::css(text), style::css(hover)));
        // Copied out of the entry because items is a local array that is gone by the time of a
        // click.
        const auto signal = item.signal;
        connect(button, &QPushButton::clicked, this, [this, signal] {
            // The close request goes first, so the menu is already given up when the action
            // starts. The second emit still has a live object, because closeMenu only schedules
            // the deletion.
            emit closeRequested();
            emit(this->*signal)();
        });
        column->addWidget(button);
    }
    // The width is fixed before adjustSize works out the height, and both come after the entries
    // are in place. The panel's right edge lines up with the anchor's, 4 pixels below it: for a
    // corner at 800, 56 the panel lands at 580, 60.
    m_panel->setFixedWidth(220);
    m_panel->adjustSize();
    const QPoint bottomRight = anchor->mapTo(window, QPoint(anchor->width(), anchor->height()));
    m_panel->move(bottomRight.x() - m_panel->width(), bottomRight.y() + 4);
}

// A press on the panel's bare parts is passed up to this widget too, hence the geometry test. A
// press outside closes the menu and goes no further, so the page underneath does not react to it.
void ChatDropdownMenu::mousePressEvent(QMouseEvent *event) {
    if (!m_panel->geometry().contains(event->pos()))
        emit closeRequested();
}

} // namespace kelmar::messaging
