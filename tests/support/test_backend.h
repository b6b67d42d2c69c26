// Test access to the shared kelmar-backend of the ctest run: its address and keys, blocking HTTP
// and WebSocket calls over the public protocol, and helpers that create isolated users.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class QWebSocket;

namespace kelmar::test {

struct BackendInfo {
    QString url;
    QByteArray anonKey;
    QByteArray serviceKey;
    QString siteUrl;
    QString dataDir;
};

// Read from $KELMAR_TEST_BACKEND_DIR/backend.json; fails the test when it is missing.
const BackendInfo &backend();

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct HttpResult {
    int status = 0; // 0: no answer (connection error or time-out)
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QString error;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    QJsonObject object() const { return json().object(); }
    QJsonArray array() const { return json().array(); }
};

// A raw request to the backend: `target` is a path with its query, e.g. "/rest/v1/users?x=1".
HttpResult http(const QByteArray &method, const QString &target, const QByteArray &body = {},
                const Headers &headers = {}, int timeoutMs = 15000);

// Writes `request` to a new connection exactly as given (no client tidies it first) and reads
// one answer until the server closes or its Content-Length has arrived.
HttpResult rawHttp(const QByteArray &request, int timeoutMs = 10000);
// "Host: 127.0.0.1:<port>" of the backend, the value every client sends.
QByteArray hostHeader();
// Opens a WebSocket at `target` (a path with its query) over a bare connection, sends only the
// head of a text frame announcing `length` bytes and a few of them, and answers the close code
// the server then sends (0 when none came within 10 s, -1 without a connection): a server that
// waited for the whole frame answers nothing.
int closeCodeAfterFrameHead(const QByteArray &target, quint64 length);

// A request with the publishable key, and the bearer token when given.
HttpResult api(const QByteArray &method, const QString &target, const QByteArray &body = {},
               const QByteArray &token = {}, const Headers &extra = {});
// The same with the service key as key and bearer (what functions do on the server).
HttpResult service(const QByteArray &method, const QString &target, const QByteArray &body = {},
                   const Headers &extra = {});

QByteArray toJson(const QJsonObject &o);
QByteArray toJson(const QJsonArray &a);

// A name no other test uses: prefix + random suffix.
QString unique(const QString &prefix);
QString uniqueEmail(const QString &prefix = QStringLiteral("user"));

// Blocking WebSocket client for the realtime server.
class TestSocket {
public:
    TestSocket();
    ~TestSocket();
    // Connects to /realtime/v1/websocket with the given key (default: publishable key) and
    // protocol version. Messages are sent and kept in the object form of 1.0.0 whatever the
    // version; a 2.0.0 text frame that is not an array arrives as event "not_an_array".
    bool open(const QByteArray &apikey = {}, int timeoutMs = 5000,
              const QString &vsn = QStringLiteral("1.0.0"));
    void send(const QJsonObject &message);
    void sendText(const QByteArray &frame);
    void sendBinary(const QByteArray &frame);
    // Next binary frame, or empty after the time-out. The time-outs are long: they only run out
    // when something is wrong, and the sanitizer run on a loaded machine can be slow.
    QByteArray nextBinary(int timeoutMs = 10000);
    // Next message (in arrival order), or an empty object after the time-out.
    QJsonObject next(int timeoutMs = 10000);
    // Next message matching `event` (and topic when given), skipping others.
    QJsonObject waitFor(const QString &event, const QString &topic = {}, int timeoutMs = 10000);
    // True when nothing arrives within `ms`.
    bool quiet(int ms = 500);
    bool isOpen() const;
    void close();

private:
    std::unique_ptr<QWebSocket> m_socket;
    bool m_arrays = false;
    QList<QJsonObject> m_inbox;
    QList<QByteArray> m_binaryInbox;
};

// Processes events for `ms` milliseconds without sleeping the event loop.
void pump(int ms);

} // namespace kelmar::test
