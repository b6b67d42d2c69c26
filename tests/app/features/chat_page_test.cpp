// The chat page and the conversation list on the shared backend. The member is on screen; the
// administrator, the other participant, is played by the test through the public protocol.
// Sends use the scripted file dialogs and audio devices; typing timers run on the clock double.
#include "app/core/shell_session_fixture.h"

#include "core/backend/realtime_client.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/manual_clock.h"
#include "core/platform/scripted_audio.h"
#include "core/platform/scripted_file_dialogs.h"
#include "features/messaging/chat/chat_header.h"
#include "features/messaging/chat/chat_input_bar.h"
#include "features/messaging/chat/message_bubble.h"
#include "features/messaging/pages/chat_page.h"
#include "features/messaging/pages/messages_page.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace kelmar;
using namespace kelmar::test;
using namespace kelmar::messaging;
using members::MemberModel;

namespace {

MemberModel modelOf(const TestMember &m, const QString &first = QStringLiteral("Ada")) {
    return MemberModel(m.id, first, QStringLiteral("Okafor"), std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt);
}

HttpResult rpcAs(const TestMember &who, const char *name, const QJsonObject &args) {
    return api("POST", QStringLiteral("/rest/v1/rpc/") + name, toJson(args), who.token);
}

QString openConversation(const TestMember &me, const TestMember &other) {
    const HttpResult r = rpcAs(me, "get_or_create_conversation",
                               {{"p_user_one_id", me.id},
                                {"p_user_two_id", other.id},
                                {"p_association_id", QJsonValue::Null}});
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return QJsonDocument::fromJson("[" + r.body + "]").array().at(0).toString();
}

HttpResult sendAs(const TestMember &from, const TestMember &to, const QString &conversation,
                  const QString &text, const QString &at = QStringLiteral("2026-01-05T10:00:00Z")) {
    return api("POST", "/rest/v1/messages",
               toJson(QJsonObject{{"conversation_id", conversation},
                                  {"sender_id", from.id},
                                  {"receiver_id", to.id},
                                  {"message", text},
                                  {"created_at", at}}),
               from.token, {{"Prefer", "return=representation"}});
}

QStringList column(const QByteArray &sql, const QString &arg) {
    QStringList out;
    for (const QStringList &row : adminSql(sql, {arg.toUtf8()}).rows)
        out << row.value(0);
    return out;
}

// The shared backend behind a proxy that can be cut: a cut drops every open connection and
// closes each new one at once, as a backend that cannot be reached. The Host line is written
// over with the backend's own address, which the backend insists on.
class CutProxy final : public QObject {
public:
    CutProxy() {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        m_backendPort = quint16(QUrl(backend().url).port());
        m_own = "127.0.0.1:" + QByteArray::number(m_server.serverPort());
        m_theirs = "127.0.0.1:" + QByteArray::number(m_backendPort);
        connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://") + QString::fromLatin1(m_own)); }
    void cut() {
        m_cut = true;
        for (const QPointer<QTcpSocket> &s : std::as_const(m_open))
            if (s)
                s->abort();
        m_open.clear();
    }
    void restore() { m_cut = false; }

private:
    void accept() {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            if (m_cut) {
                client->abort();
                client->deleteLater();
                continue;
            }
            auto *upstream = new QTcpSocket(client);
            auto pendingOut = std::make_shared<QByteArray>();
            m_open << client << upstream;
            connect(client, &QTcpSocket::readyRead, this, [this, client, upstream, pendingOut] {
                QByteArray bytes = client->readAll();
                bytes.replace(m_own, m_theirs);
                if (upstream->state() == QAbstractSocket::ConnectedState)
                    upstream->write(bytes);
                else
                    *pendingOut += bytes;
            });
            connect(upstream, &QTcpSocket::connected, this, [upstream, pendingOut] {
                upstream->write(*pendingOut);
                pendingOut->clear();
            });
            connect(upstream, &QTcpSocket::readyRead, this,
                    [client, upstream] { client->write(upstream->readAll()); });
            connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            connect(upstream, &QTcpSocket::errorOccurred, client, &QTcpSocket::abort);
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            upstream->connectToHost(QHostAddress::LocalHost, m_backendPort);
        }
    }

    QTcpServer m_server;
    quint16 m_backendPort = 0;
    QByteArray m_own, m_theirs;
    bool m_cut = false;
    QList<QPointer<QTcpSocket>> m_open;
};

// The member signed in, with the chat page for `other` on a navigator.
struct ChatView {
    TestTenant tenant = createTenant();
    ShellSession session;
    std::unique_ptr<core::AppNavigator> navigator{new core::AppNavigator(nullptr)};
    QPointer<ChatPage> page;

    explicit ChatView(const QUrl &url = QUrl(backend().url))
        : session(url) {
        session.signIn(tenant.member);
    }
    ~ChatView() {
        navigator.reset();
        QTest::qWait(50);
    }

