/*
 * Runs a one-to-one chat: a member sidebar, a message list and an input bar, fed by cached data,
 * backend reads and realtime channels. Loading, live events and sending change m_messages first
 * and then show it through rebuildList, appendToList or showChanged, while refresh applies the
 * flags to the widgets. m_conversationId decides whether the page listens for the pair's first
 * conversation or for its messages. Coroutines may still be running when the page closes; a
 * QPointer tested after an await tells them to stop.
 */
#include "features/messaging/pages/chat_page.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/backend/realtime_channel.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/audio.h"
#include "core/platform/clock.h"
#include "core/platform/file_dialogs.h"
#include "core/services/message_service.h"
#include "core/services/service_support.h"
#include "core/services/ui_cache_manager.h"
#include "core/theme/material_icons.h"
#include "core/time/association_time.h"
#include "core/widgets/network_image.h"
#include "features/community/services/community_service.h"
#include "features/members/services/member_service.h"
#include "features/messaging/chat/chat_header.h"
#include "features/messaging/chat/chat_input_bar.h"
#include "features/messaging/chat/chat_media.h"
#include "features/messaging/chat/chat_message_list.h"
#include "features/messaging/chat/chat_style.h"
#include "features/messaging/chat/message_bubble.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace kelmar::messaging {

using core::MaterialIcons;
using members::MemberModel;
using service_support::printFailure;
namespace style = chat_style;

namespace {

// Holds what earlier pages loaded, so a reopened chat can show it at once. The first two maps are
// keyed by the signed-in user's id, and the inner key of metaByUserId is the other member's id.
// The last two use conversationKey, for example "u1::u2" for user u1 looking at member u2. A
// stored nullopt in conversationIdByConversationKey means that the backend answered and no
// conversation was known for the pair.
struct ChatCaches {
    QHash<QString, QList<MemberModel>> membersByUserId;
    QHash<QString, QHash<QString, QJsonObject>> metaByUserId;
    QHash<QString, QList<MessageModel>> messagesByConversationKey;
    QHash<QString, std::optional<QString>> conversationIdByConversationKey;
};

// Process-wide and never cleared: every key holds the signed-in user's id.
ChatCaches &caches() {
    static ChatCaches c;
    return c;
}

QHash<QString, QJsonObject> &memberProfileCache() {
    static QHash<QString, QJsonObject> cache;
    return cache;
}

// Registers the clear function while the statics are initialised. The bool carries no information;
// initialising it is what makes the call.
const bool registeredClear = [] {
    UiCacheManager::registerClearFunction(UiCacheManager::Slot::MemberProfilePage,
                                          clearMemberProfilePageCache);
    return true;
}();

core::BackendClient &backend() {
    return core::BackendClient::instance();
}

QString utcNowText() {
    return platform::clock().now().toUTC().toString(Qt::ISODateWithMs);
}

// The error's own words, for the snack bars that show them.
QString errorText(std::exception_ptr error) {
    // An exception_ptr does not show its type, so it is rethrown here and sorted by the handlers.
    // BackendException is tried first because its message() is the text wanted; anything that is
    // not a std::exception gives "unknown error". The pointer must not be null, as rethrowing a
    // null one is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const core::BackendException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

void snack(QWidget *context, const QString &text) {
    if (auto *nav = core::AppNavigator::of(context))
        nav->showSnackBarMessage(text);
}

const QString kFileNotSent =
    QStringLiteral("The file could not be sent. Check your connection and try again.");
const QString kVoiceNoteNotSent =
    QStringLiteral("The voice note could not be sent. Check your connection and try again.");

// What MessageModel reads of a row; the rest of it is not fetched.
const QString kMessageColumns = QStringLiteral(
    "id,sender_id,receiver_id,message,type,created_at,is_read,media_url,file_name,duration");

bool sameDay(const QDateTime &a, const QDateTime &b) {
    return core::AssociationTime::day(a) == core::AssociationTime::day(b);
}

// Picks one side's unread counter from a conversation row: own true for the user me, false for the
// other member. If me is user_two_id, isOne is false; own true then gives unread_count_user_two
// and own false gives unread_count_user_one. A missing counter reads as 0.
int ownCounter(const QJsonObject &conversation, const QString &me, bool own) {
    const bool isOne = conversation.value(QStringLiteral("user_one_id")).toString() == me;
    const QString key = (isOne == own) ? QStringLiteral("unread_count_user_one")
                                       : QStringLiteral("unread_count_user_two");
    return conversation.value(key).toInt(0);
}

// Asks a question and hands the answer back as the popped value: false for Cancel, true for the
// action button. canConfirm is asked at each press, not when the dialog is built, so a condition
// that becomes true while the dialog is open is honoured. A refusal leaves the dialog open.
class ConfirmDialog final : public QWidget {
public:
    ConfirmDialog(const QString &title, const QString &question, const QString &action,
                  std::function<bool()> canConfirm) {
        setObjectName(QStringLiteral("chatConfirmDialog"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 20, 24, 16);
        auto *heading = new QLabel(title, this);
        heading->setObjectName(QStringLiteral("dialogTitle"));
        heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
        auto *text = new QLabel(question, this);
        text->setObjectName(QStringLiteral("dialogQuestion"));
        text->setWordWrap(true);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("dialogCancel"));
        cancel->setFlat(true);
        auto *ok = new QPushButton(action, this);
        ok->setObjectName(QStringLiteral("dialogConfirm"));
        ok->setFlat(true);
        ok->setStyleSheet(QStringLiteral("background:transparent;color: %1; font-weight: 600;")
                              .arg(style::css(style::danger)));
        buttons->addWidget(cancel);
        buttons->addWidget(ok);
        column->addWidget(heading);
        column->addWidget(text);
        column->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, [this] {
            if (auto *nav = core::AppNavigator::of(this))
                nav->pop(false);
        });
        connect(ok, &QPushButton::clicked, this, [this, canConfirm] {
            if (canConfirm && !canConfirm())
                return;
            if (auto *nav = core::AppNavigator::of(this))
                nav->pop(true);
        });
        setMinimumWidth(360);
    }
};

} // namespace

void clearMemberProfilePageCache() {
    memberProfileCache().clear();
}

