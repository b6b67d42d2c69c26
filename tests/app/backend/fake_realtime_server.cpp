/*
 * Plays the service's side of the realtime WebSocket on a local port, recording each text frame a
 * client sends. Frames go into one list across all connections, with a parallel list marking those
 * already dealt with, which `take` and `none` search by event name. Everything runs on the test's
 * event loop, so frames arrive only while the test is waiting in it. `listen` has to come before
 * `baseUrl`, which needs the port.
 */
#include "fake_realtime_server.h"

#include "coro_test_util.h"
#include "golden_frames.h"

#include <QJsonDocument>

namespace kelmar::clienttest {

FakeRealtimeServer::FakeRealtimeServer(QObject *parent)
    : QObject(parent)
    , m_server(QStringLiteral("fake-realtime"), QWebSocketServer::NonSecureMode) {
    connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QWebSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            // The question mark is added even without a query: "/socket" is kept as "/socket?".
            m_lastPath =
                socket->requestUrl().path() + QLatin1Char('?') + socket->requestUrl().query();
            socket->setParent(this);
            m_sockets.append(socket);
            connect(socket, &QWebSocket::textMessageReceived, this,
                    [this, socket](const QString &text) {
                        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                        m_frames.append(frame);
                        // Appended together with the frame, so that index i means the same frame
                        // in both lists.
                        m_taken.append(false);
                        if (answerHeartbeats &&
                            frame.value("event").toString() == QLatin1String("heartbeat")) {
                            // An answered heartbeat counts as dealt with, so `take` does not find
                            // it; with `answerHeartbeats` off it stays available to the test.
                            m_taken.last() = true;
                            const QJsonObject reply =
                                fillGolden("ok_reply", {{"topic", QJsonValue("phoenix")},
                                                        {"ref", frame.value("ref")},
                                                        {"join_ref", QJsonValue()}});
                            socket->sendTextMessage(QString::fromUtf8(
                                QJsonDocument(reply).toJson(QJsonDocument::Compact)));
                        }
                    });
        }
    });
}

bool FakeRealtimeServer::listen() {
    // Port 0 lets the system pick a free port, so test processes can run side by side.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl FakeRealtimeServer::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void FakeRealtimeServer::send(const QJsonObject &frame) {
    // Closed sockets stay in the list after a reconnect, so the search runs from the newest and
    // skips those no longer connected.
    for (auto it = m_sockets.rbegin(); it != m_sockets.rend(); ++it) {
        if (*it && (*it)->state() == QAbstractSocket::ConnectedState) {
            (*it)->sendTextMessage(
                QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
            return;
        }
    }
    ADD_FAILURE() << "no open connection to send to";
}

void FakeRealtimeServer::dropConnections() {
    for (const auto &s : m_sockets) {
        // `abort` closes at once without a closing handshake, as a lost connection would.
        if (s)
            s->abort();
    }
}

std::optional<QJsonObject> FakeRealtimeServer::take(const QString &event, int timeoutMs) {
    std::optional<QJsonObject> found;
    kelmar::test::waitUntil(
        [&] {
            for (int i = 0; i < m_frames.size(); ++i) {
                if (!m_taken[i] && m_frames[i].value("event").toString() == event) {
                    m_taken[i] = true;
                    found = m_frames[i];
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// Passing takes the full `ms`, while a matching frame that is already recorded and not yet taken
// fails it at once.
bool FakeRealtimeServer::none(const QString &event, int ms) {
    return !take(event, ms).has_value();
}

} // namespace kelmar::clienttest
