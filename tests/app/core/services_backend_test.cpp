// The core services end to end against the shared backend, signed in as tenant users: the
// activity log, notifications, conversations, the pay-dues badge and presence.
#include "app/backend/client_fixture.h"
#include "app/support/printed_lines.h"
#include "platform_scoped_seams.h"
#include "support/test_tenants.h"

#include "core/backend/backend_exception.h"
#include "core/platform/manual_clock.h"
#include "core/platform/memory_preferences.h"
#include "core/services/activity_log_service.h"
#include "core/services/message_service.h"
#include "core/services/notification_service.h"
#include "core/services/pay_dues_badge_service.h"
#include "core/services/presence_service.h"
#include "core/services/time_stamps.h"

using namespace kelmar;
using namespace kelmar::clienttest;
using namespace std::chrono_literals;

// Readable failure messages for row comparisons.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList &list, std::ostream *os) {
    *os << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}
// PrintTo has to stand in Qt's namespace because GoogleTest finds it through the type of its
// argument. A row of "a" and "b" is then printed as [a | b].
QT_END_NAMESPACE

namespace {

// Waits for the sign-in to finish, so the services built on this client see a current user from
// the next line on.
void signIn(TestClient &c, const TestMember &m) {
    await(c->auth().signInWithPassword(m.email, m.password));
}

// Runs a statement with the administrator's rights and returns its value, such as a count or a
// returned id. A failed statement is recorded but does not stop the test, so later checks may fail
// as a consequence of it.
QString sql1(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

// A client whose every request fails at once (nothing listens on the port).
std::unique_ptr<BackendClient> offlineClient(TestClient &base) {
    BackendConfig config = testConfig();
    config.url = QUrl(QStringLiteral("http://127.0.0.1:9"));
    // Borrows the HTTP object of the base client through a raw pointer, so the base client has to
    // outlive the one returned. The session is not set here; a test that needs one has to hand it
    // over.
    return std::make_unique<BackendClient>(config, base.store, base.http.get());
}

} // namespace

// Covers what is stored for accepted entries and that the call completes when an entry is refused
// or cannot be sent. Logging accompanies other actions, so its failure must not break them.
TEST(ServicesActivityLog, WritesTheEntryInTheCallersNameAndNeverFails) {
    const TestTenant t = createTenant();
    TestClient c;
    signIn(c, t.secretary);
    // A fixed local time; the stored instant must be that local time in this machine's zone.
    const QDateTime at(QDate(2026, 6, 2), QTime(14, 30, 5), Qt::LocalTime);
    ScopedClock<platform::ManualClock> clock(at);
    ActivityLogService service(c.client.get());

    // Without the optional last argument the row gets empty metadata, the severity "info" and no
    // entity name. The call passes "automation_rule" and "settings_update", and the row must read
    // "settings".
    await(service.logActivity("update", t.associationId, "Changed the reminder rule", "rule-7",
                              "automation_rule", "settings_update", t.secretary.id, "Sam Sec"));
    // Sets all the optional fields. The picture given here must not be stored, which is why the
    // second expected row still has "-" in that column.
    await(service.logActivity("upload", t.associationId, "Uploaded the minutes", "doc-1",
                              "document", "document", t.secretary.id, "Sam Sec",
                              {.entityName = "Minutes",
                               .metadata = QJsonObject{{"pages", 3}},
                               .severity = "success",
                               .userAvatar = "https://a/x.png"}));

    // The writer's name and picture are their users row's and the time is the server's,
    // whatever the client sent.
    const SqlResult rows =
        adminSql("select entity_type, metadata::text, severity, coalesce(entity_name, '-'), "
                 "coalesce(user_avatar, '-'), (created_at > now() - interval '5 minutes')::text "
                 "from public.activity_logs where association_id = $1::uuid order by action",
                 {t.associationId.toUtf8()});
    // Ordering by action puts "update" before "upload", so the rows come in the order of the two
    // calls.
    ASSERT_EQ(rows.rows.size(), 2) << rows.error.toStdString();
    EXPECT_EQ(rows.rows[0], (QStringList{"settings", "{}", "info", "-", "-", "true"}));
    EXPECT_EQ(rows.rows[1],
              (QStringList{"document", "{\"pages\": 3}", "success", "Minutes", "-", "true"}));

    // Another user's name is refused by the backend; offline the call fails. Neither throws.
    await(service.logActivity("delete", t.associationId, "Forged", "x", "member", "delete",
                              t.admin.id, "Ada Admin"));
    // Built on the signed-in client and released before it, as it borrows that client's HTTP
    // object.
    auto offline = offlineClient(c);
    ActivityLogService unreachable(offline.get());
    {
        // The scope limits the capture to the offline call, so the single line expected below
        // cannot come from the refused entry before it.
        PrintedLines printed;
        await(unreachable.logActivity("delete", t.associationId, "Offline", "x", "member", "delete",
                                      t.secretary.id, "Sam Sec"));
        ASSERT_EQ(printed.lines.size(), 1);
        EXPECT_TRUE(printed.lines[0].startsWith("Error logging activity: NetworkException"))
            << printed.lines[0].toStdString();
    }
    // Still the two entries from the start: neither the forged one nor the offline one has left a
    // row.
    EXPECT_EQ(sql1("select count(*) from public.activity_logs where association_id = $1::uuid",
                   {t.associationId.toUtf8()}),
              "2");
}

// A finance notice is stored with the type "announcement_posted", while "finance" moves to
// action_type and the given type, "invoice" or "finance_governance", does not appear in these
// columns. Other categories keep their type, as the meeting notice shows.
TEST(ServicesNotifications, FinanceNoticesAreStoredAsAnnouncements) {
    const TestTenant t = createTenant();
    TestClient c;
    signIn(c, t.treasurer);
    NotificationService service(c.client.get());
    await(service.createNotification("finance", t.associationId, QJsonObject{{"invoice_id", "i-1"}},
                                     "Invoice issued", "New invoice", "invoice", t.member.id,
                                     "/member/finance"));
    // Passes neither data nor a link. The row must then hold an empty object and a null link,
    // which the query prints as "{}" and "-".
    await(service.createNotification("finance", t.associationId, std::nullopt, "Rule changed",
                                     "Governance", "finance_governance", t.member.id));
    await(service.createNotification("meeting", t.associationId, std::nullopt, "Moved",
                                     "Meeting moved", "meeting_update", t.member.id,
                                     "/meetings/m-1"));
    // Another association's user: refused, and the call still completes.
    const TestTenant other = createTenant();
    await(service.createNotification("meeting", t.associationId, std::nullopt, "x", "x",
                                     "meeting_update", other.member.id));

    const SqlResult rows =
        adminSql("select type, action_type, data::text, coalesce(action_url, '-'), "
                 "is_read::text from public.notifications where user_id = $1::uuid order by "
                 "title",
                 {t.member.id.toUtf8()});
    // Sorted by title, not by the order of the calls: Governance, Meeting moved, New invoice. The
    // invoice that was sent first is therefore the last row.
    ASSERT_EQ(rows.rows.size(), 3) << rows.error.toStdString();
    EXPECT_EQ(rows.rows[0], (QStringList{"announcement_posted", "finance", "{}", "-", "false"}));
    EXPECT_EQ(rows.rows[1],
              (QStringList{"meeting_update", "meeting", "{}", "/meetings/m-1", "false"}));
    EXPECT_EQ(rows.rows[2], (QStringList{"announcement_posted", "finance",
                                         "{\"invoice_id\": \"i-1\"}", "/member/finance", "false"}));
    // The refused notice was addressed to the other tenant's member, so the query above could not
    // have shown it. It needs a count of its own.
    EXPECT_EQ(sql1("select count(*) from public.notifications where user_id = $1::uuid",
                   {other.member.id.toUtf8()}),
              "0");
}

TEST(ServicesNotifications, PagesCountsAndMarksTheUsersOwnRows) {
    const TestTenant t = createTenant();
    // Row i is i minutes old, which makes n1 the newest and n45 the oldest and gives the paging
    // below a fixed order.
    sql1("insert into public.notifications (user_id, association_id, type, title, message, "
         "created_at) select $1::uuid, $2::uuid, 'reminder', 'n' || i, 'm', now() - i * "
         "interval '1 minute' from generate_series(1, 45) i",
         {t.member.id.toUtf8(), t.associationId.toUtf8()});
    // A notice of another user in the same association. It must not be counted, marked or deleted
    // by what the member does.
    sql1("insert into public.notifications (user_id, association_id, type, title, message) "
         "values ($1::uuid, $2::uuid, 'reminder', 'theirs', 'm')",
         {t.admin.id.toUtf8(), t.associationId.toUtf8()});

    TestClient c;
    NotificationService service(c.client.get());
    // Nobody signed in.
    EXPECT_TRUE(await(service.fetchNotifications(0)).isEmpty());
    // Without a user both calls give an empty answer instead of failing.
    EXPECT_EQ(await(service.getUnreadCount()), 0);

    signIn(c, t.member);
    const QList<QJsonObject> first = await(service.fetchNotifications(0));
    EXPECT_EQ(first.size(), 20);
    // The argument is an offset in rows, not a page number. With pages of 20, the 45 rows come as
    // 20, 20 and 5.
    EXPECT_EQ(await(service.fetchNotifications(20)).size(), 20);
    EXPECT_EQ(await(service.fetchNotifications(40)).size(), 5);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.first().value("title").toString(), "n1") << "newest first";
    // The number of columns in a fetched row. Adding or dropping a selected column has to be
    // matched here.
    EXPECT_EQ(first.first().keys().size(), 11);
    EXPECT_EQ(await(service.getUnreadCount()), 45);