ChatPage::ChatPage(MemberModel member, QWidget *parent)
    : QWidget(parent)
    , m_activeMember(std::move(member))
    , m_recorder(platform::audioDevices().createRecorder()) {
    setObjectName(QStringLiteral("ChatPage"));
    // The conversation is asked for before the page builds itself.
    if (const std::optional<QString> me = service_support::signedInUserId(nullptr)) {
        // The member's id is kept beside the task so that _loadExistingConversation can tell
        // whether the answer belongs to the member then shown. A QCoro task starts running when it
        // is made, so the request leaves here, before the widgets below exist.
        m_openingFor = m_activeMember.id();
        m_opening.emplace(fetchConversation(*me, m_openingFor));
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = new QWidget(this);
    m_sidebar->setObjectName(QStringLiteral("chatSidebar"));
    m_sidebar->setFixedWidth(320);
    m_sidebar->setAttribute(Qt::WA_StyledBackground);
    m_sidebar->setStyleSheet(
        QStringLiteral("#chatSidebar { background: %1; border-right: 1px solid %2; }")
            .arg(style::css(style::barBackground()), style::css(style::divider())));
    auto *side = new QVBoxLayout(m_sidebar);
    auto *title = new QLabel(QStringLiteral("Chats"), m_sidebar);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    m_search = new QLineEdit(m_sidebar);
    m_search->setObjectName(QStringLiteral("chatSidebarSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search members"));
    m_search->addAction(MaterialIcons::icon(QStringLiteral("search"), style::mutedText()),
                        QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, &ChatPage::_searchMembers);
    auto *sideScroll = new QScrollArea(m_sidebar);
    sideScroll->setWidgetResizable(true);
    sideScroll->setFrameShape(QFrame::NoFrame);
    auto *sideList = new QWidget;
    m_sidebarRows = new QVBoxLayout(sideList);
    m_sidebarRows->setContentsMargins(0, 0, 0, 0);
    m_sidebarRows->setSpacing(0);
    sideScroll->setWidget(sideList);
    side->addWidget(title);
    side->addWidget(m_search);
    side->addWidget(sideScroll, 1);
    row->addWidget(m_sidebar);

    // The chat column is at most 900 wide, centred in what the sidebar leaves.
    auto *holder = new QWidget(this);
    auto *centred = new QHBoxLayout(holder);
    centred->setContentsMargins(0, 0, 0, 0);
    m_chatArea = new QWidget(holder);
    m_chatColumn = new QVBoxLayout(m_chatArea);
    m_chatColumn->setContentsMargins(0, 0, 0, 0);
    m_chatColumn->setSpacing(0);
    m_chatArea->setMaximumWidth(900);
    // The weights 1, 100 and 1 let the column take nearly the whole width until it reaches its
    // maximum. With 1300 pixels left it stops at 900 and each side gets 200; with 600 the sides
    // get a few pixels each.
    centred->addStretch(1);
    centred->addWidget(m_chatArea, 100);
    centred->addStretch(1);
    row->addWidget(holder, 1);

    m_listView = new ChatMessageList(m_chatArea);
    // A child of the list but in no layout, so resizeEvent and refresh set its geometry by hand.
    m_overlay = new QLabel(m_listView);
    m_overlay->setObjectName(QStringLiteral("chatLoadingOverlay"));
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    static_cast<QLabel *>(m_overlay)->setAlignment(Qt::AlignCenter);
    static_cast<QLabel *>(m_overlay)->setText(QStringLiteral("…"));
    m_overlay->setStyleSheet(QStringLiteral("background: rgba(255,255,255,90);"));

    m_inputBar = new ChatInputBar(m_chatArea);
    // The lambdas drop the task that each coroutine returns. A QCoro task is not tied to its
    // handle, so the work goes on to its end.
    connect(m_inputBar, &ChatInputBar::sendRequested, this,
            [this](const QString &text) { _sendMessage(text); });
    connect(m_inputBar, &ChatInputBar::attachRequested, this, [this] { _pickAndSendFile(); });
    connect(m_inputBar, &ChatInputBar::startRecordingRequested, this,
            [this] { _startRecording(); });
    connect(m_inputBar, &ChatInputBar::stopRecordingRequested, this, [this] { _stopRecording(); });
    connect(m_inputBar, &ChatInputBar::typingChanged, this, &ChatPage::_onLocalTypingChanged);
    m_blocked = new QLabel(
        QStringLiteral(
            "Messaging is unavailable while either member has blocked the conversation."),
        m_chatArea);
    m_blocked->setObjectName(QStringLiteral("chatBlockedNotice"));
    m_blocked->setWordWrap(true);
    m_blocked->setStyleSheet(
        QStringLiteral("padding: 14px; color: %1;").arg(style::css(style::danger)));

    // Shown by refresh while m_historyFailed is set. The button and a rejoined channel both lead
    // to _reloadConversation.
    m_historyError = new QWidget(m_chatArea);
    m_historyError->setObjectName(QStringLiteral("chatHistoryError"));
    auto *errorRow = new QHBoxLayout(m_historyError);
    errorRow->setContentsMargins(16, 10, 16, 10);
    auto *errorText = new QLabel(QStringLiteral("Messages could not be loaded. They load again "
                                                "once the connection is back."),
                                 m_historyError);
    errorText->setObjectName(QStringLiteral("chatHistoryErrorText"));
    errorText->setWordWrap(true);
    errorText->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(style::danger)));
    auto *retry = new QPushButton(QStringLiteral("Try again"), m_historyError);
    retry->setObjectName(QStringLiteral("chatHistoryRetry"));
    connect(retry, &QPushButton::clicked, this, [this] { _reloadConversation(); });
    errorRow->addWidget(errorText, 1);
    errorRow->addWidget(retry);
    // Queued: the list is made again, without the pressed bubble, after its click.
    connect(
        m_listView, &ChatMessageList::retryRequested, this,
        [this](const QString &id) { _resendMessage(id); }, Qt::QueuedConnection);

    // The header is not made yet; _loadChatForMember inserts it at index 0, above these four.
    m_chatColumn->addWidget(m_historyError);
    m_chatColumn->addWidget(m_listView, 1);
    m_chatColumn->addWidget(m_inputBar);
    m_chatColumn->addWidget(m_blocked);

    // Puts the widgets in line with the flags' starting values first, as _initialize returns at
    // once without a signed-in user. With one, it runs here up to its first wait, so cached
    // messages are listed before the constructor ends.
    refresh();
    _initialize();
}

ChatPage::~ChatPage() {
    // The order matters here. The closing typing message needs m_chatChannel, so it comes before
    // removeChatChannel clears it, and it does nothing unless m_localTyping is set.
    // abandonRecording runs after the timer is gone and removes the unfinished file.
    delete m_typingTimer;
    _onLocalTypingChanged(false);
    delete m_recordingTimer;
    abandonRecording();
    m_recorder.reset();
    removeChatChannel();
    if (m_sidebarChannel && core::BackendClient::hasInstance())
        backend().removeChannel(m_sidebarChannel);
}

QString ChatPage::chatChannelName() const {
    return m_chatChannel ? m_chatChannel->name() : QString();
}

QList<MessageBubble *> ChatPage::bubbles() const {
    return m_listView->bubbles();
}

// Names the pair from the viewer's side, so "u1::u2" and "u2::u1" are separate cache entries. The
// loads read it before an await and store under that copy, because m_activeMember can change while
// a request runs.
QString ChatPage::conversationKey() const {
    return m_currentUserId + QStringLiteral("::") + m_activeMember.id();
}

void ChatPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_sidebar->setVisible(width() >= sidebarBreakpoint);
    m_overlay->setGeometry(m_listView->rect());
}

// Opening ----------------------------------------------------------------------------------------

QCoro::Task<> ChatPage::_initialize() {
    // Sets m_currentUserId, which the loads below use in queries and cache keys, so it comes
    // before them. Without a signed-in user nothing is loaded and the page stays as built.
    QPointer<ChatPage> self(this);
    const std::optional<QString> me = service_support::signedInUserId(nullptr);
    if (!me)
        co_return;
    m_currentUserId = *me;
    // The caches are shown before the chat check answers, so a chat opened again has its
    // messages on the first frame.
    ChatCaches &c = caches();
    const QString key = conversationKey();
    const bool hasMembers = c.membersByUserId.contains(m_currentUserId);
    const bool hasMeta = c.metaByUserId.contains(m_currentUserId);
    const bool hasMessages = c.messagesByConversationKey.contains(key);
    // Gives nullopt both when nothing is cached and when the cached answer was that no
    // conversation exists; neither makes the load below silent by itself.
    const std::optional<QString> cachedId = c.conversationIdByConversationKey.value(key);
    // Any one cached part is enough to show the page; the parts that are missing keep their
    // starting values. m_loading and m_hideList are cleared so that the overlay does not cover
    // what is shown.
    if (hasMembers || hasMeta || hasMessages) {
        if (hasMembers)
            m_allMembers = m_shownMembers = c.membersByUserId.value(m_currentUserId);
        if (hasMeta)
            m_meta = c.metaByUserId.value(m_currentUserId);
        if (hasMessages)
            m_messages = c.messagesByConversationKey.value(key);
        m_conversationId = cachedId;
        m_loading = m_hideList = false;
        rebuildSidebar();
        rebuildList(true);
        refresh();
    }
    // The chat's own requests go first; the chat check and the sidebar's data load alongside
    // rather than before it, so the messages are not held back by them. The input bar follows
    // the check's answer.
    QCoro::Task<> chat = _loadChatForMember(m_activeMember, hasMessages || cachedId.has_value());
    _refreshCommunityChatEligibility();
    // A lambda without captures that takes the page as a parameter: parameters are copied into the
    // coroutine's frame, whereas captures would go with the temporary lambda while the coroutine
    // waits. Members come before the conversation rows, and the sidebar channel opens last.
    [](QPointer<ChatPage> page) -> QCoro::Task<> {
        co_await page->_loadMembers();
        if (!page)
            co_return;
        co_await page->_loadConversationMeta();
        if (page)
            page->_setupConversationsRealtimeSubscription();
    }(self);
    co_await chat;
    if (self)
        m_initialized = true;
}

QCoro::Task<> ChatPage::_refreshCommunityChatEligibility() {
    QPointer<ChatPage> self(this);
    // The id is copied before the wait and compared after it, so a late answer for a member who is
    // no longer shown does not switch the input bar of the current one.
    const QString target = m_activeMember.id();
    try {
        community::CommunityService service;
        const bool allowed = co_await service.chatAllowed(target);
        if (self && target == m_activeMember.id()) {
            m_chatAllowed = allowed;
            refresh();
        }
    } catch (...) {
        // The flag stays as it was.
    }
}

QCoro::Task<> ChatPage::_loadMembers() {
    QPointer<ChatPage> self(this);
    try {
        members::MemberService service;
        QList<MemberModel> list = co_await service.fetchMembers();
        if (!self)
            co_return;
        list.removeIf([this](const MemberModel &m) { return m.id() == m_currentUserId; });
        caches().membersByUserId.insert(m_currentUserId, list);
        m_allMembers = list;
        // Filters through the text in the search box, so a search typed while the members loaded
        // keeps its effect. It also redraws the sidebar.
        _searchMembers(m_search->text());
    } catch (...) {
        printFailure(QStringLiteral("Error loading members: "), std::current_exception());
    }
}

// One read at a time: the calls made while one runs (a burst of live changes) are answered by a
// single read after it.
QCoro::Task<> ChatPage::_loadConversationMeta() {
    // A call that finds a read running sets m_metaAgain and leaves. Three changes during one read
    // set the same flag, so the loop goes round once more, not three times. The flag is cleared
    // before the request, so a change that comes during it is still seen.
    if (m_metaLoading) {
        m_metaAgain = true;
        co_return;
    }
    QPointer<ChatPage> self(this);
    m_metaLoading = true;
    do {
        m_metaAgain = false;
        try {
            auto fetchConversationsTask = MessageService::instance().fetchConversations();
            const QList<QJsonObject> rows = co_await fetchConversationsTask;
            if (!self)
                co_return;
            QHash<QString, QJsonObject> meta;
            for (const QJsonObject &row : rows) {
                const QString one = row.value(QStringLiteral("user_one_id")).toString();
                const QString two = row.value(QStringLiteral("user_two_id")).toString();
                if (one.isEmpty() || two.isEmpty())
                    continue;
                // Keyed by the other member of the pair, which is how rebuildSidebar looks rows
                // up. If two rows name the same member, the later one replaces the earlier.
                meta.insert(one == m_currentUserId ? two : one, row);
            }
            caches().metaByUserId.insert(m_currentUserId, meta);
            // A rebuild makes the rows anew, so it is skipped when the answer equals what is
            // shown.
            if (meta != m_meta) {
                m_meta = std::move(meta);
                rebuildSidebar();
            }
        } catch (...) {
            printFailure(QStringLiteral("Error loading conversation meta: "),
                         std::current_exception());
        }
        if (!self)
            co_return;
    } while (m_metaAgain);
    // Reached on success and on failure alike; left set, it would turn away later calls for good.
    m_metaLoading = false;
}