    ChatPage *open(const TestMember &other, int width = 1440) {
        navigator->resize(width, 900);
        navigator->show();
        page = new ChatPage(modelOf(other));
        navigator->setInitialRoute(page);
        EXPECT_TRUE(QTest::qWaitFor([&] { return page && page->isInitialized(); }, 15000));
        return page;
    }
    bool waitFor(const std::function<bool()> &condition, int ms = 10000) const {
        return QTest::qWaitFor(condition, ms);
    }
    std::optional<MessageModel> message(const QString &text) const {
        for (const MessageModel &m : page->messages())
            if (m.text == text)
                return m;
        return std::nullopt;
    }
    int listed(const QString &text) const {
        int n = 0;
        for (const MessageModel &m : page->messages())
            n += m.text == text;
        return n;
    }
    void type(const QString &text) const {
        page->findChild<ChatInputBar *>()->field()->setText(text);
    }
    void pressSend() const {
        page->findChild<QToolButton *>(QStringLiteral("chatActionButton"))->click();
    }
    QString snack() const {
        QWidget *s = navigator->currentSnackBar();
        if (!s)
            return {};
        if (auto *l = qobject_cast<QLabel *>(s))
            return l->text();
        if (auto *l = s->findChild<QLabel *>())
            return l->text();
        return {};
    }
    bool subscribed(const QString &name) const {
        return QTest::qWaitFor(
            [&] {
                for (core::RealtimeChannel *c : session.client().realtime().channels())
                    if (c->name() == name && c->isSubscribed())
                        return true;
                return false;
            },
            10000);
    }
    bool channelOpen(const QString &name) const {
        for (core::RealtimeChannel *c : session.client().realtime().channels())
            if (c->name() == name)
                return true;
        return false;
    }
    void clickDialog(const char *name) const {
        QPushButton *b = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (QPushButton *x : navigator->findChildren<QPushButton *>(name))
                    if (x->isVisible())
                        b = x;
                return b != nullptr;
            },
            5000));
        b->click();
    }
};

struct ScriptedDevices {
    platform::ScriptedAudioDevices *devices = new platform::ScriptedAudioDevices;
    std::unique_ptr<platform::AudioDevices> previous =
        platform::replaceAudioDevices(std::unique_ptr<platform::AudioDevices>(devices));
    platform::ScriptedFileDialogs *dialogs = new platform::ScriptedFileDialogs;
    std::unique_ptr<platform::FileDialogs> previousDialogs =
        platform::replaceFileDialogs(std::unique_ptr<platform::FileDialogs>(dialogs));
    ~ScriptedDevices() {
        platform::replaceAudioDevices(std::move(previous));
        platform::replaceFileDialogs(std::move(previousDialogs));
    }
};

} // namespace

TEST(ChatPageTest, AMemberNeverWrittenToWaitsForTheFirstMessageAndAdoptsIt) {
    ChatView v;
    ChatPage *page = v.open(v.tenant.admin);
    EXPECT_FALSE(page->conversationId());
    EXPECT_TRUE(page->messages().isEmpty());
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->chatChannelName(), "user_conversations_" + v.tenant.member.id);
    ASSERT_TRUE(v.subscribed("user_conversations_" + v.tenant.member.id));

    const QString conversation = openConversation(v.tenant.admin, v.tenant.member);
    ASSERT_EQ(sendAs(v.tenant.admin, v.tenant.member, conversation, "Welcome!").status, 201);

    ASSERT_TRUE(v.waitFor([&] { return v.message("Welcome!").has_value(); }));
    EXPECT_EQ(page->conversationId(), conversation);
    EXPECT_EQ(page->chatChannelName(), "chat_" + conversation);
    EXPECT_FALSE(v.channelOpen("user_conversations_" + v.tenant.member.id));
    EXPECT_TRUE(v.waitFor([&] {
        return column("select is_read::text from public.messages where conversation_id = $1",
                      conversation) == QStringList{"true"};
    }));
}

TEST(ChatPageTest, TheFirstTextCreatesTheConversationAndIsListedOnceAsSent) {
    ChatView v;
    ChatPage *page = v.open(v.tenant.admin);
    v.type("  Hello there  ");
    EXPECT_EQ(page->findChild<ChatInputBar *>()->actionKind(), "send");
    v.pressSend();
    // The field empties at once; the record shows while it is stored.
    EXPECT_TRUE(page->findChild<ChatInputBar *>()->field()->text().isEmpty());
    ASSERT_TRUE(v.waitFor([&] { return v.message("Hello there").has_value(); }));
    ASSERT_TRUE(v.waitFor([&] {
        const auto m = v.message("Hello there");
        return m && m->status == MessageStatus::sent;
    }));
    ASSERT_TRUE(page->conversationId());
    EXPECT_EQ(page->chatChannelName(), "chat_" + *page->conversationId());
    // Its own live insert and the insert's answer leave one record with the stored id.
    QTest::qWait(600);
    EXPECT_EQ(v.listed("Hello there"), 1);
    const QStringList stored = column(
        "select id::text from public.messages where conversation_id = $1", *page->conversationId());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(v.message("Hello there")->id, stored[0]);
    EXPECT_EQ(column("select created_at::text from public.messages where conversation_id = $1",
                     *page->conversationId())
                  .size(),
              1);

    // A blank text sends nothing.
    v.type("   ");
    v.pressSend();
    QTest::qWait(200);
    EXPECT_EQ(page->messages().size(), 1);
    EXPECT_EQ(page->findChild<ChatInputBar *>()->field()->text(), "   ");
}

TEST(ChatPageTest, AFailedInsertStaysListedAsError) {
    ChatView v;
    const QString conversation = openConversation(v.tenant.member, v.tenant.admin);
    ChatPage *page = v.open(v.tenant.admin);
    ASSERT_EQ(page->conversationId(), conversation);
    // The receiver is deactivated after the page opened: the backend refuses the row.
    setUser(v.tenant.admin.id, "is_active = false");
    v.type("Are you there?");
    v.pressSend();
    ASSERT_TRUE(v.waitFor([&] {
        const auto m = v.message("Are you there?");
        return m && m->status == MessageStatus::error;
    }));
    EXPECT_TRUE(
        column("select id::text from public.messages where conversation_id = $1", conversation)
            .isEmpty());
}