    await(service.markAsRead(first[0].value("id").toString()));
    EXPECT_EQ(await(service.getUnreadCount()), 44);
    // Removes n2, leaving 44 rows, so the page that starts at 40 shrinks from 5 to 4. The notice
    // marked as read just before is still among them: marking does not hide a row.
    await(service.deleteNotification(first[1].value("id").toString()));
    EXPECT_EQ(await(service.fetchNotifications(40)).size(), 4);
    await(service.markAllAsRead());
    EXPECT_EQ(await(service.getUnreadCount()), 0);
    {
        PrintedLines printed;
        await(service.markAllAsRead()); // nothing left to mark
        // Finding no unread row is a normal outcome and must not be reported as an error.
        EXPECT_TRUE(printed.lines.isEmpty()) << printed.lines.join('\n').toStdString();
    }
    await(service.deleteAllNotifications());
    EXPECT_TRUE(await(service.fetchNotifications(0)).isEmpty());
    // The administrator's own notice is untouched.
    EXPECT_EQ(sql1("select count(*) from public.notifications where user_id = $1::uuid and not "
                   "is_read",
                   {t.admin.id.toUtf8()}),
              "1");
}

TEST(ServicesMessages, UnreadTotalsConversationListAndMarkingRead) {
    const TestTenant t = createTenant();
    // Inserts a conversation and returns its id. Both unread counters start at 4, on purpose
    // different from the messages added below: a total taken from the counters would not match the
    // expected 5. A null last message goes in as a null QByteArray and marks a conversation in
    // which nothing has been written.
    auto conversation = [](const TestMember &one, const TestMember &two, const char *last,
                           const char *updated) {
        return sql1(
            "insert into public.conversations (user_one_id, user_two_id, last_message, "
            "updated_at, unread_count_user_one, unread_count_user_two) values ($1::uuid, "
            "$2::uuid, $3, $4::timestamptz, 4, 4) returning id",
            {one.id.toUtf8(), two.id.toUtf8(), last ? QByteArray(last) : QByteArray(), updated});
    };
    // Adds n messages from one user to the other without touching the conversation's counters.
    auto messages = [](const QString &conv, const TestMember &from, const TestMember &to, int n) {
        sql1("insert into public.messages (conversation_id, sender_id, receiver_id, message) "
             "select $1::uuid, $2::uuid, $3::uuid, 'm' || i from generate_series(1, $4::int) i",
             {conv.toUtf8(), from.id.toUtf8(), to.id.toUtf8(), QByteArray::number(n)});
    };
    // The member is participant two of the first, participant one of the second.
    const QString withAdmin = conversation(t.admin, t.member, "hello", "2026-01-02T10:00:00Z");
    const QString withTreasurer =
        conversation(t.member, t.treasurer, "dues?", "2026-01-03T10:00:00Z");
    // Has the newest date of the three, so it would head the list if conversations without a
    // message were not left out.
    conversation(t.member, t.secretary, nullptr, "2026-01-04T10:00:00Z");
    messages(withAdmin, t.admin, t.member, 3);
    messages(withTreasurer, t.treasurer, t.member, 2);
    // Sent by the member, so it must not count towards the member's own unread total.
    messages(withTreasurer, t.member, t.treasurer, 1);

    TestClient c;
    MessageService service(c.client.get());
    EXPECT_EQ(await(service.getTotalUnreadCount()), 0);
    EXPECT_TRUE(await(service.fetchConversations()).isEmpty());
    EXPECT_TRUE(await(service.getOtherUser(QJsonObject{})).isEmpty());

    signIn(c, t.member);
    // Three from the administrator and two from the treasurer, counted from the messages
    // themselves.
    EXPECT_EQ(await(service.getTotalUnreadCount()), 5);
    const QList<QJsonObject> list = await(service.fetchConversations());
    ASSERT_EQ(list.size(), 2) << "a conversation without messages is not listed";
    // Newest first by updated_at: the treasurer's conversation is a day later than the
    // administrator's.
    EXPECT_EQ(list[0].value("id").toString(), withTreasurer);
    EXPECT_EQ(list[1].value("id").toString(), withAdmin);
    // The two checks cover both sides: the administrator is user one of the conversation, the
    // treasurer user two, and in each case the one who is not the signed-in member must be
    // returned.
    EXPECT_EQ(await(service.getOtherUser(list[1])).value("id").toString(), t.admin.id);
    EXPECT_EQ(await(service.getOtherUser(list[0])).value("id").toString(), t.treasurer.id);
    // The removed entry is the other user of this conversation. Its absence has to be raised, not
    // answered with an empty object as it is when nobody is signed in.
    QJsonObject bare = list[1];
    bare.remove("user_one");
    EXPECT_THROW(await(service.getOtherUser(bare)), std::runtime_error);

    await(service.markConversationAsRead(withAdmin));
    // The administrator's three messages are gone from the total: 5 - 3 = 2.
    EXPECT_EQ(await(service.getTotalUnreadCount()), 2);
    EXPECT_EQ(sql1("select unread_count_user_one || '/' || unread_count_user_two from "
                   "public.conversations where id = $1::uuid",
                   {withAdmin.toUtf8()}),
              "0/0");
    await(service.markConversationAsRead(withTreasurer));
    // Reads the member's counter, the treasurer's counter and the unread messages left. The
    // treasurer's counter goes from 4 to 1, so marking brings both counters in line with the
    // messages and does not merely set the caller's own to zero.
    EXPECT_EQ(sql1("select unread_count_user_one || '/' || unread_count_user_two || '/' || "
                   "(select count(*) from public.messages where conversation_id = $1::uuid and "
                   "not is_read) from public.conversations where id = $1::uuid",
                   {withTreasurer.toUtf8()}),
              "0/1/1")
        << "the treasurer's unread message stays unread";
}