QCoro::Task<> ChatPage::_loadChatForMember(MemberModel member, bool silentMessages) {
    // Opens the chat with a member, on the first load and on each sidebar click. switching has to
    // be worked out before m_activeMember is replaced. silentMessages true means that messages or
    // a conversation id are already on hand and stay in place; false empties both, so nothing of
    // the previous chat remains listed.
    QPointer<ChatPage> self(this);
    const bool switching = member.id() != m_activeMember.id();
    m_activeMember = member;
    if (!silentMessages) {
        m_conversationId.reset();
        m_messages.clear();
    }
    m_otherTyping = false;
    // The header is tied to its member, so it is made again for another one and kept when the same
    // member is clicked.
    if (switching || !m_header) {
        delete m_header;
        m_header = new ChatHeader(member, m_chatArea);
        m_chatColumn->insertWidget(0, m_header);
        connect(m_header, &ChatHeader::backRequested, this, [this] {
            if (auto *nav = core::AppNavigator::of(this))
                nav->pop(true);
        });
        connect(m_header, &ChatHeader::viewMediaRequested, this,
                [this] { snack(this, QStringLiteral("View Media - Coming soon")); });
        connect(m_header, &ChatHeader::exportChatRequested, this,
                [this] { snack(this, QStringLiteral("Export Chat - Coming soon")); });
        connect(m_header, &ChatHeader::clearChatRequested, this, &ChatPage::showClearChatDialog);
        connect(m_header, &ChatHeader::reportRequested, this, &ChatPage::showReportDialog);
        connect(m_header, &ChatHeader::blockRequested, this, &ChatPage::showBlockDialog);
    }
    // A silent load keeps the listed messages, which are shown already.
    if (!silentMessages)
        rebuildList();
    refresh();
    rebuildSidebar();
    // The old channel goes before the wait, so that it does not go on feeding the list of the
    // member being opened.
    removeChatChannel();
    co_await _loadExistingConversation(silentMessages);
    if (!self)
        co_return;
    co_await _markMessagesAsRead();
    if (!self)
        co_return;
    // Comes after the load, because the choice of channel depends on the m_conversationId that the
    // load found. Messages stored in between are fetched by _catchUpAfterJoin.
    _setupRealtimeSubscription();
    _loadConversationMeta();
}

// The pair's conversation with its messages, in one request: a long conversation's messages are
// not held back by a lookup of their conversation first.
QCoro::Task<std::optional<QJsonObject>> ChatPage::fetchConversation(QString me, QString other) {
    // Matches the pair in either order, since a row may hold either member as user_one_id. For a
    // and b the filter reads: one is a and two is b, or one is b and two is a. The sort order is
    // asked for the nested messages, not for the conversations. No row gives nullopt; a failed
    // request throws to whoever awaits the task.
    auto query =
        backend()
            .from(QStringLiteral("conversations"))
            .select(QStringLiteral("id,messages(") + kMessageColumns + QLatin1Char(')'))
            .or_(QStringLiteral("and(user_one_id.eq.%1,user_two_id.eq.%2),"
                                "and(user_one_id.eq.%2,user_two_id.eq.%1)")
                     .arg(me, other))
            .order(QStringLiteral("created_at"), true, std::nullopt, QStringLiteral("messages"));
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    co_return row;
}

QCoro::Task<> ChatPage::_loadExistingConversation(bool silent) {
    QPointer<ChatPage> self(this);
    const QString key = conversationKey();
    // The request the constructor sent for this member, else a new one.
    std::optional<QCoro::Task<std::optional<QJsonObject>>> opening = std::move(m_opening);
    // Moving from an optional leaves it holding a moved-from task, so it is reset as well; the
    // opening request serves one load at most.
    m_opening.reset();
    // A member clicked before the first answer was taken has another id than m_openingFor and gets
    // a request of its own.
    if (!opening || m_openingFor != m_activeMember.id())
        opening.emplace(fetchConversation(m_currentUserId, m_activeMember.id()));
    if (!silent) {
        m_loading = m_hideList = true;
        refresh();
    }
    // Tells "there is no conversation" from "there was no answer", as both leave rows empty.
    bool answered = false;
    QJsonArray rows;
    try {
        const std::optional<QJsonObject> row = co_await *opening;
        if (!self)
            co_return;
        if (row) {
            m_conversationId = row->value(QStringLiteral("id")).toString();
            rows = row->value(QStringLiteral("messages")).toArray();
        }
        caches().conversationIdByConversationKey.insert(key, m_conversationId);
        answered = true;
    } catch (...) {
        printFailure(QStringLiteral("Error loading existing conversation: "),
                     std::current_exception());
        if (!self)
            co_return;
    }
    // Set before the fallback below, which clears it if its own read succeeds. Without an id the
    // fallback has nothing to read and the flag stays: the error row shows after a failure, and
    // none after a plain "no conversation".
    m_historyFailed = !answered;
    // No conversation, or no answer: the messages as the known conversation id has them.
    if (!answered || !m_conversationId) {
        co_await _loadMessages(silent);
        co_return;
    }
    showLoadedMessages(rows, key, silent);
}

QCoro::Task<> ChatPage::_loadMessages(bool silent) {
    QPointer<ChatPage> self(this);
    // Without a conversation there is nothing to request: a call that is not silent empties the
    // list, a silent one keeps it, and both lift the overlay.
    if (!m_conversationId) {
        if (!silent)
            m_messages.clear();
        m_loading = m_hideList = false;
        rebuildList(true);
        refresh();
        co_return;
    }
    if (!silent) {
        m_loading = m_hideList = true;
        refresh();
    }
    const QString key = conversationKey();
    try {
        auto query = backend()
                         .from(QStringLiteral("messages"))
                         .select(kMessageColumns)
                         .eq(QStringLiteral("conversation_id"), *m_conversationId)
                         .order(QStringLiteral("created_at"), true);
        const QJsonArray rows = co_await query.rows();
        if (self)
            showLoadedMessages(rows, key, silent);
    } catch (...) {
        printFailure(QStringLiteral("Error loading messages: "), std::current_exception());
        if (self) {
            m_historyFailed = true;
            m_loading = m_hideList = false;
            refresh();
        }
    }
}

void ChatPage::showLoadedMessages(const QJsonArray &rows, const QString &key, bool silent) {
    // Reading a row into a MessageModel can fail. m_messages is assigned last, so in that case the
    // listed messages stay and the error row shows.
    try {
        QList<MessageModel> list = MessageModel::fromLoadedRows(rows, m_currentUserId);
        // Cached before the unsent records are added, so a page opened later does not find another
        // page's temporary records there.
        caches().messagesByConversationKey.insert(key, list);
        // What is being sent or could not be sent is not stored yet: it stays at the end.
        for (const MessageModel &m : std::as_const(m_messages))
            if (m.status == MessageStatus::sending || m.status == MessageStatus::error)
                list << m;
        m_messages = std::move(list);
    } catch (...) {
        printFailure(QStringLiteral("Error loading messages: "), std::current_exception());
        m_historyFailed = true;
        m_loading = m_hideList = false;
        refresh();
        return;
    }
    m_historyFailed = false;
    rebuildList(true);
    if (!silent)
        m_loading = false;
    refresh();
    // Scrolling waits for the event loop, to give the new rows time to be laid out. The list stays
    // hidden until then, so the jump from top to end is not seen. A silent load has not hidden it.
    QTimer::singleShot(0, this, [this, silent] {
        _scrollToBottom(false);
        if (!silent) {
            m_hideList = false;
            refresh();
        }
    });
}