TEST(ChatPageTest, ReadMarksTravelBothWays) {
    ChatView v;
    const QString conversation = openConversation(v.tenant.admin, v.tenant.member);
    ASSERT_EQ(sendAs(v.tenant.admin, v.tenant.member, conversation, "unread one").status, 201);
    ChatPage *page = v.open(v.tenant.admin);
    // Opening marks the received message read and clears the member's counter.
    EXPECT_TRUE(v.waitFor([&] {
        return column("select is_read::text from public.messages where conversation_id = $1",
                      conversation) == QStringList{"true"};
    }));

    v.type("reply");
    v.pressSend();
    ASSERT_TRUE(v.waitFor([&] {
        const auto m = v.message("reply");
        return m && m->status == MessageStatus::sent;
    }));
    ASSERT_TRUE(v.subscribed("chat_" + conversation));
    const QString id = v.message("reply")->id;
    ASSERT_EQ(
        api("PATCH", "/rest/v1/messages?id=eq." + id, R"({"is_read":true})", v.tenant.admin.token)
            .status,
        204);
    ASSERT_TRUE(v.waitFor([&] { return v.message("reply")->status == MessageStatus::read; }));
    MessageBubble *bubble = nullptr;
    for (MessageBubble *b : page->bubbles())
        if (b->message().id == id)
            bubble = b;
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->findChild<QLabel *>("bubbleStatus")->property("statusName"), "done_all");
}

TEST(ChatPageTest, ABurstOfReceivedMessagesIsMarkedReadTogether) {
    ChatView v;
    const QString conversation = openConversation(v.tenant.admin, v.tenant.member);
    ChatPage *page = v.open(v.tenant.admin);
    ASSERT_TRUE(v.subscribed("chat_" + conversation));
    // The writes to messages (no send here: all of them read marks).
    int marks = 0;
    QObject::connect(v.session.http().networkAccessManager(), &QNetworkAccessManager::finished,
                     page, [&marks](QNetworkReply *reply) {
                         if (reply->operation() == QNetworkAccessManager::CustomOperation &&
                             reply->url().path() == "/rest/v1/messages")
                             ++marks;
                     });
    const SqlResult burst =
        adminSql("insert into public.messages (conversation_id, sender_id, receiver_id, message, "
                 "created_at) "
                 "select $1::uuid, $2::uuid, $3::uuid, 'burst ' || i, now() + i * interval '1 ms' "
                 "from generate_series(1, 6) i",
                 {conversation.toUtf8(), v.tenant.admin.id.toUtf8(), v.tenant.member.id.toUtf8()});
    ASSERT_TRUE(burst.ok) << burst.error.toStdString();

    // All six are listed in order and read, here and in the backend.
    ASSERT_TRUE(v.waitFor([&] {
        for (int i = 1; i <= 6; ++i) {
            const auto m = v.message(QStringLiteral("burst %1").arg(i));
            if (!m || !m->isRead)
                return false;
        }
        return true;
    }));
    EXPECT_TRUE(v.waitFor([&] {
        return column("select is_read::text from public.messages where conversation_id = $1",
                      conversation) == QStringList(6, "true");
    }));
    QStringList order;
    for (const MessageModel &m : page->messages())
        order << m.text;
    EXPECT_EQ(order,
              (QStringList{"burst 1", "burst 2", "burst 3", "burst 4", "burst 5", "burst 6"}));
    // One request for the burst; one more at most for what arrived while it ran.
    EXPECT_GE(marks, 1);
    EXPECT_LE(marks, 2);
    ASSERT_FALSE(page->bubbles().isEmpty());
    EXPECT_EQ(page->bubbles().last()->message().text, "burst 6");
}

TEST(ChatPageTest, SwitchingMemberLeavesTheOldChannelFirstAndReadsTheNewChat) {
    ChatView v;
    const QString withAdmin = openConversation(v.tenant.member, v.tenant.admin);
    const QString withTreasurer = openConversation(v.tenant.treasurer, v.tenant.member);
    ASSERT_EQ(
        sendAs(v.tenant.treasurer, v.tenant.member, withTreasurer, "from the treasurer").status,
        201);
    ChatPage *page = v.open(v.tenant.admin);
    ASSERT_EQ(page->chatChannelName(), "chat_" + withAdmin);

    // The sidebar lists the members, with the unread count of the treasurer's conversation.
    QPushButton *treasurerRow = nullptr;
    ASSERT_TRUE(v.waitFor([&] {
        for (QPushButton *b : page->findChildren<QPushButton *>("chatSidebarRow"))
            if (b->property("memberId") == v.tenant.treasurer.id)
                treasurerRow = b;
        return treasurerRow && treasurerRow->findChild<QLabel *>("sidebarBadge");
    }));
    EXPECT_EQ(treasurerRow->findChild<QLabel *>("sidebarBadge")->text(), "1");
    treasurerRow->click();
    ASSERT_TRUE(v.waitFor([&] { return v.message("from the treasurer").has_value(); }));
    ASSERT_TRUE(v.waitFor([&] { return page->chatChannelName() == "chat_" + withTreasurer; }));
    EXPECT_FALSE(v.channelOpen("chat_" + withAdmin));
    EXPECT_EQ(page->activeMember().id(), v.tenant.treasurer.id);

    // Below the breakpoint the sidebar hides and nothing reloads.
    v.navigator->resize(800, 900);
    QTest::qWait(50);
    EXPECT_FALSE(page->findChild<QWidget *>("chatSidebar")->isVisible());
}