// The badge needs two things: an invoice that is still owed and no mark from the last 24 hours.
// The test holds the invoice fixed while the mark changes, then turns to the invoice states for
// another user.
TEST(ServicesPayDuesBadge, ShowsWhileOwingAndUnseenForADay) {
    const TestTenant t = createTenant();
    sql1("insert into public.member_invoices (association_id, member_id, status) values "
         "($1::uuid, $2::uuid, 'overdue'), ($1::uuid, $3::uuid, 'paid')",
         {t.associationId.toUtf8(), t.member.id.toUtf8(), t.secretary.id.toUtf8()});
    // The clock and the preferences are replaced before the service is used, so the mark is
    // written to memory and ages only when the test advances the time.
    ScopedClock<platform::ManualClock> clock;
    ScopedPreferences<platform::MemoryPreferences> prefs;
    TestClient c;
    PayDuesBadgeService badge(c.client.get());
    EXPECT_FALSE(await(badge.shouldShowForCurrentUser())) << "nobody signed in";

    signIn(c, t.member);
    EXPECT_TRUE(await(badge.shouldShowForCurrentUser()));
    await(badge.markSeenForCurrentUser());
    // The key ends in the user's id, so one user's mark does not hide the badge of another on the
    // same device.
    EXPECT_EQ(prefs->values.value("pay_dues_badge_seen_at_" + t.member.id).toString(),
              localTimestampText(clock->now()));
    EXPECT_FALSE(await(badge.shouldShowForCurrentUser()));
    // One minute short of a day the badge is still hidden. The next minute makes it exactly 24
    // hours, which already counts as over.
    clock->advance(23h + 59min);
    EXPECT_FALSE(await(badge.shouldShowForCurrentUser()));
    clock->advance(1min);
    EXPECT_TRUE(await(badge.shouldShowForCurrentUser()));
    // An empty mark, a word and a day that does not exist. A mark that cannot be read as a time
    // counts as not seen, so a damaged value cannot hide the badge for good.
    for (const char *mark : {"", "soon", "2026-02-30T10:00:00"}) {
        prefs->values.insert("pay_dues_badge_seen_at_" + t.member.id, QString::fromLatin1(mark));
        EXPECT_TRUE(await(badge.shouldShowForCurrentUser())) << mark;
    }

    // Only paid invoices: never, whatever the mark says.
    TestClient paid;
    signIn(paid, t.secretary);
    PayDuesBadgeService paidBadge(paid.client.get());
    EXPECT_FALSE(await(paidBadge.shouldShowForCurrentUser()));
    // A rejected proof leaves its invoice owed.
    sql1("insert into public.member_invoices (association_id, member_id, status) values "
         "($1::uuid, $2::uuid, 'rejected')",
         {t.associationId.toUtf8(), t.secretary.id.toUtf8()});
    // The paid invoice is still there, so one owed invoice among others is enough.
    EXPECT_TRUE(await(paidBadge.shouldShowForCurrentUser()));

    // A failed invoice read reaches the sidebar.
    auto offline = offlineClient(c);
    // The offline client needs the member's session. Without a user the service answers false, as
    // at the start of the test, and the failing read would not be reached.
    offline->auth().setSessionForTesting(*c->auth().currentSession());
    PayDuesBadgeService unreachable(offline.get());
    EXPECT_THROW(await(unreachable.shouldShowForCurrentUser()), BackendException);
}