QCoro::Task<> ChatPage::_markMessagesAsRead() {
    QPointer<ChatPage> self(this);
    if (!m_conversationId)
        co_return;
    const QString conversation = *m_conversationId;
    // The page may close while the writes run: everything after the first await uses copies.
    const QString me = m_currentUserId;
    try {
        core::BackendClient &client = backend();
        auto unread = client.from(QStringLiteral("messages"))
                          .select(QStringLiteral("id"))
                          .eq(QStringLiteral("conversation_id"), conversation)
                          .eq(QStringLiteral("receiver_id"), me)
                          .eq(QStringLiteral("is_read"), false);
        const QJsonArray ids = co_await unread.rows();
        if (ids.isEmpty())
            co_return;
        auto mark = client.from(QStringLiteral("messages"))
                        .update({{QStringLiteral("is_read"), true}})
                        .eq(QStringLiteral("conversation_id"), conversation)
                        .eq(QStringLiteral("receiver_id"), me)
                        .eq(QStringLiteral("is_read"), false);
        co_await mark.execute();
        auto read = client.from(QStringLiteral("conversations"))
                        .select(QStringLiteral("user_one_id, user_two_id"))
                        .eq(QStringLiteral("id"), conversation);
        const QJsonObject pair = co_await read.single();
        // The counter of the user who has read is the one set to 0. If me is user_one_id that is
        // unread_count_user_one, otherwise unread_count_user_two; the other member's counter is
        // left alone.
        const QString counter = pair.value(QStringLiteral("user_one_id")).toString() == me
                                    ? QStringLiteral("unread_count_user_one")
                                    : QStringLiteral("unread_count_user_two");
        auto clear = client.from(QStringLiteral("conversations"))
                         .update({{counter, 0}})
                         .eq(QStringLiteral("id"), conversation);
        co_await clear.execute();
        if (!self)
            co_return;
        // Marks the records first and draws afterwards, so m_messages is complete if one
        // showChanged ends in a rebuild of the whole list. The indexes stay valid, as drawing does
        // not change m_messages.
        QList<qsizetype> changed;
        for (qsizetype i = 0; i < m_messages.size(); ++i) {
            MessageModel &m = m_messages[i];
            if (m.receiverId == m_currentUserId && !m.isRead) {
                m.isRead = true;
                m.status = MessageStatus::read;
                changed << i;
            }
        }
        // A few rows change in place; many at once are cheaper shown anew.
        if (changed.size() > 50) {
            rebuildList();
        } else {
            for (const qsizetype i : std::as_const(changed)) {
                MessageModel before = m_messages[i];
                before.isRead = false;
                showChanged(i, before);
            }
        }
    } catch (...) {
        printFailure(QStringLiteral("Error marking messages as read: "), std::current_exception());
    }
}

// The mark waits for the burst to end: each message of it delays the mark a little.
void ChatPage::queueReadMark(const QString &messageId) {
    // Starting the single-shot timer again pushes the mark back, so five messages in quick
    // succession end in one request with five ids. While a mark runs the timer is left alone,
    // because the loop in _markQueuedAsRead picks the new id up.
    m_pendingReadMarks << messageId;
    if (!m_readMarkTimer) {
        m_readMarkTimer = new QTimer(this);
        m_readMarkTimer->setSingleShot(true);
        m_readMarkTimer->setInterval(readMarkDelay);
        connect(m_readMarkTimer, &QTimer::timeout, this, [this] { _markQueuedAsRead(); });
    }
    if (!m_readMarkRunning)
        m_readMarkTimer->start();
}

// What arrives while a mark runs goes with the next one.
QCoro::Task<> ChatPage::_markQueuedAsRead() {
    if (m_readMarkRunning)
        co_return;
    QPointer<ChatPage> self(this);
    m_readMarkRunning = true;
    while (!m_pendingReadMarks.isEmpty()) {
        // Takes the whole batch and leaves an empty list, so ids queued during the request are
        // told apart from those being written and go round the loop again.
        const QStringList ids = std::exchange(m_pendingReadMarks, QStringList());
        try {
            auto mark = backend()
                            .from(QStringLiteral("messages"))
                            .update({{QStringLiteral("is_read"), true}})
                            .in(QStringLiteral("id"), ids);
            co_await mark.execute();
            if (!self)
                co_return;
            for (const QString &id : ids)
                replaceMessage(id, [](MessageModel m) {
                    m.isRead = true;
                    m.status = MessageStatus::read;
                    return m;
                });
        } catch (...) {
            printFailure(QStringLiteral("Error marking message as read: "),
                         std::current_exception());
            if (!self)
                co_return;
        }
    }
    m_readMarkRunning = false;
}

void ChatPage::_scrollToBottom(bool animated) {
    m_listView->scrollToEnd(animated);
}

// Realtime ---------------------------------------------------------------------------------------

void ChatPage::removeChatChannel() {
    if (m_chatChannel && core::BackendClient::hasInstance())
        backend().removeChannel(m_chatChannel);
    m_chatChannel = nullptr;
}

void ChatPage::_setupConversationsRealtimeSubscription() {
    // A channel left from an earlier call is removed first, so that a change is not reported by
    // two channels at once.
    if (m_sidebarChannel)
        backend().removeChannel(m_sidebarChannel);
    QPointer<ChatPage> self(this);
    const QString me = m_currentUserId;
    m_sidebarChannel = backend().channel(QStringLiteral("chat_sidebar_conversations_") + me);
    m_sidebarChannel->onPostgresChanges(
        core::PostgresChangeEvent::All, QStringLiteral("public"), QStringLiteral("conversations"),
        [self, me](const core::PostgresChangePayload &change) {
            const QJsonObject row =
                change.newRecord.isEmpty() ? change.oldRecord : change.newRecord;
            if (self && (row.value(QStringLiteral("user_one_id")).toString() == me ||
                         row.value(QStringLiteral("user_two_id")).toString() == me))
                self->_loadConversationMeta();
        });
    m_sidebarChannel->subscribe();
}

void ChatPage::_setupRealtimeSubscription() {
    // Joins one of two channels. Without a conversation it waits for the pair's first one, as
    // there is no id yet by which to pick out messages. With one it follows that conversation's
    // messages and typing. The earlier channel goes first, so the page has one chat channel at a
    // time.
    removeChatChannel();
    QPointer<ChatPage> self(this);
    if (!m_conversationId) {
        const QString me = m_currentUserId;
        m_chatChannel = backend().channel(QStringLiteral("user_conversations_") + me);
        m_chatChannel->onPostgresChanges(
            core::PostgresChangeEvent::Insert, QStringLiteral("public"),
            QStringLiteral("conversations"), [self, me](const core::PostgresChangePayload &change) {
                if (!self)
                    return;
                const QJsonObject &row = change.newRecord;
                const QString one = row.value(QStringLiteral("user_one_id")).toString();
                const QString two = row.value(QStringLiteral("user_two_id")).toString();
                const QString other = self->m_activeMember.id();
                // Either member may have started the conversation, so both orders count, and rows
                // about other members are ignored. The active member is read at the time of the
                // event, not when the channel was opened.
                if (!((one == me && two == other) || (one == other && two == me)))
                    return;
                self->m_conversationId = row.value(QStringLiteral("id")).toString();
                // Leaves this channel before the new one opens.
                QTimer::singleShot(0, self, [self] {
                    if (!self)
                        return;
                    // Runs after the callback has returned, since it removes the very channel that
                    // made the call. Then the messages are read, as those stored before the new
                    // channel has joined do not arrive live.
                    self->_setupRealtimeSubscription();
                    [](QPointer<ChatPage> page) -> QCoro::Task<> {
                        co_await page->_loadMessages(false);
                        if (page)
                            co_await page->_markMessagesAsRead();
                    }(self);
                });
            });
        // Joined again after the connection was lost: a conversation that could not be read
        // is read now.
        m_chatChannel->subscribe([self](core::RealtimeSubscribeStatus status, const QString &) {
            if (self && status == core::RealtimeSubscribeStatus::Subscribed &&
                self->m_historyFailed)
                self->_reloadConversation();
        });
        return;
    }
    const QString conversation = *m_conversationId;
    core::RealtimeChannelOptions options;
    options.isPrivate = true;
    m_chatChannel = backend().channel(QStringLiteral("chat_") + conversation, options);
    // Drops rows of other conversations. The id is a copy, so the filter stays with the
    // conversation this channel was opened for.
    auto forConversation = [conversation](const core::PostgresChangePayload &change) {
        return change.newRecord.value(QStringLiteral("conversation_id")).toString() == conversation;
    };
    m_chatChannel->onPostgresChanges(core::PostgresChangeEvent::Insert, QStringLiteral("public"),
                                     QStringLiteral("messages"),
                                     [self, forConversation](const core::PostgresChangePayload &c) {
                                         if (self && forConversation(c))
                                             self->_onNewMessage(c.newRecord);
                                     });
    m_chatChannel->onPostgresChanges(core::PostgresChangeEvent::Update, QStringLiteral("public"),
                                     QStringLiteral("messages"),
                                     [self, forConversation](const core::PostgresChangePayload &c) {
                                         if (self && forConversation(c))
                                             self->_onMessageUpdate(c.newRecord);
                                     });
    m_chatChannel->onBroadcast(QStringLiteral("typing"), [self](const QJsonObject &event) {
        if (self)
            self->_onTypingBroadcast(event);
    });
    m_chatChannel->subscribe([self](core::RealtimeSubscribeStatus status, const QString &) {
        if (!self || status != core::RealtimeSubscribeStatus::Subscribed)
            return;
        // After a failed history load the list may lack older messages, so the whole conversation
        // is read; otherwise reading what came since the newest stored message is enough.
        if (self->m_historyFailed)
            self->_reloadConversation();
        else
            self->_catchUpAfterJoin();
    });
}

