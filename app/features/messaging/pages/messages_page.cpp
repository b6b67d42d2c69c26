/*
 * Shows the signed-in user's conversations as clickable rows and keeps them current. Rows cached
 * per user id appear first, a fetch then replaces them, and a realtime subscription fetches the
 * list again whenever one of the user's conversations changes. Fetched data goes through the
 * member list of conversations into a rebuild that picks the loading, empty or list view and makes
 * the rows from scratch. Clicking a row marks that conversation read, pushes its chat and waits
 * for the result. The coroutines hold a guarded pointer to the page, because it can be destroyed
 * while they are suspended.
 */
#include "features/messaging/pages/messages_page.h"

#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/services/message_service.h"
#include "core/services/service_support.h"
#include "core/services/ui_cache_manager.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/messaging/chat/chat_style.h"
#include "features/messaging/chat/message_model.h"
#include "features/messaging/pages/chat_page.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::messaging {

using core::MaterialIcons;
namespace style = chat_style;

namespace {

// Holds the last fetched rows by user id for the life of the process. Being a static inside a
// function, the hash is built on first use, so it does not depend on the initialisation order of
// other globals.
QHash<QString, QList<QJsonObject>> &conversationsCacheByUserId() {
    static QHash<QString, QList<QJsonObject>> cache;
    return cache;
}

// Runs during static initialisation; the constant exists only so that its initialiser registers
// the clearing function.
const bool registeredClear = [] {
    UiCacheManager::registerClearFunction(UiCacheManager::Slot::MessagesPage,
                                          clearMessagesPageCache);
    return true;
}();

int counter(const QJsonObject &row, const QString &me, bool own) {
    const bool isOne = row.value(QStringLiteral("user_one_id")).toString() == me;
    return row
        .value((isOne == own) ? QStringLiteral("unread_count_user_one")
                              : QStringLiteral("unread_count_user_two"))
        .toInt(0);
}

// "Ann" and "Lee" give "AL", a single known name gives its first letter, and no name at all gives
// "U", so the avatar circle is never blank.
QString listInitials(const QString &first, const QString &last) {
    if (!first.isEmpty() && !last.isEmpty())
        return (first.left(1) + last.left(1)).toUpper();
    if (!first.isEmpty())
        return first.left(1).toUpper();
    if (!last.isEmpty())
        return last.left(1).toUpper();
    return QStringLiteral("U");
}

} // namespace

// Drops the rows of all users, not just the current one. A page already open keeps showing its own
// copy in m_conversations.
void clearMessagesPageCache() {
    conversationsCacheByUserId().clear();
}

// Builds the three views once; later updates only switch between them and refill the rows. The
// first rebuild puts the current state on screen before loading starts.
MessagesPage::MessagesPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("MessagesPage"));
    auto *column = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("messagesBack"));
    back->setIcon(MaterialIcons::icon(QStringLiteral("arrow_back"), style::strongText()));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto *nav = core::AppNavigator::of(this))
            nav->pop();
    });
    auto *title = new QLabel(QStringLiteral("Messages"), this);
    title->setObjectName(QStringLiteral("messagesTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600; padding: 12px;"));
    bar->addWidget(back);
    bar->addWidget(title, 1);
    column->addLayout(bar);
    auto *body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    // The order of insertion matters: rebuild selects the views by number, 0 for loading, 1 for
    // empty and 2 for the list.
    m_stack->addWidget(new BillingLoadingState);

    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("messagesEmpty"));
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch();
    QColor iconColour = style::mutedText();
    iconColour.setAlphaF(0.5);
    auto *icon = new QLabel(empty);
    icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("chat_bubble_outline"), 64, iconColour));
    icon->setAlignment(Qt::AlignCenter);
    auto *none = new QLabel(QStringLiteral("No messages yet"), empty);
    none->setAlignment(Qt::AlignCenter);
    none->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 500;"));
    auto *hint = new QLabel(QStringLiteral("Start a conversation from a member's profile"), empty);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(
        QStringLiteral("font-size: 13px; color: %1;").arg(style::css(style::mutedText())));
    emptyColumn->addWidget(icon);
    emptyColumn->addWidget(none);
    emptyColumn->addWidget(hint);
    emptyColumn->addStretch();
    m_stack->addWidget(empty);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("messagesList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    scroll->setWidget(list);
    m_stack->addWidget(scroll);
    column->addWidget(body, 1);
    rebuild();
    // The coroutine starts at once and runs up to its first real suspension, so cached rows are
    // already in place when the constructor returns. The dropped task carries on by itself.
    _initialize();
}

// The backend may already be gone when the application shuts down, so its existence is checked
// before the channel is handed back.
MessagesPage::~MessagesPage() {
    if (m_channel && core::BackendClient::hasInstance())
        core::BackendClient::instance().removeChannel(m_channel);
}

// Cached rows, even an empty cached list, end the loading state at once. The fetch follows in
// either case, and the subscription is opened after it, provided the page still exists.
QCoro::Task<> MessagesPage::_initialize() {
    QPointer<MessagesPage> self(this);
    m_userId = service_support::signedInUserId(nullptr);
    if (m_userId && conversationsCacheByUserId().contains(*m_userId)) {
        m_conversations = conversationsCacheByUserId().value(*m_userId);
        m_loading = false;
        rebuild();
    }
    co_await _loadData();
    if (self)
        _setupRealtimeSubscription();
}