// Gives each presence test a signed-in member, a manual clock and a service that is not tracking
// yet. The helpers look at both sides of the service: the last_seen column in the database and the
// presence state seen by another client.
class ServicesPresence : public ::testing::Test {
protected:
    void SetUp() override {
        tenant = createTenant();
        signIn(client, tenant.member);
        presence = std::make_unique<PresenceService>(client.client.get());
    }
    // Ends the service while the client and the clock it works with still exist.
    void TearDown() override { presence.reset(); }

    // Gives whole seconds as text and an empty text for null, so the result can be compared
    // directly with a formatted clock time.
    QString lastSeen() const {
        return adminSql("select coalesce(to_char(last_seen, 'YYYY-MM-DD HH24:MI:SS'), '') from "
                        "public.users where id = $1::uuid",
                        {tenant.member.id.toUtf8()})
            .value();
    }
    // Empties the column so that a later value proves a new write. The service's own record of its
    // last write is untouched, and the throttle goes on counting from it.
    void forgetLastSeen() const {
        sql1("update public.users set last_seen = null where id = $1::uuid",
             {tenant.member.id.toUtf8()});
    }
    // The row is written and the service has taken note of the write.
    bool writesLastSeen() const {
        // Both conditions are needed. The row can be visible before the service has handled the
        // answer, and the throttle steps build on the time it notes then. The equality holds
        // because the manual clock stands still during the wait.
        return waitUntil(
            [&] { return presence->lastWriteTime() == clock->now() && !lastSeen().isEmpty(); },
            3000);
    }
    // Lets a write that should not happen have its chance.
    bool staysUnwritten() const {
        // The 300 ms are real time, as the request would travel over the network however the
        // manual clock stands.
        pump(300);
        return lastSeen().isEmpty();
    }
    // The member is present on `ch` (keyed by the member's id: the server sets the key of a
    // private channel).
    bool announced(RealtimeChannel *ch) const {
        // A user without an entry yields an empty list, so the loop is skipped and the answer is
        // false. An entry counts only if it carries a time in online_at.
        for (const QJsonObject &meta : ch->presenceState().value(tenant.member.id))
            if (meta.value("user_id").toString() == tenant.member.id)
                return !meta.value("online_at").toString().isEmpty();
        return false;
    }