QCoro::Task<> ChatPage::_reloadConversation() {
    // A press on the button and a rejoin can come together; the second call leaves while the first
    // runs.
    if (m_reloading)
        co_return;
    QPointer<ChatPage> self(this);
    m_reloading = true;
    const std::optional<QString> before = m_conversationId;
    // Silent, so the listed messages, unsent ones included, stay visible during the read.
    co_await _loadExistingConversation(true);
    if (!self)
        co_return;
    m_reloading = false;
    refresh();
    if (m_historyFailed)
        co_return;
    if (m_conversationId != before || !m_chatChannel) {
        // Its own channel, whose join catches up on what came meanwhile.
        _setupRealtimeSubscription();
    } else if (m_conversationId) {
        // What arrived live while the read ran is not lost.
        _catchUpAfterJoin();
    }
    _markMessagesAsRead();
    _loadConversationMeta();
}

// A message stored after the page's load but before its channel was joined reaches the page
// neither way: once joined (again), what is newer than the newest stored message is read and
// added to what is listed, sending and failed records included.
QCoro::Task<> ChatPage::_catchUpAfterJoin() {
    QPointer<ChatPage> self(this);
    if (!m_conversationId)
        co_return;
    const QString conversation = *m_conversationId;
    // Unsent records are left out because their time is this device's clock and they are not
    // stored; counting one could move the starting point past messages not yet received. With
    // stored times 10:00 and 10:05 and a failed record at 10:09, the read starts at 10:05. If no
    // stored message is listed, newest stays invalid and the whole conversation is read.
    QDateTime newest;
    for (const MessageModel &m : std::as_const(m_messages))
        if (m.status != MessageStatus::sending && m.status != MessageStatus::error &&
            m.createdAt.isValid() && (!newest.isValid() || m.createdAt > newest))
            newest = m.createdAt;
    try {
        auto query = backend()
                         .from(QStringLiteral("messages"))
                         .select(kMessageColumns)
                         .eq(QStringLiteral("conversation_id"), conversation)
                         .order(QStringLiteral("created_at"), true);
        // Milliseconds cut off: the newest listed message comes back too and is skipped.
        if (newest.isValid())
            query.gte(QStringLiteral("created_at"), newest.toUTC().toString(Qt::ISODateWithMs));
        const QJsonArray rows = co_await query.rows();
        // The member may have been changed while the request ran; rows of the earlier conversation
        // must not enter the new list.
        if (!self || self->m_conversationId != conversation)
            co_return;
        self->mergeCaughtUpRows(rows);
    } catch (...) {
        printFailure(QStringLiteral("Error loading messages: "), std::current_exception());
    }
}

void ChatPage::mergeCaughtUpRows(const QJsonArray &rows) {
    // The ids already listed filter out the row at the boundary and those that came live while the
    // read ran. Listed 1, 2 and rows 2, 3 add just 3.
    QSet<QString> listed;
    for (const MessageModel &m : std::as_const(m_messages))
        listed.insert(m.id);
    bool fromOther = false;
    qsizetype added = 0;
    const qsizetype from = m_messages.size();
    for (const QJsonValue &row : rows) {
        const QString id = row.toObject().value(QStringLiteral("id")).toString();
        if (listed.contains(id))
            continue;
        // Inside the loop, so one unreadable row is left out without losing the rest.
        try {
            const MessageModel m = MessageModel::fromInsertedRow(row.toObject(), m_currentUserId);
            fromOther = fromOther || m.senderId != m_currentUserId;
            m_messages << m;
            listed.insert(id);
            ++added;
        } catch (...) {
            printFailure(QStringLiteral("Error reading new message: "), std::current_exception());
        }
    }
    if (added == 0)
        return;
    // from is the old size and so the index of the first added record; the rows before it are not
    // drawn again.
    appendToList(from);
    QTimer::singleShot(0, this, [this] { _scrollToBottom(true); });
    if (fromOther)
        _markMessagesAsRead();
    _loadConversationMeta();
}

void ChatPage::_onNewMessage(const QJsonObject &row) {
    // The row may be listed already, from the catch-up or from the answer to the page's own
    // insert.
    const QString id = row.value(QStringLiteral("id")).toString();
    // Newest first: a repeated frame is for one of the last messages.
    for (qsizetype i = m_messages.size() - 1; i >= 0; --i)
        if (m_messages[i].id == id)
            return;
    MessageModel message;
    try {
        message = MessageModel::fromInsertedRow(row, m_currentUserId);
    } catch (...) {
        printFailure(QStringLiteral("Error reading new message: "), std::current_exception());
        return;
    }
    // The user's own messages come through here too. If the live event beats the answer to
    // _sendMessage, the temporary record and this one stand side by side for a moment, until
    // _sendMessage removes the temporary one.
    m_messages << message;
    appendToList(m_messages.size() - 1);
    // A message of one's own ends the typing, so the other side's indicator does not have to wait
    // for its timeout.
    if (message.senderId == m_currentUserId)
        _onLocalTypingChanged(false);
    QTimer::singleShot(0, this, [this] { _scrollToBottom(true); });
    if (message.senderId != m_currentUserId)
        queueReadMark(message.id);
    _loadConversationMeta();
}

void ChatPage::_onMessageUpdate(const QJsonObject &row) {
    const QString id = row.value(QStringLiteral("id")).toString();
    replaceMessage(id, [&row](MessageModel m) { return m.mergedWith(row); });
    _loadConversationMeta();
}

void ChatPage::_onTypingBroadcast(const QJsonObject &event) {
    QJsonObject payload = event;
    if (event.value(QStringLiteral("payload")).isObject())
        payload = event.value(QStringLiteral("payload")).toObject();
    if (payload.value(QStringLiteral("sender_id")).toString() != m_activeMember.id())
        return;
    if (m_conversationId &&
        payload.value(QStringLiteral("conversation_id")).toString() != *m_conversationId)
        return;
    delete m_typingTimer;
    // The value must be a JSON bool: a text such as "true" counts as not typing.
    m_otherTyping = payload.value(QStringLiteral("is_typing")).toBool(false) &&
                    payload.value(QStringLiteral("is_typing")).isBool();
    if (m_otherTyping) {
        // Ends the indicator if no further broadcast comes, for instance when the other side loses
        // its connection. Each accepted broadcast replaces the timer, and one that reports typing
        // starts the wait anew.
        m_typingTimer = new QObject(this);
        platform::clock().singleShot(typingTimeout, m_typingTimer, [this] {
            m_typingTimer->deleteLater();
            m_otherTyping = false;
            refresh();
        });
    }
    refresh();
}

// Each true is sent on, which keeps the other side's timeout from running out while typing goes
// on. A false is sent once, after a true, so calling this when nothing was typed sends nothing.
void ChatPage::_onLocalTypingChanged(bool isTyping) {
    if (isTyping) {
        m_localTyping = true;
        _broadcastTyping(true);
        return;
    }
    if (!m_localTyping)
        return;
    m_localTyping = false;
    _broadcastTyping(false);
}

void ChatPage::_broadcastTyping(bool isTyping) {
    if (!m_conversationId || !m_chatChannel)
        return;
    const QJsonObject payload{{QStringLiteral("sender_id"), m_currentUserId},
                              {QStringLiteral("receiver_id"), m_activeMember.id()},
                              {QStringLiteral("conversation_id"), *m_conversationId},
                              {QStringLiteral("is_typing"), isTyping},
                              {QStringLiteral("at"), utcNowText()}};
    // A refused broadcast is turned into an exception so that both kinds of failure are logged in
    // one place. Nothing is shown to the user.
    [](core::RealtimeChannel *channel, QJsonObject body) -> QCoro::Task<> {
        try {
            auto sendBroadcastTask = channel->sendBroadcast(QStringLiteral("typing"), body);
            const bool sent = co_await sendBroadcastTask;
            if (!sent)
                throw std::runtime_error("the broadcast was not accepted");
        } catch (...) {
            printFailure(QStringLiteral("Error broadcasting typing state: "),
                         std::current_exception());
        }
    }(m_chatChannel, payload);
}

// Sending ----------------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> ChatPage::_getOrCreateConversation() {
    try {
        // Asks the backend to find or make the pair's conversation and gives its id. Each way of
        // not getting one, whether no signed-in user, an empty answer or a thrown error, ends in
        // nullopt, so callers have one case to handle.
        const std::optional<QString> me = service_support::signedInUserId(nullptr);
        if (!me)
            co_return std::nullopt;
        core::BackendClient &client = backend();
        auto own = client.from(QStringLiteral("users"))
                       .select(QStringLiteral("association_id"))
                       .eq(QStringLiteral("id"), *me);
        const std::optional<QJsonObject> row = co_await own.maybeSingle();
        // The association is sent as null when the user has no row or the value in it is not a
        // string.
        const QJsonValue association =
            row ? row->value(QStringLiteral("association_id")) : QJsonValue(QJsonValue::Null);
        auto call = client.rpc(QStringLiteral("get_or_create_conversation"),
                               {{QStringLiteral("p_user_one_id"), *me},
                                {QStringLiteral("p_user_two_id"), m_activeMember.id()},
                                {QStringLiteral("p_association_id"),
                                 association.isString() ? association : QJsonValue::Null}});
        const QJsonValue answer = co_await call.execute();
        if (answer.isNull() || answer.isUndefined())
            co_return std::nullopt;
        co_return answer.toVariant().toString();
    } catch (...) {
        printFailure(QStringLiteral("Error creating conversation: "), std::current_exception());
    }
    co_return std::nullopt;
}