// Fetches the whole list and replaces both cache entry and shown rows; also used for realtime
// changes and on return from a chat. The user id is read again each time, but a missing one leaves
// the earlier id in place.
QCoro::Task<> MessagesPage::_loadData() {
    QPointer<MessagesPage> self(this);
    if (const std::optional<QString> me = service_support::signedInUserId(nullptr))
        m_userId = me;
    auto fetchConversationsTask = MessageService::instance().fetchConversations();
    const QList<QJsonObject> rows = co_await fetchConversationsTask;
    // Past this point members are touched, so a page destroyed during the fetch must stop here;
    // its result is then not cached either.
    if (!self)
        co_return;
    if (m_userId)
        conversationsCacheByUserId().insert(*m_userId, rows);
    m_conversations = rows;
    m_loading = false;
    rebuild();
}

// Without a user id no channel is opened. An existing channel is removed first, so calling this
// again does not leave two subscriptions reloading the list. The handler is attached before
// subscribing.
void MessagesPage::_setupRealtimeSubscription() {
    if (!m_userId)
        return;
    core::BackendClient &backend = core::BackendClient::instance();
    if (m_channel)
        backend.removeChannel(m_channel);
    QPointer<MessagesPage> self(this);
    const QString me = *m_userId;
    m_channel = backend.channel(QStringLiteral("messages_page_") + me);
    m_channel->onPostgresChanges(
        core::PostgresChangeEvent::All, QStringLiteral("public"), QStringLiteral("conversations"),
        [self, me](const core::PostgresChangePayload &change) {
            // A deletion carries no new record, so the old one is used to tell whose conversation
            // it was.
            const QJsonObject row =
                change.newRecord.isEmpty() ? change.oldRecord : change.newRecord;
            // The subscription itself names no user, so rows of other members' conversations are
            // filtered out here. The guarded pointer turns a late event into a no-op once the page
            // is gone.
            if (self && (row.value(QStringLiteral("user_one_id")).toString() == me ||
                         row.value(QStringLiteral("user_two_id")).toString() == me))
                self->_loadData();
        });
    m_channel->subscribe();
}

// The conversation is taken by value because a reload during a suspension can delete the clicked
// button along with the row its handler captured. A failure in any step is logged and ends the
// attempt; if marking as read fails, the chat is not opened.
QCoro::Task<> MessagesPage::_openChat(QJsonObject conversation) {
    if (m_opening)
        co_return;
    // Stays set until the pushed chat has returned, not merely until it is shown, so a double
    // click cannot push two chats.
    m_opening = true;
    QPointer<MessagesPage> self(this);
    try {
        auto getOtherUserTask = MessageService::instance().getOtherUser(conversation);
        const QJsonObject other = co_await getOtherUserTask;
        // A null or missing avatar_url becomes an absent value rather than an empty string.
        members::MemberModel member(
            other.value(QStringLiteral("id")).toString(),
            other.value(QStringLiteral("first_name")).toString(),
            other.value(QStringLiteral("last_name")).toString(), std::nullopt,
            other.value(QStringLiteral("avatar_url")).isString()
                ? std::optional(other.value(QStringLiteral("avatar_url")).toString())
                : std::nullopt,
            std::nullopt, std::nullopt);
        auto markConversationAsReadTask = MessageService::instance().markConversationAsRead(
            conversation.value(QStringLiteral("id")).toString());
        co_await markConversationAsReadTask;
        if (!self)
            co_return;
        auto *nav = core::AppNavigator::of(this);
        if (nav) {
            auto pushTask = nav->push(new ChatPage(member));
            const QVariant result = co_await pushTask;
            // The page may have been destroyed while the chat was on top, hence the second check.
            // Only a true result reloads the list; an empty result counts as false.
            if (self && result.toBool())
                co_await _loadData();
        }
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error opening chat: "),
                                      std::current_exception());
    }
    // Reached after success and after a caught failure alike, so the rows respond to clicks again.
    if (self)
        m_opening = false;
}