TEST(ChatPageTest, TypingIsHeldUntilThreeSecondsAfterTheLastTrue) {
    auto *clock = new platform::ManualClock(QDateTime::currentDateTime());
    auto previous = platform::replaceClock(std::unique_ptr<platform::Clock>(clock));
    {
        ChatView v;
        const QString conversation = openConversation(v.tenant.member, v.tenant.admin);
        ChatPage *page = v.open(v.tenant.admin);
        auto typing = [&](const QString &sender, const QString &conv, const QJsonValue &flag) {
            page->_onTypingBroadcast({{"type", "broadcast"},
                                      {"event", "typing"},
                                      {"payload", QJsonObject{{"sender_id", sender},
                                                              {"conversation_id", conv},
                                                              {"is_typing", flag}}}});
        };
        ChatHeader *header = page->findChild<ChatHeader *>();
        typing(v.tenant.treasurer.id, conversation, true);
        EXPECT_FALSE(page->isOtherTyping());
        typing(v.tenant.admin.id, "00000000-0000-4000-8000-000000000000", true);
        EXPECT_FALSE(page->isOtherTyping());
        typing(v.tenant.admin.id, conversation, "true");
        EXPECT_FALSE(page->isOtherTyping());

        typing(v.tenant.admin.id, conversation, true);
        EXPECT_TRUE(page->isOtherTyping());
        EXPECT_EQ(header->statusText(), "Typing...");
        clock->advance(std::chrono::milliseconds(2000));
        typing(v.tenant.admin.id, conversation, true);
        clock->advance(std::chrono::milliseconds(2500));
        EXPECT_TRUE(page->isOtherTyping());
        clock->advance(std::chrono::milliseconds(600));
        EXPECT_FALSE(page->isOtherTyping());
        EXPECT_NE(header->statusText(), "Typing...");

        typing(v.tenant.admin.id, conversation, true);
        typing(v.tenant.admin.id, conversation, false);
        EXPECT_FALSE(page->isOtherTyping());
    }
    platform::replaceClock(std::move(previous));
}

TEST(ChatPageTest, LocalTypingReachesTheOtherParticipantAndEndsWithThePage) {
    ChatView v;
    const QString conversation = openConversation(v.tenant.member, v.tenant.admin);
    v.open(v.tenant.admin);
    TestSocket admin;
    ASSERT_TRUE(admin.open());
    const QJsonObject join{
        {"topic", "realtime:chat_" + conversation},
        {"event", "phx_join"},
        {"payload", QJsonObject{{"config", QJsonObject{{"broadcast", QJsonObject{{"self", false}}},
                                                       {"presence", QJsonObject{{"key", ""}}},
                                                       {"postgres_changes", QJsonArray()},
                                                       {"private", true}}},
                                {"access_token", QString::fromUtf8(v.tenant.admin.token)}}},
        {"ref", "1"},
        {"join_ref", "1"}};
    admin.send(join);
    ASSERT_EQ(admin.waitFor("phx_reply", "realtime:chat_" + conversation)["payload"]
                  .toObject()["status"]
                  .toString(),
              "ok");
    ASSERT_TRUE(v.subscribed("chat_" + conversation));
    auto nextTyping = [&]() -> QJsonObject {
        for (int i = 0; i < 20; ++i) {
            const QJsonObject m = admin.next(500);
            if (m["event"] == "broadcast")
                return m["payload"].toObject()["payload"].toObject();
        }
        return {};
    };
    v.type("h");
    QJsonObject p = nextTyping();
    EXPECT_EQ(p["is_typing"], true);
    EXPECT_EQ(p["sender_id"], v.tenant.member.id);
    EXPECT_EQ(p["conversation_id"], conversation);
    EXPECT_TRUE(p["at"].toString().endsWith("Z"));
    v.type("");
    EXPECT_EQ(nextTyping()["is_typing"], false);
    v.type("hi");
    EXPECT_EQ(nextTyping()["is_typing"], true);
    delete v.page.data();
    EXPECT_EQ(nextTyping()["is_typing"], false);
}

TEST(ChatPageTest, PicturesFilesAndVoiceNotesAreUploadedThenInserted) {
    ScriptedDevices seams;
    QTemporaryDir dir;
    auto picked = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    ChatView v;
    ChatPage *page = v.open(v.tenant.admin);

    // A cancelled picker sends nothing and creates no conversation.
    page->_pickAndSendFile();
    QTest::qWait(300);
    EXPECT_FALSE(page->conversationId());
    EXPECT_EQ(adminSql("select count(*) from public.conversations where $1 in (user_one_id, "
                       "user_two_id)",
                       {v.tenant.member.id.toUtf8()})
                  .value(),
              "0");

    const QByteArray png =
        QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
                               "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    seams.dialogs->openAnswers.enqueue({picked("photo.JPG", png)});
    page->_pickAndSendFile();
    ASSERT_TRUE(v.waitFor([&] { return v.message("Image").has_value(); }));
    seams.dialogs->openAnswers.enqueue({picked("minutes.pdf", "%PDF-1.4")});
    page->_pickAndSendFile();
    ASSERT_TRUE(v.waitFor([&] { return v.message("minutes.pdf").has_value(); }));

    // A voice note stopped within its first second.
    page->_startRecording();
    ASSERT_TRUE(page->isRecording());
    const QString recording = seams.devices->recorder.started.value(0);
    EXPECT_TRUE(QFileInfo(recording).fileName().startsWith("voice_"));
    EXPECT_TRUE(recording.endsWith(".m4a"));
    page->_stopRecording();
    ASSERT_TRUE(v.waitFor([&] { return v.message("Voice note").has_value(); }));
    EXPECT_FALSE(QFile::exists(recording)); // removed after its upload

    const SqlResult rows =
        adminSql("select type, media_url, file_name, file_size::text, mime_type, "
                 "coalesce(duration::text, '') from public.messages where conversation_id = $1 "
                 "order by created_at, type",
                 {page->conversationId()->toUtf8()});
    ASSERT_EQ(rows.rows.size(), 3) << rows.error.toStdString();
    QHash<QString, QStringList> byType;
    for (const QStringList &r : rows.rows)
        byType.insert(r[0], r);
    const QString folder = v.tenant.member.id + "/" + *page->conversationId() + "/";
    EXPECT_TRUE(byType["image"][1].startsWith(folder));
    EXPECT_TRUE(byType["image"][1].endsWith(".JPG"));
    EXPECT_EQ(byType["image"][3], QString::number(png.size()));
    EXPECT_EQ(byType["image"][4], "image/jpeg");
    EXPECT_TRUE(byType["file"][1].endsWith(".pdf"));
    EXPECT_EQ(byType["file"][2], "minutes.pdf");
    EXPECT_EQ(byType["file"][4], "application/octet-stream");
    EXPECT_TRUE(byType["voice"][1].endsWith(".m4a"));
    EXPECT_EQ(byType["voice"][4], "audio/mp4");
    EXPECT_EQ(byType["voice"][5], "0");
    // The objects are stored with the content type the row names.
    EXPECT_EQ(adminSql("select metadata ->> 'mimetype' from storage.objects where bucket_id = "
                       "'chat-media' and name = $1",
                       {byType["voice"][1].toUtf8()})
                  .value(),
              "audio/mp4");

    // Without a microphone the bar stays idle.
    seams.devices->recorder.microphone = false;
    page->_startRecording();
    EXPECT_FALSE(page->isRecording());
}