// Gives the known conversation id, or gets one and moves the page onto it. created is set when
// this call had to ask, even if the backend found a conversation that was there already, so it
// tells the caller that the id is new to the page and its messages are not loaded. Otherwise it is
// left untouched, so the caller sets it to false first.
QCoro::Task<std::optional<QString>> ChatPage::secureConversation(bool *created) {
    if (m_conversationId) {
        // A copy: the coroutine's return would move out of the member.
        const std::optional<QString> known = m_conversationId;
        co_return known;
    }
    QPointer<ChatPage> self(this);
    const std::optional<QString> id = co_await _getOrCreateConversation();
    if (!self || !id)
        co_return std::nullopt;
    m_conversationId = id;
    if (created)
        *created = true;
    // Leaves the channel that waited for a conversation and joins the one for its messages, before
    // the caller stores its message there.
    _setupRealtimeSubscription();
    co_return id;
}

QCoro::Task<> ChatPage::_sendMessage(QString content) {
    // Sends a text in four steps: list it as sending, secure the conversation, store the row, and
    // swap the temporary id for the stored one. Blank text or a chat that is not allowed stops it
    // before the first.
    if (!m_chatAllowed || content.trimmed().isEmpty())
        co_return;
    QPointer<ChatPage> self(this);
    // Listed at once, before the conversation is known: what was typed stays on screen, to be
    // sent again, whatever fails after.
    const QDateTime now = platform::clock().now();
    // The time in milliseconds stands in as id until the backend gives one; failed and the swap
    // below find the record by it.
    const QString tempId = QString::number(now.toMSecsSinceEpoch());
    MessageModel pending;
    pending.id = tempId;
    pending.senderId = m_currentUserId;
    pending.receiverId = m_activeMember.id();
    pending.text = content;
    pending.createdAt = now;
    pending.status = MessageStatus::sending;
    m_messages << pending;
    appendToList(m_messages.size() - 1);
    QTimer::singleShot(0, this, [this] { _scrollToBottom(true); });
    // Captures the page as a plain pointer, so it may be called just where self has been found
    // alive.
    const auto failed = [this, tempId] {
        replaceMessage(tempId, [](MessageModel m) {
            m.status = MessageStatus::error;
            return m;
        });
    };
    bool created = false;
    auto secureConversationTask = secureConversation(&created);
    const std::optional<QString> conversation = co_await secureConversationTask;
    if (!self)
        co_return;
    if (!conversation) {
        failed();
        co_return;
    }
    if (created) {
        // The conversation may be an older one that the page had not known, with messages of its
        // own. The load keeps the new record, because showLoadedMessages puts sending ones back at
        // the end.
        co_await _loadMessages(false);
        if (!self)
            co_return;
    }
    try {
        auto insert = backend()
                          .from(QStringLiteral("messages"))
                          .insert(QJsonObject{{QStringLiteral("conversation_id"), *conversation},
                                              {QStringLiteral("sender_id"), pending.senderId},
                                              {QStringLiteral("receiver_id"), pending.receiverId},
                                              {QStringLiteral("message"), content},
                                              {QStringLiteral("type"), QStringLiteral("text")},
                                              {QStringLiteral("created_at"),
                                               now.toUTC().toString(Qt::ISODateWithMs)}})
                          .select();
        const QJsonArray rows = co_await insert.rows();
        if (!self || rows.isEmpty())
            co_return;
        const QString storedId = rows.at(0).toObject().value(QStringLiteral("id")).toString();
        // The live insert and this answer race. Say the temporary id is t and the stored one is 7:
        // if 7 is listed already, t is removed; if not, t becomes 7, and _onNewMessage then skips
        // the live event for 7.
        const bool alreadyListed =
            std::any_of(m_messages.cbegin(), m_messages.cend(),
                        [&](const MessageModel &m) { return m.id == storedId; });
        if (alreadyListed) {
            // Its live insert came first: that record stands, the temporary one goes.
            m_messages.removeIf([&](const MessageModel &m) { return m.id == tempId; });
            rebuildList();
        } else {
            // The list view still knows the row by its temporary id; replaceMessage hands the
            // earlier record to showChanged, which looks the row up by that id.
            replaceMessage(tempId, [&](MessageModel m) {
                m.id = storedId;
                m.status = MessageStatus::sent;
                m.isRead = false;
                return m;
            });
        }
    } catch (...) {
        printFailure(QStringLiteral("Error sending message: "), std::current_exception());
        if (self)
            failed();
    }
}

QCoro::Task<> ChatPage::_resendMessage(QString messageId) {
    // A second click on the same bubble finds nothing, as the first has removed the record.
    const auto found = std::find_if(m_messages.cbegin(), m_messages.cend(), [&](const auto &m) {
        return m.id == messageId && m.status == MessageStatus::error && m.type == MessageType::text;
    });
    if (found == m_messages.cend())
        co_return;
    // Copied out before removeAt, after which the iterator may not be used. The text is then sent
    // as a new message, with a new id and time, at the end of the list.
    const QString text = found->text;
    m_messages.removeAt(found - m_messages.cbegin());
    rebuildList();
    co_await _sendMessage(text);
}

