// Set-up shared by the meetings tests: meetings, participants and attendance made as the
// superuser in a tenant of the test's own, a client signed in as one of its users, and a
// scripted backend for the failure roads.
#pragma once

#include "app/backend/client_fixture.h"
#include "app/backend/fault_http_server.h"
#include "support/test_meetings.h"
#include "support/test_tenants.h"

#include "core/services/activity_log_service.h"
#include "core/services/notification_service.h"
#include "features/meetings/services/meetings_service.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTest>

namespace kelmar::meetingstest {

using namespace kelmar::clienttest;

inline QByteArray u8(const QString &s) {
    return s.toUtf8();
}

// A meeting two hours long starting `starts` from now; an empty title is none.
inline QString makeMeeting(const QString &associationId,
                           const QString &status = QStringLiteral("upcoming"),
                           const QString &title = QStringLiteral("Committee meeting"),
                           const QString &starts = QStringLiteral("2 days"),
                           const QString &venue = {}) {
    return createMeeting(associationId, status, starts, QStringLiteral("2 hours"), title, venue);
}

inline QString invite(const QString &associationId, const QString &meetingId, const QString &userId,
                      const QString &rsvp = QStringLiteral("pending")) {
    return inviteToMeeting(associationId, meetingId, userId, rsvp);
}

inline void attend(const QString &associationId, const QString &meetingId,
                   const QString &participantId, const QString &status) {
    markAttendance(associationId, meetingId, participantId, status);
}

inline QString sql(const QByteArray &statement, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(statement, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

// Waits until the association's meetings have `count` participants in all (a publication's
// invitations written).
inline bool waitForParticipants(const QString &associationId, int count) {
    return QTest::qWaitFor(
        [&] {
            return sql("select count(*) from public.meeting_participants where "
                       "association_id = $1",
                       {u8(associationId)}) == QString::number(count);
        },
        10000);
}

// A client signed in as `who`, with the meetings service and its writers over it.
struct SignedIn {
    TestClient client;
    NotificationService notifications{client.client.get()};
    ActivityLogService activity{client.client.get()};
    meetings::MeetingsService service{client.client.get(), &notifications, &activity};

    explicit SignedIn(const TestMember &who) {
        await(client->auth().signInWithPassword(who.email, who.password));
    }
    SignedIn() = default; // no session
};

// A backend that answers the sign-in and then each request with the next scripted reply.
struct ScriptedBackend {
    FaultHttpServer server;
    core::RetryHttpClient http;
    std::unique_ptr<core::BackendClient> client;
    NotificationService notifications{nullptr};
    ActivityLogService activity{nullptr};
    std::unique_ptr<meetings::MeetingsService> service;

    explicit ScriptedBackend(QList<FaultHttpServer::Action> replies) {
        EXPECT_TRUE(server.listen());
        core::BackendConfig config = testConfig();
        config.url = server.url(QString());
        core::RetryPolicy once;
        once.maxRetries = 0;
        http.setPolicy(once);
        client = std::make_unique<core::BackendClient>(
            config, std::make_shared<core::MemorySecretStore>(), &http);
        const QJsonObject session{
            {"access_token", "access-token"},
            {"refresh_token", "refresh-token"},
            {"token_type", "bearer"},
            {"expires_in", 3600},
            {"expires_at", QDateTime::currentSecsSinceEpoch() + 3600},
            {"user", QJsonObject{{"id", "11111111-2222-3333-4444-555555555555"},
                                 {"email", "s@x.test"},
                                 {"aud", "authenticated"},
                                 {"role", "authenticated"}}}};
        replies.prepend(FaultHttpServer::Action::respond(
            200, QJsonDocument(session).toJson(QJsonDocument::Compact)));
        server.script(replies);
        await(client->auth().signInWithPassword("s@x.test", "pw"));
        notifications = NotificationService(client.get());
        activity = ActivityLogService(client.get());
        service =
            std::make_unique<meetings::MeetingsService>(client.get(), &notifications, &activity);
    }
    // The request targets after the sign-in.
    QStringList targets() const {
        QStringList list;
        for (const auto &r : server.received().mid(1))
            list << QString::fromUtf8(r.target);
        return list;
    }
};

inline const QByteArray kUserRow =
    R"([{"association_id":"a0000000-0000-4000-8000-000000000001","first_name":"Sam",)"
    R"("last_name":"Clerk"}])";

} // namespace kelmar::meetingstest