    // First of the members, so it is installed before the client and the service are created and
    // removed after them.
    ScopedClock<platform::ManualClock> clock;
    TestTenant tenant;
    TestClient client;
    std::unique_ptr<PresenceService> presence;
};

TEST_F(ServicesPresence, HeartbeatWritesAndTheThrottleSkipsEarlyWrites) {
    // Started twice on purpose: the second call must not add another heartbeat.
    presence->startTracking(tenant.member.id);
    presence->startTracking(tenant.member.id);
    EXPECT_EQ(clock->pendingTimers(), 1) << "one heartbeat timer";
    ASSERT_TRUE(writesLastSeen());
    EXPECT_EQ(lastSeen(), clock->now().toString("yyyy-MM-dd HH:mm:ss"));

    forgetLastSeen();
    // At 30 s the direct call falls inside the 60 s throttle. The column was emptied just before,
    // so a write would be seen.
    clock->advance(30s);
    presence->_updateLastSeen(tenant.member.id);
    EXPECT_TRUE(staysUnwritten()) << "within 60 s of the last write";

    // 30 s and 60 s make the 90 s of the heartbeat. The last write is then also 90 s old, so the
    // throttle lets this one through.
    clock->advance(60s); // the 90 s heartbeat falls due
    ASSERT_TRUE(writesLastSeen());

    presence->stopTracking();
    EXPECT_FALSE(presence->isTracking());
    EXPECT_EQ(clock->pendingTimers(), 0);
    forgetLastSeen();
    // Only 5 s after the last write, well within the throttle. The restart has to write all the
    // same, so stopping and starting must not carry the old write time over.
    clock->advance(5s);
    presence->startTracking(tenant.member.id);
    EXPECT_TRUE(writesLastSeen()) << "a restart writes at once";
}