QCoro::Task<std::optional<QString>> ChatPage::_uploadChatFile(QByteArray bytes, QString fileName,
                                                              QString extension,
                                                              QString contentType) {
    Q_UNUSED(fileName);
    try {
        // The name is made from the user, the conversation or "temp", the time and the extension,
        // and upsert is off, so an existing object is not overwritten. The name, not a URL, is
        // given back and ends up in media_url. A failure gives nullopt.
        const QString name =
            chatObjectName(m_currentUserId, m_conversationId.value_or(QStringLiteral("temp")),
                           platform::clock().now().toMSecsSinceEpoch(), extension);
        core::FileOptions options;
        options.contentType = contentType;
        options.cacheControl = QStringLiteral("3600");
        options.upsert = false;
        auto uploadBinaryTask =
            backend().storage().from(chat_media::bucket).uploadBinary(name, bytes, options);
        co_await uploadBinaryTask;
        co_return name;
    } catch (...) {
        printFailure(QStringLiteral("Error uploading chat file: "), std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<> ChatPage::_pickAndSendFile() {
    // Sends the first picked file: read it, secure a conversation, upload the bytes, then store
    // the row that names the object. The row comes last, so no message points to a file whose
    // upload failed. The bubble appears when the channel reports the insert.
    QPointer<ChatPage> self(this);
    try {
        platform::OpenFileRequest request;
        request.title = QStringLiteral("Select file");
        auto openFilesTask = platform::fileDialogs().openFiles(request);
        const QStringList picked = co_await openFilesTask;
        if (!self || picked.isEmpty())
            co_return;
        QFile file(picked.first());
        const QString fileName = QFileInfo(picked.first()).fileName();
        if (!file.open(QIODevice::ReadOnly)) {
            snack(this, QStringLiteral("\"%1\" could not be read.").arg(fileName));
            co_return;
        }
        const QByteArray bytes = file.readAll();
        // Each failure on the way is told: nothing is listed until the row is stored.
        auto securing = secureConversation();
        const std::optional<QString> conversation = co_await securing;
        if (!self)
            co_return;
        if (!conversation) {
            snack(this, kFileNotSent);
            co_return;
        }
        const AttachmentKind kind = attachmentKindOf(fileName);
        auto uploading = _uploadChatFile(bytes, fileName, kind.extension, kind.contentType);
        const std::optional<QString> object = co_await uploading;
        if (!self)
            co_return;
        if (!object) {
            snack(this, kFileNotSent);
            co_return;
        }
        auto insert = backend()
                          .from(QStringLiteral("messages"))
                          .insert(QJsonObject{
                              {QStringLiteral("conversation_id"), *conversation},
                              {QStringLiteral("sender_id"), m_currentUserId},
                              {QStringLiteral("receiver_id"), m_activeMember.id()},
                              {QStringLiteral("message"),
                               kind.isPicture ? QStringLiteral("Image") : fileName},
                              {QStringLiteral("type"),
                               kind.isPicture ? QStringLiteral("image") : QStringLiteral("file")},
                              {QStringLiteral("media_url"), *object},
                              {QStringLiteral("file_name"), fileName},
                              {QStringLiteral("file_size"), double(bytes.size())},
                              {QStringLiteral("mime_type"), kind.contentType},
                              {QStringLiteral("created_at"), utcNowText()}});
        auto inserting = insert.execute();
        co_await inserting;
    } catch (...) {
        printFailure(QStringLiteral("Error picking file: "), std::current_exception());
        if (self)
            snack(self, kFileNotSent);
    }
}

QCoro::Task<> ChatPage::_startRecording() {
    if (m_recording || !m_recorder)
        co_return;
    try {
        if (!m_recorder->hasMicrophone())
            co_return;
        const QString path = QDir::temp().filePath(
            QStringLiteral("voice_%1.m4a").arg(platform::clock().now().toMSecsSinceEpoch()));
        // The flags change after start has returned. If it throws, m_recording stays false and the
        // next press can try again.
        m_recorder->start(path);
        m_recordingPath = path;
        delete m_recordingTimer;
        m_recording = true;
        m_recordingSeconds = 0;
        // Counts ticks of recordingTick; the count is shown while recording and later stored as
        // the duration.
        m_recordingTimer = platform::clock().every(recordingTick, this, [this] {
            ++m_recordingSeconds;
            refresh();
        });
        refresh();
    } catch (...) {
        printFailure(QStringLiteral("Error starting recording: "), std::current_exception());
    }
}

QCoro::Task<> ChatPage::_stopRecording() {
    if (!m_recording)
        co_return;
    QPointer<ChatPage> self(this);
    // The state is taken over and cleared before the first wait. From then on a second press
    // returns at the guard, a new recording can begin with its own path, and abandonRecording
    // leaves this file to the code below.
    delete m_recordingTimer;
    const int seconds = m_recordingSeconds;
    m_recording = false;
    m_recordingSeconds = 0;
    const QString started = std::exchange(m_recordingPath, QString());
    refresh();
    // Declared outside the try so that the handler can remove the file too.
    std::optional<QString> path;
    try {
        auto stopping = m_recorder->stop();
        path = co_await stopping;
        if (!path && !started.isEmpty())
            QFile::remove(started); // nothing usable was recorded
        if (!self || !path)
            co_return;
        auto securing = secureConversation();
        const std::optional<QString> conversation = co_await securing;
        // The recording is not kept for another try: the file goes whether or not the page is
        // still there to say so.
        if (!self || !conversation) {
            QFile::remove(*path);
            if (self)
                snack(this, kVoiceNoteNotSent);
            co_return;
        }
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("could not read the recording");
        const QByteArray bytes = file.readAll();
        file.close();
        const QString fileName = QFileInfo(*path).fileName();
        auto uploadChatFileTask =
            _uploadChatFile(bytes, fileName, QStringLiteral("m4a"), QStringLiteral("audio/mp4"));
        const std::optional<QString> object = co_await uploadChatFileTask;
        // The bytes are in memory, so the file goes before the upload's result is looked at, and
        // the branches below need not do it.
        QFile::remove(*path);
        if (!self)
            co_return;
        if (!object) {
            snack(this, kVoiceNoteNotSent);
            co_return;
        }
        auto insert =
            backend()
                .from(QStringLiteral("messages"))
                .insert(QJsonObject{{QStringLiteral("conversation_id"), *conversation},
                                    {QStringLiteral("sender_id"), m_currentUserId},
                                    {QStringLiteral("receiver_id"), m_activeMember.id()},
                                    {QStringLiteral("message"), QStringLiteral("Voice note")},
                                    {QStringLiteral("type"), QStringLiteral("voice")},
                                    {QStringLiteral("media_url"), *object},
                                    {QStringLiteral("file_name"), fileName},
                                    {QStringLiteral("mime_type"), QStringLiteral("audio/mp4")},
                                    {QStringLiteral("duration"), seconds},
                                    {QStringLiteral("created_at"), utcNowText()}});
        auto inserting = insert.execute();
        co_await inserting;
    } catch (...) {
        printFailure(QStringLiteral("Error stopping recording: "), std::current_exception());
        if (path)
            QFile::remove(*path);
        if (self)
            snack(self, kVoiceNoteNotSent);
    }
}

void ChatPage::abandonRecording() {
    // Called when the page closes. The unfinished file is removed without asking the recorder for
    // a result; a recording that _stopRecording has taken over has m_recording false and is not
    // touched.
    if (!m_recording)
        return;
    m_recording = false;
    if (!m_recordingPath.isEmpty())
        QFile::remove(m_recordingPath);
}

// Sidebar and menu -------------------------------------------------------------------------------

void ChatPage::_searchMembers(const QString &query) {
    // Filters m_allMembers into m_shownMembers by name or location, ignoring case, and leaves the
    // full list untouched so that a shorter query can bring members back. Blank text shows
    // everyone. With "par" a member whose location is Paris stays.
    if (query.trimmed().isEmpty()) {
        m_shownMembers = m_allMembers;
    } else {
        const QString needle = query.toLower();
        m_shownMembers.clear();
        for (const MemberModel &m : std::as_const(m_allMembers))
            if (m.fullName().toLower().contains(needle) || m.location().toLower().contains(needle))
                m_shownMembers << m;
    }
    rebuildSidebar();
}

QCoro::Task<bool> ChatPage::confirm(QString title, QString question, QString action) {
    auto *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return false;
    QPointer<ChatPage> self(this);
    // For the title "Clear Chat" the action button is refused until there is a conversation to
    // clear. The test hangs on the exact title, so changing that text in showClearChatDialog alone
    // would drop it.
    std::function<bool()> canConfirm;
    if (title == QLatin1String("Clear Chat"))
        canConfirm = [self] {
            return self && self->m_conversationId.has_value();
        };
    auto showDialogTask = nav->showDialog(new ConfirmDialog(title, question, action, canConfirm));
    const QVariant answer = co_await showDialogTask;
    co_return self &&answer.toBool();
}

void ChatPage::showClearChatDialog() {
    [](QPointer<ChatPage> self) -> QCoro::Task<> {
        auto confirmTask =
            self->confirm(QStringLiteral("Clear Chat"),
                          QStringLiteral("Are you sure you want to clear all messages?"),
                          QStringLiteral("Clear"));
        const bool ok = co_await confirmTask;
        if (!self || !ok || !self->m_conversationId)
            co_return;
        try {
            // Names the conversation and no sender, so the request covers the messages of both
            // members.
            auto remove = backend()
                              .from(QStringLiteral("messages"))
                              .delete_()
                              .eq(QStringLiteral("conversation_id"), *self->m_conversationId);
            co_await remove.execute();
            if (!self)
                co_return;
            self->m_messages.clear();
            self->rebuildList();
            snack(self, QStringLiteral("Chat cleared"));
        } catch (...) {
            const QString error = errorText(std::current_exception());
            if (!self)
                co_return;
            snack(self, QStringLiteral("Could not clear chat: ") + error);
            // Reads the list again, so that it shows what the backend still holds after the failed
            // delete.
            self->_loadMessages(true);
        }
    }(this);
}

void ChatPage::showReportDialog() {
    [](QPointer<ChatPage> self) -> QCoro::Task<> {
        auto confirmTask = self->confirm(
            QStringLiteral("Report User"),
            QStringLiteral("Are you sure you want to report this user?"), QStringLiteral("Report"));
        const bool ok = co_await confirmTask;
        if (!self || !ok)
            co_return;
        try {
            // The conversation is optional: a member can be reported before there is one, and null
            // is sent then.
            auto call =
                backend().rpc(QStringLiteral("chat_report_user"),
                              {{QStringLiteral("p_reported_user_id"), self->m_activeMember.id()},
                               {QStringLiteral("p_conversation_id"),
                                self->m_conversationId ? QJsonValue(*self->m_conversationId)
                                                       : QJsonValue(QJsonValue::Null)}});
            co_await call.execute();
            if (self)
                snack(self, QStringLiteral("User reported"));
        } catch (...) {
            const QString error = errorText(std::current_exception());
            if (self)
                snack(self, QStringLiteral("Could not report user: ") + error);
        }
    }(this);
}

void ChatPage::showBlockDialog() {
    [](QPointer<ChatPage> self) -> QCoro::Task<> {
        auto confirmTask = self->confirm(
            QStringLiteral("Block User"),
            QStringLiteral("Are you sure you want to block this user? You will no longer receive "
                           "messages from them."),
            QStringLiteral("Block"));
        const bool ok = co_await confirmTask;
        if (!self || !ok)
            co_return;
        try {
            community::CommunityService service;
            auto setBlockTask = service.setBlock(self->m_activeMember.id(), true);
            co_await setBlockTask;
            if (!self)
                co_return;
            // Asks the backend instead of clearing m_chatAllowed here, so the input bar follows
            // the same check as when the chat was opened.
            co_await self->_refreshCommunityChatEligibility();
            if (self)
                snack(self, QStringLiteral("User blocked"));
        } catch (...) {
            const QString error = errorText(std::current_exception());
            if (self)
                snack(self, QStringLiteral("Could not update block: ") + error);
        }
    }(this);
}

// Presentation -----------------------------------------------------------------------------------

void ChatPage::replaceMessage(const QString &id,
                              const std::function<MessageModel(MessageModel)> &change) {
    // Newest first: live changes are to the latest messages.
    for (qsizetype i = m_messages.size() - 1; i >= 0; --i) {
        if (m_messages[i].id == id) {
            // The earlier record is copied because change may give the message another id, and
            // showChanged needs the old one to find the row. Nothing happens when the id is not
            // listed.
            const MessageModel before = m_messages[i];
            m_messages[i] = change(before);
            showChanged(i, before);
            return;
        }
    }
}

namespace {

ChatMessageList::Entry dividerEntry(const MessageModel &m, const QDateTime &now) {
    ChatMessageList::Entry divider;
    divider.dividerText = dateDividerLabel(m.createdAt, now);
    divider.key =
        QStringLiteral("divider:") + core::AssociationTime::day(m.createdAt).toString(Qt::ISODate);
    return divider;
}

ChatMessageList::Entry messageEntry(const MessageModel &m, const QString &me) {
    // The key is the message id; showChanged relies on this when it replaces an entry by
    // before.id.
    ChatMessageList::Entry entry;
    entry.key = m.id;
    entry.message = m;
    entry.own = m.senderId == me;
    return entry;
}

} // namespace

void ChatPage::rebuildList(bool toEnd) {
    // Makes the whole list anew from m_messages. A divider goes in where the day differs from that
    // of the message before: two messages of one day and one of the next give divider, message,
    // message, divider, message.
    QList<ChatMessageList::Entry> entries;
    // Room for the messages and some dividers: 80 messages reserve 80 + 10 + 1 = 91 entries. With
    // more dividers the list simply grows.
    entries.reserve(m_messages.size() + m_messages.size() / 8 + 1);
    const QDateTime now = platform::clock().now();
    // Remembers the day for which the divider labels hold; appendToList and showChanged compare
    // with it.
    m_listDay = core::AssociationTime::day(now);
    ClockOffsets offsets;
    QDate previous;
    for (const MessageModel &m : std::as_const(m_messages)) {
        const QDate day = offsets.dayOf(m.createdAt);
        if (entries.isEmpty() || day != previous)
            entries << dividerEntry(m, now);
        previous = day;
        entries << messageEntry(m, m_currentUserId);
    }
    m_listView->setEntries(std::move(entries), toEnd);
}

void ChatPage::appendToList(qsizetype from) {
    // Draws the records from index from on and expects those before it to be listed already.
    const QDateTime now = platform::clock().now();
    // The dividers' "Today" and "Yesterday" are made again on another day.
    if (core::AssociationTime::day(now) != m_listDay) {
        rebuildList();
        return;
    }
    QList<ChatMessageList::Entry> entries;
    for (qsizetype i = from; i < m_messages.size(); ++i) {
        const MessageModel &m = m_messages[i];
        // The test for 0 also keeps the index i - 1 inside the list. The neighbour may be a record
        // drawn earlier, so a further message of the same day adds no second divider.
        if (i == 0 || !sameDay(m.createdAt, m_messages[i - 1].createdAt))
            entries << dividerEntry(m, now);
        entries << messageEntry(m, m_currentUserId);
    }
    m_listView->appendEntries(std::move(entries));
}

void ChatPage::showChanged(qsizetype index, const MessageModel &before) {
    // Tries to swap one row in place. The tests below run in order and stop at the first that
    // holds, so replaceEntry is not called when a rebuild is due anyway; a false from it leads to
    // a rebuild too.
    const MessageModel &m = m_messages[index];
    // A message moved to another day moves the dividers: the list is made again.
    if (!sameDay(m.createdAt, before.createdAt) ||
        core::AssociationTime::day(platform::clock().now()) != m_listDay ||
        !m_listView->replaceEntry(before.id, messageEntry(m, m_currentUserId)))
        rebuildList();
}

void ChatPage::rebuildSidebar() {
    // Later, not now: the row being clicked may be the one that asked for the rebuild.
    while (QLayoutItem *item = m_sidebarRows->takeAt(0)) {
        // takeAt hands the layout item over but leaves the widget with its parent, so both are
        // dealt with here. Until deleteLater takes effect the old row still exists: hiding it and
        // clearing its object name keeps it out of sight and out of lookups by name.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    if (m_shownMembers.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("No members found"));
        none->setObjectName(QStringLiteral("chatSidebarEmpty"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(
            QStringLiteral("color: %1; padding: 24px;").arg(style::css(style::mutedText())));
        m_sidebarRows->addWidget(none);
        m_sidebarRows->addStretch();
        return;
    }
    for (const MemberModel &member : std::as_const(m_shownMembers)) {
        const std::optional<QJsonObject> conversation =
            m_meta.contains(member.id()) ? std::optional(m_meta.value(member.id())) : std::nullopt;
        const int unread = conversation ? ownCounter(*conversation, m_currentUserId, true) : 0;
        const bool fromMe =
            conversation &&
            conversation->value(QStringLiteral("last_message_sender_id")).toString() ==
                m_currentUserId;
        // The other member's counter at 0 means that nothing is waiting for them, which turns the
        // single tick into the double one.
        const bool readByOther =
            conversation && ownCounter(*conversation, m_currentUserId, false) == 0;
        const QString last = conversation
                                 ? conversation->value(QStringLiteral("last_message")).toString()
                                 : QString();
        // A last message that is empty or just spaces gives way to the location, and an empty
        // location to "Member".
        const QString preview = !last.trimmed().isEmpty()      ? last
                                : !member.location().isEmpty() ? member.location()
                                                               : QStringLiteral("Member");
        const bool active = member.id() == m_activeMember.id();

        auto *row = new QPushButton;
        row->setObjectName(QStringLiteral("chatSidebarRow"));
        row->setProperty("memberId", member.id());
        row->setCursor(Qt::PointingHandCursor);
        row->setFlat(true);
        // A QPushButton takes its size hint from its own text and icon, and this one has neither,
        // so the height is set for the labels laid out inside.
        row->setMinimumHeight(64);
        QColor highlight = style::accent;
        highlight.setAlphaF(style::dark() ? 0.16 : 0.08);
        row->setStyleSheet(
            QStringLiteral("QPushButton { border: none; border-bottom: 1px solid %1; "
                           "background: %2; text-align: left; }")
                .arg(style::css(style::divider()),
                     active ? style::css(highlight) : QStringLiteral("transparent")));
        auto *line = new QHBoxLayout(row);
        auto *avatar = new QLabel(nameInitials(member.fullName()), row);
        avatar->setFixedSize(44, 44);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                                             "stop:0 #7C3AED, stop:1 #C4A1FF); color: white; "
                                             "font-weight: 700; border-radius: 22px;"));
        if (member.avatarUrl() && !member.avatarUrl()->isEmpty())
            NetworkImage::load(avatar, *member.avatarUrl(), 22,
                               backend().http().networkAccessManager());
        line->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        auto *name = new QLabel(member.fullName(), row);
        name->setObjectName(QStringLiteral("sidebarName"));
        // PlainText keeps QLabel from reading tags in a name as markup; the preview below is
        // treated the same way.
        name->setTextFormat(Qt::PlainText);
        name->setStyleSheet(
            QStringLiteral("font-weight: %1;").arg(unread > 0 || active ? 700 : 600));
        auto *previewRow = new QHBoxLayout;
        if (fromMe) {
            auto *tick = new QLabel(row);
            tick->setObjectName(QStringLiteral("sidebarTick"));
            const QString tickName =
                readByOther ? QStringLiteral("done_all") : QStringLiteral("done");
            QColor tickColour = style::mutedText();
            tickColour.setAlphaF(0.7);
            tick->setPixmap(
                MaterialIcons::pixmap(tickName, 14, readByOther ? style::accent : tickColour));
            tick->setProperty("tickName", tickName);
            previewRow->addWidget(tick);
        }
        auto *previewLabel = new QLabel(fromMe ? QStringLiteral("You: ") + preview : preview, row);
        previewLabel->setObjectName(QStringLiteral("sidebarPreview"));
        previewLabel->setTextFormat(Qt::PlainText);
        previewLabel->setStyleSheet(
            QStringLiteral("color: %1;")
                .arg(style::css(unread > 0 ? style::strongText() : style::mutedText())));
        previewRow->addWidget(previewLabel, 1);
        texts->addWidget(name);
        texts->addLayout(previewRow);
        line->addLayout(texts, 1);
        if (unread > 0) {
            auto *badge = new QLabel(unreadBadgeText(unread), row);
            badge->setObjectName(QStringLiteral("sidebarBadge"));
            badge->setAlignment(Qt::AlignCenter);
            badge->setFixedSize(20, 20);
            badge->setStyleSheet(QStringLiteral("background: #7C3AED; color: white; border-radius: "
                                                "10px; font-size: 10px; font-weight: 600;"));
            line->addWidget(badge);
        }
        // Takes a copy of the member, since m_shownMembers may be replaced while the row exists.
        // The click itself rebuilds the sidebar, so the clicked row is on its way out while the
        // load goes on; the page and the member therefore travel as coroutine parameters.
        connect(row, &QPushButton::clicked, this, [this, member] {
            [](QPointer<ChatPage> self, MemberModel m) -> QCoro::Task<> {
                co_await self->_loadChatForMember(m, false);
                if (self)
                    co_await self->_refreshCommunityChatEligibility();
            }(this, member);
        });
        m_sidebarRows->addWidget(row);
    }
    m_sidebarRows->addStretch();
}

void ChatPage::refresh() {
    // Applies the flags to the widgets and changes none of the flags, so it can be called after
    // any change, also twice. The header is missing until the first _loadChatForMember.
    if (m_header)
        m_header->setTyping(m_otherTyping);
    m_inputBar->setVisible(m_chatAllowed);
    m_blocked->setVisible(!m_chatAllowed);
    m_inputBar->setRecording(m_recording, m_recordingSeconds);
    m_historyError->setVisible(m_historyFailed);
    // The overlay covers both phases: the request, and the wait for the scroll to the end.
    m_overlay->setVisible(m_loading || m_hideList);
    m_overlay->setGeometry(m_listView->rect());
    m_overlay->raise();
    // Just the viewport is hidden, not the whole list: the overlay is a child of the list and
    // would vanish with it.
    m_listView->viewport()->setVisible(!m_hideList);
}

} // namespace kelmar::messaging