TEST(ChatPageTest, TheVoiceToggleFollowsItsPlayer) {
    ScriptedDevices seams;
    ChatView v;
    ChatPage *page = v.open(v.tenant.admin);
    auto voiceNotes = [&] {
        int voices = 0;
        for (MessageBubble *b : page->bubbles())
            voices += b->message().type == MessageType::voice;
        return voices;
    };
    page->_startRecording();
    page->_stopRecording();
    ASSERT_TRUE(v.waitFor([&] { return voiceNotes() == 1; }));
    page->_startRecording();
    page->_stopRecording();
    ASSERT_TRUE(v.waitFor([&] {
        int voices = 0;
        for (MessageBubble *b : page->bubbles())
            voices += b->message().type == MessageType::voice;
        return voices == 2;
    }));
    QList<MessageBubble *> voices;
    for (MessageBubble *b : page->bubbles())
        if (b->message().type == MessageType::voice)
            voices << b;
    MessageBubble *one = voices[0];
    MessageBubble *two = voices[1];
    using State = platform::AudioPlayer::State;

    one->toggleVoicePlayback();
    ASSERT_TRUE(v.waitFor([&] { return one->player() && one->isStarting(); }));
    auto *player = static_cast<platform::ScriptedAudioPlayer *>(one->player());
    EXPECT_EQ(player->calls, QStringList({"stop", "setSource", "play"}));
    EXPECT_TRUE(player->source.toString().contains("/storage/v1/object/sign/chat-media/"));
    // A stop while starting leaves the flags alone; playing then clears the starting flag.
    emit player->stateChanged(State::stopped);
    EXPECT_TRUE(one->isPlaying());
    emit player->stateChanged(State::playing);
    EXPECT_FALSE(one->isStarting());
    emit player->durationChanged(4000);
    emit player->positionChanged(1500);
    EXPECT_EQ(one->voiceTimeText(), "00:01");

    // Pause, then resume at the same position.
    one->toggleVoicePlayback();
    EXPECT_FALSE(one->isPlaying());
    EXPECT_EQ(player->calls.last(), "pause");
    EXPECT_EQ(one->voiceTimeText(), "00:04");
    one->toggleVoicePlayback();
    ASSERT_TRUE(v.waitFor([&] { return player->calls.last() == "resume"; }));

    // Two notes play at once, each with its own player.
    two->toggleVoicePlayback();
    ASSERT_TRUE(v.waitFor([&] { return two->player() && two->isPlaying(); }));
    EXPECT_NE(two->player(), one->player());
    EXPECT_TRUE(one->isPlaying());

    // Completion, then a click plays from the start without loading again.
    emit player->completed();
    EXPECT_TRUE(one->isCompleted());
    EXPECT_FALSE(one->isPlaying());
    const int calls = int(player->calls.size());
    one->toggleVoicePlayback();
    ASSERT_TRUE(v.waitFor([&] { return player->calls.size() > calls; }));
    EXPECT_EQ(player->calls.mid(calls), QStringList({"play"}));

    // A failed resume falls back to playing from the start.
    emit player->stateChanged(State::playing);
    emit player->positionChanged(2000);
    one->toggleVoicePlayback(); // pause
    seams.devices->player.resumeFails = true;
    const int before = int(player->calls.size());
    one->toggleVoicePlayback();
    ASSERT_TRUE(v.waitFor([&] { return player->calls.size() >= before + 2; }));
    EXPECT_EQ(player->calls.mid(before), QStringList({"resume", "play"}));
}