TEST_F(ServicesPresence, AnnouncesTheUserOnlyToItsOwnAssociation) {
    const QString name = PresenceService::channelName(tenant.associationId);
    TestClient watcher;
    signIn(watcher, tenant.admin);
    // The true asks for the private channel. The watcher belongs to the same association and may
    // join it.
    RealtimeChannel *seen = watcher->channel(name, RealtimeChannelOptions{true});
    seen->onPresenceSync([] {}).subscribe();
    // The watcher has joined before the member starts, so the arrival and the departure both
    // happen while it is listening.
    ASSERT_TRUE(waitUntil([&] { return seen->isSubscribed(); }, 5000));

    // Another association's administrator is refused the private channel, and the public
    // channel of the same name hears nothing of it.
    const TestTenant other = createTenant();
    TestClient outsider;
    signIn(outsider, other.admin);
    RealtimeChannel *refused = outsider->channel(name, RealtimeChannelOptions{true});
    refused->subscribe();
    EXPECT_TRUE(waitUntil(
        [&] { return refused->status() == RealtimeSubscribeStatus::ChannelError; }, 5000));
    TestClient stranger;
    // Joined without options and without signing in: the same name, but the public side of it.
    RealtimeChannel *publicSide = stranger->channel(name);
    publicSide->onPresenceSync([] {}).subscribe();
    ASSERT_TRUE(waitUntil([&] { return publicSide->isSubscribed(); }, 5000));

    presence->startTracking(tenant.member.id);
    EXPECT_TRUE(waitUntil([&] { return announced(seen); }, 5000));
    // Checked once the private side has seen the member.
    EXPECT_FALSE(announced(publicSide));

    presence->stopTracking();
    EXPECT_TRUE(waitUntil([&] { return !announced(seen); }, 5000)) << "leaving ends the presence";
    // The channels are removed while the clients that own them still exist.
    watcher->removeChannel(seen);
    outsider->removeChannel(refused);
    stranger->removeChannel(publicSide);
}