void MessagesPage::rebuild() {
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_conversations.isEmpty()) {
        m_stack->setCurrentIndex(1);
        return;
    }
    m_stack->setCurrentIndex(2);
    // Taking an item out of the layout passes it to the caller, and deleting it does not delete
    // its widget, so both are deleted. The trailing stretch has no widget, and deleting null is
    // harmless.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString me = m_userId.value_or(QString());
    // Read once so that all rows measure their age from the same moment.
    const QDateTime now = platform::clock().now();
    for (const QJsonObject &row : std::as_const(m_conversations)) {
        const bool isOne = row.value(QStringLiteral("user_one_id")).toString() == me;
        const QJsonValue otherValue =
            row.value(isOne ? QStringLiteral("user_two") : QStringLiteral("user_one"));
        // With no user id it is unknown which side is the other member, and without that member's
        // object there is nothing to show, so the row is skipped.
        if (me.isEmpty() || !otherValue.isObject())
            continue;
        const QJsonObject other = otherValue.toObject();
        const QString first = other.value(QStringLiteral("first_name")).toString();
        const QString last = other.value(QStringLiteral("last_name")).toString();
        const int unread = counter(row, me, true);
        const bool fromMe = row.value(QStringLiteral("last_message_sender_id")).toString() == me;
        // A zero unread count on the other side means they have read everything, which decides
        // between the double and the single tick below.
        const bool readByOther = counter(row, me, false) == 0;

        auto *button = new QPushButton;
        button->setObjectName(QStringLiteral("conversationRow"));
        button->setProperty("conversationId", row.value(QStringLiteral("id")).toString());
        button->setCursor(Qt::PointingHandCursor);
        button->setFlat(true);
        // A push button takes its size hint from its own text, not from a layout placed in it, so
        // the height that fits the 52 pixel avatar is set by hand.
        button->setMinimumHeight(76);
        button->setStyleSheet(
            QStringLiteral(
                "QPushButton { background: transparent; border: none; border-bottom: 1px solid "
                "%1; text-align: left; }")
                .arg(style::css(style::divider())));
        auto *line = new QHBoxLayout(button);
        // The initials are the fallback: they stay when there is no avatar URL. The radius of 26
        // is half of the 52 pixel side, which makes a circle.
        auto *avatar = new QLabel(listInitials(first, last), button);
        avatar->setObjectName(QStringLiteral("conversationInitials"));
        avatar->setFixedSize(52, 52);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                                             "stop:0 #7C3AED, stop:1 #C4A1FF); color: white; "
                                             "font-size: 18px; font-weight: 600; border-radius: "
                                             "26px;"));
        const QString avatarUrl = other.value(QStringLiteral("avatar_url")).toString();
        if (!avatarUrl.isEmpty())
            NetworkImage::load(avatar, avatarUrl, 26,
                               core::BackendClient::instance().http().networkAccessManager());
        line->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        auto *top = new QHBoxLayout;
        auto *name = new QLabel((first + QLatin1Char(' ') + last).trimmed(), button);
        name->setObjectName(QStringLiteral("conversationName"));
        // Names come from members, and a label would otherwise detect markup in them and render
        // it; the preview text below is treated the same way.
        name->setTextFormat(Qt::PlainText);
        // With 3 unread the name has weight 700, the preview is strong at 500 and a badge appears;
        // with 0 they are 600, muted at 400 and without a badge.
        name->setStyleSheet(QStringLiteral("font-weight: %1;").arg(unread >= 1 ? 700 : 600));
        auto *age = new QLabel(
            conversationAgeLabel(row.value(QStringLiteral("last_message_time")).toString(), now),
            button);
        age->setObjectName(QStringLiteral("conversationAge"));
        age->setStyleSheet(
            QStringLiteral("font-size: 11px; color: %1;").arg(style::css(style::mutedText())));
        top->addWidget(name, 1);
        top->addWidget(age);
        auto *bottom = new QHBoxLayout;
        const QString preview =
            conversationPreview(row.value(QStringLiteral("last_message")).toString());
        if (fromMe) {
            auto *tick = new QLabel(button);
            tick->setObjectName(QStringLiteral("conversationTick"));
            const QString tickName =
                readByOther ? QStringLiteral("done_all") : QStringLiteral("done");
            tick->setPixmap(MaterialIcons::pixmap(
                tickName, 14, readByOther ? style::accent : style::mutedText()));
            // Keeps the icon's name readable on the label, since a pixmap does not reveal which
            // icon it shows.
            tick->setProperty("tickName", tickName);
            bottom->addWidget(tick);
            bottom->addSpacing(4);
        }
        auto *text = new QLabel(fromMe ? QStringLiteral("You: ") + preview : preview, button);
        text->setObjectName(QStringLiteral("conversationPreview"));
        text->setTextFormat(Qt::PlainText);
        text->setStyleSheet(
            QStringLiteral("color: %1; font-weight: %2;")
                .arg(style::css(unread >= 1 ? style::strongText() : style::mutedText()))
                .arg(unread >= 1 ? 500 : 400));
        bottom->addWidget(text, 1);
        texts->addLayout(top);
        texts->addLayout(bottom);
        line->addLayout(texts, 1);
        if (unread >= 1) {
            auto *badge = new QLabel(unreadBadgeText(unread), button);
            badge->setObjectName(QStringLiteral("conversationBadge"));
            badge->setFixedSize(20, 20);
            badge->setAlignment(Qt::AlignCenter);
            badge->setStyleSheet(QStringLiteral("background: #7C3AED; color: white; border-radius: "
                                                "10px; font-size: 10px; font-weight: 600;"));
            line->addWidget(badge);
        }
        // Captures its own copy of the row, so the click still works on valid data after
        // m_conversations has been replaced.
        connect(button, &QPushButton::clicked, this, [this, row] { _openChat(row); });
        m_rows->addWidget(button);
    }
    // Takes up the spare height so that a few rows stay at the top; the next rebuild removes it
    // together with the rows.
    m_rows->addStretch();
}

} // namespace kelmar::messaging