TEST(ChatPageTest, ASourceThatCannotLoadAndAMissingObjectSayWhy) {
    ScriptedDevices seams;
    ChatView v;
    const QString conversation = openConversation(v.tenant.admin, v.tenant.member);
    const QString missing = v.tenant.admin.id + "/" + conversation + "/123.m4a";
    ASSERT_EQ(api("POST", "/rest/v1/messages",
                  toJson(QJsonObject{{"conversation_id", conversation},
                                     {"sender_id", v.tenant.admin.id},
                                     {"receiver_id", v.tenant.member.id},
                                     {"message", "Voice note"},
                                     {"type", "voice"},
                                     {"media_url", missing},
                                     {"duration", 75},
                                     {"created_at", "2026-01-05T10:00:00Z"}}),
                  v.tenant.admin.token)
                  .status,
              201);
    ASSERT_EQ(
        api("POST", "/rest/v1/messages",
            toJson(QJsonObject{{"conversation_id", conversation},
                               {"sender_id", v.tenant.admin.id},
                               {"receiver_id", v.tenant.member.id},
                               {"message", "Image"},
                               {"type", "image"},
                               {"media_url", v.tenant.admin.id + "/" + conversation + "/124.png"},
                               {"created_at", "2026-01-05T10:01:00Z"}}),
            v.tenant.admin.token)
            .status,
        201);
    ChatPage *page = v.open(v.tenant.admin);
    ASSERT_TRUE(v.waitFor([&] { return page->bubbles().size() == 2; }));
    MessageBubble *voice = page->bubbles()[0];
    MessageBubble *image = page->bubbles()[1];
    EXPECT_EQ(voice->voiceTimeText(), "01:15");

    // The object is not stored, so its address cannot be signed: not ready.
    voice->toggleVoicePlayback();
    ASSERT_TRUE(v.waitFor([&] { return v.snack() == "Voice note is still loading, try again"; }));
    EXPECT_FALSE(voice->isPlaying());

    v.navigator->clearSnackBars();
    image->saveFileToDevice();
    ASSERT_TRUE(v.waitFor([&] { return v.snack() == "Unable to save file"; }));
    EXPECT_TRUE(seams.dialogs->saveRequests.isEmpty());
}

TEST(ChatPageTest, BlockingFromTheMenuShowsTheBlockedNotice) {
    ChatView v;
    const QString conversation = openConversation(v.tenant.member, v.tenant.treasurer);
    ChatPage *page = v.open(v.tenant.treasurer);
    ASSERT_TRUE(page->isChatAllowed());
    ChatHeader *header = page->findChild<ChatHeader *>();
    // A click outside the panel closes the menu; an item closes it and runs its action.
    header->findChild<QToolButton *>("chatMenuButton")->click();
    ASSERT_TRUE(header->isMenuOpen());
    QWidget *layer = v.navigator->window()->findChild<QWidget *>("chatDropdownMenu");
    ASSERT_NE(layer, nullptr);
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, layer->height() - 5));
    EXPECT_FALSE(header->isMenuOpen());
    header->findChild<QToolButton *>("chatMenuButton")->click();
    ASSERT_TRUE(header->isMenuOpen());
    v.clickDialog("chatMenuBlock");
    EXPECT_FALSE(header->isMenuOpen());
    v.clickDialog("dialogConfirm");
    ASSERT_TRUE(v.waitFor([&] { return !page->isChatAllowed(); }));
    EXPECT_TRUE(page->findChild<QLabel *>("chatBlockedNotice")->isVisible());
    EXPECT_FALSE(page->findChild<ChatInputBar *>()->isVisible());
    EXPECT_TRUE(v.waitFor([&] { return v.snack() == "User blocked"; }));
    EXPECT_GE(sendAs(v.tenant.treasurer, v.tenant.member, conversation, "still there?").status,
              400);
}

TEST(ChatPageTest, ReportAndClearWaitForTheBackend) {
    ChatView v;
    const QString conversation = openConversation(v.tenant.member, v.tenant.admin);
    ASSERT_EQ(sendAs(v.tenant.admin, v.tenant.member, conversation, "to clear").status, 201);
    ChatPage *page = v.open(v.tenant.admin);
    ASSERT_TRUE(v.waitFor([&] { return v.message("to clear").has_value(); }));

    page->showReportDialog();
    v.clickDialog("dialogConfirm");
    ASSERT_TRUE(v.waitFor([&] { return v.snack() == "User reported"; }));
    EXPECT_EQ(column("select user_id::text from public.notifications where type = "
                     "'user_reported' and association_id = $1",
                     v.tenant.associationId),
              QStringList{v.tenant.admin.id});
    v.navigator->clearSnackBars();

    page->showClearChatDialog();
    v.clickDialog("dialogConfirm");
    ASSERT_TRUE(v.waitFor([&] { return v.snack() == "Chat cleared"; }));
    EXPECT_TRUE(page->messages().isEmpty());
    EXPECT_TRUE(
        column("select id::text from public.messages where conversation_id = $1", conversation)
            .isEmpty());

    // With nobody to receive it, the report says so.
    v.navigator->clearSnackBars();
    setUser(v.tenant.admin.id, "is_active = false");
    page->showReportDialog();
    v.clickDialog("dialogConfirm");
    EXPECT_TRUE(v.waitFor([&] {
        return v.snack() == "Could not report user: no administrator can receive reports.";
    }));
}