// Signing out leaves the presence channel while the session's token still holds: the key that
// replaces the token is never offered to the private channel, which would refuse it.
TEST_F(ServicesPresence, SignOutLeavesThePresenceChannelBeforeTheTokenGoes) {
    // Messages carry the channel's name with this prefix as their topic, so the filter below needs
    // the full form.
    const QString topic =
        QStringLiteral("realtime:") + PresenceService::channelName(tenant.associationId);
    TestClient watcher;
    signIn(watcher, tenant.admin);
    RealtimeChannel *seen = watcher->channel(PresenceService::channelName(tenant.associationId),
                                             RealtimeChannelOptions{true});
    seen->onPresenceSync([] {}).subscribe();
    ASSERT_TRUE(waitUntil([&] { return seen->isSubscribed(); }, 5000));
    presence->startTracking(tenant.member.id);
    ASSERT_TRUE(waitUntil([&] { return announced(seen); }, 5000));

    // Collecting starts once the member has been announced, so the answers to joining are not
    // among the frames. The list is declared before the listening object, which ends the
    // connection before the list goes.
    QList<RealtimeMessage> frames;
    QObject listening; // ends the connection with the test
    QObject::connect(&client->realtime(), &RealtimeClient::messageReceived, &listening,
                     [&](const RealtimeMessage &m) {
                         if (m.topic == topic)
                             frames << m;
                     });
    // The test does not stop the tracking itself: the service has to leave the channel in response
    // to the sign-out.
    await(client->auth().signOut());
    const auto closed = [&] {
        for (const RealtimeMessage &m : frames)
            if (m.event == QLatin1String("phx_close"))
                return true;
        return false;
    };
    // The server confirms the departure with phx_close. Only after it has arrived are the
    // collected frames examined, so a system message sent before it is caught.
    EXPECT_TRUE(waitUntil(closed, 5000)) << "the channel was left";
    for (const RealtimeMessage &m : frames)
        EXPECT_NE(m.event, "system") << QJsonDocument(m.payload).toJson().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !announced(seen); }, 5000)) << "the member went offline";
    // Stopping once the sign-out has already left the channel must work as well.
    presence->stopTracking();
    watcher->removeChannel(seen);
}

TEST(ServicesNotifications, NewNoticesReachOnlyTheirRecipientsChannel) {
    const TestTenant t = createTenant();
    TestClient member;
    signIn(member, t.member);
    QList<QJsonObject> received;
    bool subscribed = false;
    RealtimeChannel *channel = member->channel(QStringLiteral("notifications_changes"));
    channel
        ->onPostgresChanges(PostgresChangeEvent::Insert, "public", "notifications",
                            [&](const PostgresChangePayload &p) { received << p.newRecord; })
        .subscribe([&](RealtimeSubscribeStatus s, const QString &) {
            // Stays true once it has been set, so a later change of status does not undo it.
            subscribed = subscribed || s == RealtimeSubscribeStatus::Subscribed;
        });
    // An insert made before the subscription stands would not be delivered, so nothing is sent
    // until then.
    ASSERT_TRUE(waitUntil([&] { return subscribed; }));

    TestClient sender;
    signIn(sender, t.secretary);
    NotificationService service(sender.client.get());
    // The treasurer's notice goes first. By the time the member's own arrives, a wrongly delivered
    // one would normally have come too, and the short pump below allows for a late one.
    await(service.createNotification("meeting", t.associationId, std::nullopt, "For the treasurer",
                                     "Agenda", "meeting_update", t.treasurer.id));
    await(service.createNotification("meeting", t.associationId, std::nullopt, "For the member",
                                     "Agenda", "meeting_update", t.member.id));
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    pump(200);
    // One record, and the text shows that it is the member's. The secretary who sent both plays no
    // part in who receives them.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].value("message").toString(), "For the member");
    // The callbacks refer to locals of this test that are destroyed before the client, so the
    // channel has to go first.
    member->removeChannel(channel);
}