TEST(MessagesPageTest, ListsPreviewsBadgesAndOpensAChatOnce) {
    TestTenant t = createTenant();
    const QString withAdmin = openConversation(t.admin, t.member);
    for (int i = 0; i < 12; ++i)
        sendAs(t.admin, t.member, withAdmin, QString("message %1 ").arg(i) + QString(50, 'x'));
    const QString withTreasurer = openConversation(t.member, t.treasurer);
    sendAs(t.member, t.treasurer, withTreasurer, "paid?", "2026-01-06T10:00:00Z");
    openConversation(t.member, t.secretary); // no message: not listed

    ShellSession session;
    session.signIn(t.member);
    core::AppNavigator navigator(nullptr);
    navigator.resize(1440, 900);
    navigator.show();
    auto *page = new MessagesPage;
    navigator.setInitialRoute(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->conversations().size() == 2; }, 10000));
    const QList<QPushButton *> rows = page->findChildren<QPushButton *>("conversationRow");
    ASSERT_EQ(rows.size(), 2);
    // Newest first: the member's own last message to the treasurer, unread by them.
    EXPECT_EQ(rows[0]->property("conversationId"), withTreasurer);
    EXPECT_EQ(rows[0]->findChild<QLabel *>("conversationPreview")->text(), "You: paid?");
    EXPECT_EQ(rows[0]->findChild<QLabel *>("conversationTick")->property("tickName"), "done");
    EXPECT_EQ(rows[0]->findChild<QLabel *>("conversationBadge"), nullptr);
    EXPECT_EQ(rows[1]->findChild<QLabel *>("conversationBadge")->text(), "9+");
    EXPECT_TRUE(rows[1]->findChild<QLabel *>("conversationPreview")->text().endsWith("..."));

    // The treasurer reads it: the list reloads live and shows the double tick.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (core::RealtimeChannel *c : session.client().realtime().channels())
                if (c->name() == "messages_page_" + t.member.id && c->isSubscribed())
                    return true;
            return false;
        },
        10000));
    api("PATCH", "/rest/v1/messages?conversation_id=eq." + withTreasurer, R"({"is_read":true})",
        t.treasurer.token);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto *tick = page->findChildren<QPushButton *>("conversationRow")
                             .value(0)
                             ->findChild<QLabel *>("conversationTick");
            return tick && tick->property("tickName") == "done_all";
        },
        10000));

    // Two quick taps open one chat page, and the conversation is read.
    QPushButton *adminRow = nullptr;
    for (QPushButton *b : page->findChildren<QPushButton *>("conversationRow"))
        if (b->property("conversationId") == withAdmin)
            adminRow = b;
    ASSERT_NE(adminRow, nullptr);
    adminRow->click();
    adminRow->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return navigator.findChildren<ChatPage *>().size() == 1; }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(navigator.findChildren<ChatPage *>().size(), 1);
    EXPECT_EQ(adminSql("select count(*) from public.messages where conversation_id = $1 and not "
                       "is_read",
                       {withAdmin.toUtf8()})
                  .value(),
              "0");
}

TEST(ChatPageTest, OnlyBubblesNearTheViewAreBuiltAndALeavingOneReleasesItsPlayer) {
    ScriptedDevices seams;
    ChatView v;
    const QString conversation = openConversation(v.tenant.admin, v.tenant.member);
    const SqlResult filled = adminSql(
        "insert into public.messages (conversation_id, sender_id, receiver_id, message, type, "
        "  media_url, duration, is_read, created_at) "
        "select $1::uuid, $2::uuid, $3::uuid, case when i = 300 then 'Voice note' else 'message ' "
        "|| i end, "
        "  case when i = 300 then 'voice' else 'text' end, "
        "  case when i = 300 then $2::text || '/' || $1::text || '/1.m4a' end, "
        "  case when i = 300 then 3 end, true, "
        "  timestamptz '2026-01-01 08:00:00+00' + i * interval '10 minutes' "
        "from generate_series(1, 300) i",
        {conversation.toUtf8(), v.tenant.admin.id.toUtf8(), v.tenant.member.id.toUtf8()});
    ASSERT_TRUE(filled.ok) << filled.error.toStdString();
    ChatPage *page = v.open(v.tenant.admin);
    ASSERT_TRUE(v.waitFor([&] { return page->messages().size() == 300; }));
    ASSERT_TRUE(v.waitFor([&] {
        const auto built = page->bubbles();
        return !built.isEmpty() && built.last()->message().type == MessageType::voice;
    }));
    EXPECT_LT(page->bubbles().size(), 60);

    MessageBubble *voice = page->bubbles().last();
    voice->toggleVoicePlayback();
    QPointer<platform::AudioPlayer> player = voice->player();
    ASSERT_FALSE(player.isNull());

    auto *list = page->findChild<QAbstractScrollArea *>("chatMessageList");
    list->verticalScrollBar()->setValue(0);
    QTest::qWait(50);
    EXPECT_TRUE(player.isNull());
    ASSERT_FALSE(page->bubbles().isEmpty());
    EXPECT_EQ(page->bubbles().first()->message().text, "message 1");
    EXPECT_LT(page->bubbles().size(), 60);
}

TEST(ChatPageTest, AChatOpenedAgainShowsItsCacheAtOnceThenRefreshesSilently) {
    ChatView v;
    const QString conversation = openConversation(v.tenant.admin, v.tenant.member);
    ASSERT_EQ(sendAs(v.tenant.admin, v.tenant.member, conversation, "kept").status, 201);
    v.open(v.tenant.admin);
    ASSERT_TRUE(v.waitFor([&] { return v.message("kept").has_value(); }));
    delete v.page.data();
    adminSql("delete from public.messages where conversation_id = $1", {conversation.toUtf8()});

    auto *again = new ChatPage(modelOf(v.tenant.admin));
    v.navigator->push(again);
    v.page = again;
    // Before any answer from the backend: the cached message, no overlay.
    ASSERT_EQ(again->messages().size(), 1);
    EXPECT_EQ(again->messages()[0].text, "kept");
    EXPECT_EQ(again->conversationId(), conversation);
    EXPECT_FALSE(again->isLoading());
    ASSERT_TRUE(v.waitFor([&] { return again->isInitialized(); }));
    EXPECT_TRUE(again->messages().isEmpty());
    EXPECT_FALSE(again->isLoading());
}

TEST(ChatPageTest, TheHeaderFollowsTheMembersLastSeenLive) {
    ChatView v;
    setUser(v.tenant.admin.id, "last_seen = now() - interval '90 seconds'");
    ChatPage *page = v.open(v.tenant.admin);
    ChatHeader *header = page->findChild<ChatHeader *>();
    ASSERT_TRUE(v.waitFor([&] { return header->statusText() == "Online"; }));
    ASSERT_TRUE(v.subscribed("user_status_" + v.tenant.admin.id));
    setUser(v.tenant.admin.id, "last_seen = now() - interval '3 minutes'");
    EXPECT_TRUE(v.waitFor([&] { return header->statusText() == "Active 3m ago"; }));
    // Another user's heartbeat changes nothing.
    setUser(v.tenant.treasurer.id, "last_seen = now()");
    QTest::qWait(300);
    EXPECT_EQ(header->statusText(), "Active 3m ago");
}

TEST(ChatPageTest, ClearingBeforeAnyConversationKeepsTheDialogOpen) {
    ChatView v;
    ChatPage *page = v.open(v.tenant.secretary);
    ASSERT_FALSE(page->conversationId());
    page->showClearChatDialog();
    v.clickDialog("dialogConfirm");
    QTest::qWait(100);
    QWidget *dialog = v.navigator->findChild<QWidget *>("chatConfirmDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    v.clickDialog("dialogCancel");
    EXPECT_TRUE(v.waitFor([&] {
        QWidget *d = v.navigator->findChild<QWidget *>("chatConfirmDialog");
        return !d || !d->isVisible();
    }));
    EXPECT_TRUE(v.snack().isEmpty());
}

TEST(ChatPageTest, OfflineTheFailedReadIsToldWhatWasTypedStaysAndTheChatReloadsWhenBack) {
    ScriptedDevices seams;
    CutProxy proxy;
    ChatView v(proxy.url());
    v.session.client().realtime().timing.reconnectDelays = {std::chrono::milliseconds(100)};
    const QString conversation = openConversation(v.tenant.admin, v.tenant.member);
    ASSERT_EQ(sendAs(v.tenant.admin, v.tenant.member, conversation, "Earlier").status, 201);
    proxy.cut();
    ChatPage *page = v.open(v.tenant.admin);
    EXPECT_TRUE(page->historyFailed());
    EXPECT_TRUE(page->messages().isEmpty());
    EXPECT_TRUE(v.waitFor([&] {
        const auto *notice = page->findChild<QWidget *>("chatHistoryError");
        return notice && notice->isVisible();
    }));

    v.type("Sent while away");
    v.pressSend();
    EXPECT_TRUE(page->findChild<ChatInputBar *>()->field()->text().isEmpty());
    ASSERT_TRUE(v.waitFor([&] {
        const auto m = v.message("Sent while away");
        return m && m->status == MessageStatus::error;
    }));
    QPushButton *again = nullptr;
    ASSERT_TRUE(v.waitFor([&] {
        for (MessageBubble *b : page->bubbles())
            if (b->message().text == "Sent while away")
                again = b->findChild<QPushButton *>("bubbleRetry");
        return again && again->isVisible();
    }));

    // A file or a voice note that cannot be sent says so (before, nothing showed at all).
    QTemporaryDir dir;
    QFile pdf(dir.filePath("minutes.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4");
    pdf.close();
    seams.dialogs->openAnswers.enqueue({pdf.fileName()});
    page->_pickAndSendFile();
    EXPECT_TRUE(v.waitFor(
        [&] {
            return v.snack() == "The file could not be sent. Check your connection and try again.";
        },
        20000));
    v.navigator->clearSnackBars();
    page->_startRecording();
    ASSERT_TRUE(page->isRecording());
    page->_stopRecording();
    EXPECT_TRUE(v.waitFor(
        [&] {
            return v.snack() ==
                   "The voice note could not be sent. Check your connection and try again.";
        },
        20000));
    v.navigator->clearSnackBars();
    EXPECT_FALSE(v.message("minutes.pdf") || v.message("Voice note"));

    // Back: the conversation is read and its channel joined, the unsent text kept.
    proxy.restore();
    ASSERT_TRUE(v.waitFor([&] { return v.message("Earlier").has_value(); }, 20000));
    EXPECT_FALSE(page->historyFailed());
    EXPECT_FALSE(page->findChild<QWidget *>("chatHistoryError")->isVisible());
    EXPECT_EQ(page->conversationId(), conversation);
    ASSERT_TRUE(v.subscribed("chat_" + conversation));
    EXPECT_EQ(v.message("Sent while away")->status, MessageStatus::error);
    ASSERT_EQ(sendAs(v.tenant.admin, v.tenant.member, conversation, "Live again",
                     QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs))
                  .status,
              201);
    ASSERT_TRUE(v.waitFor([&] { return v.message("Live again").has_value(); }));

    // Sent again, it is stored once and listed once.
    again = nullptr;
    for (MessageBubble *b : page->bubbles())
        if (b->message().text == "Sent while away")
            again = b->findChild<QPushButton *>("bubbleRetry");
    ASSERT_NE(again, nullptr);
    again->click();
    ASSERT_TRUE(v.waitFor([&] {
        const auto m = v.message("Sent while away");
        return m && m->status == MessageStatus::sent;
    }));
    EXPECT_EQ(v.listed("Sent while away"), 1);
    EXPECT_EQ(column("select count(*) from public.messages where conversation_id = $1 and "
                     "message = 'Sent while away'",
                     conversation),
              QStringList{"1"});
}
