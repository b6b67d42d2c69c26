/*
 * Gives tests their access to the running backend: HTTP through Qt's network manager, hand-written
 * bytes over a plain TCP socket, and realtime messages over a WebSocket. The addresses and keys
 * come from backend(), which reads backend.json once. api() and service() add their key headers
 * and go through http(). Waiting is done by running the Qt event loop, or by polling the socket in
 * the raw helpers, and has a time limit. TestSocket's handlers fill two inboxes while events run,
 * and its reading methods take messages from them.
 */
#include "test_backend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <gtest/gtest.h>

namespace kelmar::test {

const BackendInfo &backend() {
    // Initialised once per process. When the file cannot be read, the failure is recorded in the
    // test that asked first, and later callers get the same mostly empty info.
    static BackendInfo info = [] {
        BackendInfo b;
        b.dataDir = qEnvironmentVariable("KELMAR_TEST_BACKEND_DIR");
        QFile f(b.dataDir + "/backend.json");
        if (b.dataDir.isEmpty() || !f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no backend: KELMAR_TEST_BACKEND_DIR=" << b.dataDir.toStdString()
                          << " (run the tests through ctest)";
            return b;
        }
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        b.url = o.value("url").toString();
        b.anonKey = o.value("anon_key").toString().toUtf8();
        b.serviceKey = o.value("service_key").toString().toUtf8();
        b.siteUrl = o.value("site_url").toString();
        return b;
    }();
    return info;
}

static QNetworkAccessManager &manager() {
    // Owned by the application object, which must exist before the first request, and destroyed
    // with it rather than during static destruction.
    static QNetworkAccessManager *m = new QNetworkAccessManager(QCoreApplication::instance());
    return *m;
}

HttpResult http(const QByteArray &method, const QString &target, const QByteArray &body,
                const Headers &headers, int timeoutMs) {
    // StrictMode does not repair a malformed URL, so `target` has to arrive percent-encoded.
    QNetworkRequest req(QUrl(backend().url + target, QUrl::StrictMode));
    // A redirect comes back as the answer itself, with its own status and headers, instead of
    // being followed.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    for (const auto &h : headers)
        req.setRawHeader(h.first, h.second);
    if (!body.isEmpty() && !req.hasRawHeader("Content-Type"))
        req.setRawHeader("Content-Type", "application/json");
    // HEAD through its own call: a custom verb would wait for the body the length announces.
    QNetworkReply *reply =
        method == "HEAD" ? manager().head(req) : manager().sendCustomRequest(req, method, body);
    // Makes the asynchronous request blocking: the loop ends on the reply or on the timer,
    // whichever is first, and isFinished() then tells which. Other Qt events are still delivered
    // meanwhile.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
    HttpResult r;
    if (!reply->isFinished()) {
        reply->abort();
        r.error = QStringLiteral("timed out");
    }
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    // Names are stored in lower case, so look them up that way.
    for (const auto &h : reply->rawHeaderPairs())
        r.headers.insert(h.first.toLower(), h.second);
    // Qt reports a 404 as an error too, but here `error` means that no HTTP answer came. A 404
    // gives status 404 and an empty error; a refused connection gives status 0 and the error text.
    if (r.error.isEmpty() && reply->error() != QNetworkReply::NoError && r.status == 0)
        r.error = reply->errorString();
    reply->deleteLater();
    return r;
}

HttpResult api(const QByteArray &method, const QString &target, const QByteArray &body,
               const QByteArray &token, const Headers &extra) {
    Headers h{{"apikey", backend().anonKey}};
    if (!token.isEmpty())
        h.append({"Authorization", "Bearer " + token});
    // Appended last because http() sets headers in order and a repeated name replaces the earlier
    // value: an Authorization in `extra` wins over `token`.
    h.append(extra);
    return http(method, target, body, h);
}

HttpResult service(const QByteArray &method, const QString &target, const QByteArray &body,
                   const Headers &extra) {
    Headers h{{"apikey", backend().serviceKey},
              {"Authorization", "Bearer " + backend().serviceKey}};
    h.append(extra);
    return http(method, target, body, h);
}

QByteArray toJson(const QJsonObject &o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray toJson(const QJsonArray &a) {
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

QByteArray hostHeader() {
    const QUrl base(backend().url);
    // Has no line ending, so the caller adds it. The backend's URL must name its port, since
    // port() is -1 otherwise.
    return "Host: " + base.host().toLatin1() + ':' + QByteArray::number(base.port());
}

// Sends the request bytes exactly as given, malformed ones included. It reads until the announced
// body is complete, the connection closes or the time is up.
HttpResult rawHttp(const QByteArray &request, int timeoutMs) {
    const QUrl base(backend().url);
    QTcpSocket socket;
    socket.connectToHost(base.host(), quint16(base.port()));
    HttpResult r;
    if (!socket.waitForConnected(5000)) {
        r.error = socket.errorString();
        return r;
    }
    socket.write(request);
    QByteArray in;
    qsizetype end = -1;
    qint64 length = -1;
    QDeadlineTimer deadline(timeoutMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(50);
        in += socket.readAll();
        end = in.indexOf("\r\n\r\n");
        if (end >= 0 && length < 0) {
            const QByteArray head = in.left(end).toLower();
            // The searched text is 17 characters long, hence the 17 skipped below to reach the
            // value. An answer without this header counts as length 0, so the wait ends with its
            // head.
            const qsizetype at = head.indexOf("\r\ncontent-length:");
            length = at < 0 ? 0 : head.mid(at + 17).split('\r').value(0).trimmed().toLongLong();
        }
        // The 4 is the blank line's "\r\n\r\n". With the head ending at 120 and a length of 5, the
        // answer is complete at 129 bytes.
        if (end >= 0 && in.size() >= end + 4 + length)
            break;
    }
    in += socket.readAll();
    // Searched again because the last read may have brought the end of the head.
    end = in.indexOf("\r\n\r\n");
    if (end < 0) {
        r.error = QStringLiteral("no answer");
        return r;
    }
    const QList<QByteArray> lines = in.left(end).split('\n');
    // "HTTP/1.1 200 OK" gives 200. value() returns an empty default for a missing part, so a
    // garbled status line gives 0.
    r.status = lines.value(0).split(' ').value(1).toInt();
    for (int i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            r.headers.insert(lines[i].left(colon).trimmed().toLower(),
                             lines[i].mid(colon + 1).trimmed());
    }
    r.body = in.mid(end + 4);
    return r;
}

QString unique(const QString &prefix) {
    // 64 random bits in base 36 add at most 13 digits and lower-case letters.
    return prefix + QString::number(QRandomGenerator::global()->generate64(), 36);
}

QString uniqueEmail(const QString &prefix) {
    return unique(prefix) + QStringLiteral("@example.test");
}

// Announces a frame of `length` bytes and reports how the server closes. Returns -1 when the
// connection or the handshake answer fails to come, 0 when no close code arrives, and otherwise
// the code.
int closeCodeAfterFrameHead(const QByteArray &target, quint64 length) {
    const QUrl base(backend().url);
    QTcpSocket socket;
    socket.connectToHost(base.host(), quint16(base.port()));
    if (!socket.waitForConnected(5000))
        return -1;
    socket.write(
        "GET " + target + " HTTP/1.1\r\n" + hostHeader() +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    QByteArray in;
    QDeadlineTimer deadline(10000);
    auto readMore = [&] {
        socket.waitForReadyRead(50);
        in += socket.readAll();
        return !deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState;
    };
    while (!in.contains("\r\n\r\n"))
        if (!readMore())
            return -1;
    // Bytes after the head are kept, as they may already be the server's first frames.
    in.remove(0, in.indexOf("\r\n\r\n") + 4);
    QByteArray head("\x81\xff", 2); // a final text frame, masked, with a 64-bit length
    // Most significant byte first: 65536 is sent as 00 00 00 00 00 01 00 00.
    for (int shift = 56; shift >= 0; shift -= 8)
        head.append(char((length >> shift) & 0xff));
    head.append("\x01\x02\x03\x04", 4);
    // At most 1024 payload bytes follow, whatever was announced. For a longer `length` the server
    // has to react to the head alone, or the deadline passes.
    socket.write(head + QByteArray(1024, 'x'));
    // the server's frames are unmasked; the close frame's payload starts with its code
    while (true) {
        while (in.size() >= 2) {
            const int opcode = in[0] & 0x0f;
            qsizetype at = 2;
            // The low seven bits hold the size; 126 means that the next two bytes do. There 01 00
            // gives 256, with the payload starting at byte 4.
            quint64 size = quint8(in[1]) & 0x7f;
            if (size == 126) {
                if (in.size() < 4)
                    break;
                size = (quint8(in[2]) << 8) | quint8(in[3]);
                at = 4;
            }
            // An incomplete frame stays in the buffer until more bytes arrive.
            if (quint64(in.size()) < at + size)
                break;
            // The code is two bytes, high one first: 03 F1 gives 3 * 256 + 241 = 1009.
            if (opcode == 0x8)
                return size >= 2 ? (quint8(in[at]) << 8) | quint8(in[at + 1]) : 0;
            in.remove(0, at + qsizetype(size));
        }
        if (!readMore())
            return 0;
    }
}

void pump(int ms) {
    QDeadlineTimer deadline(ms);
    // processEvents() can return early once nothing is pending, so it is repeated until the time
    // is up.
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents,
                                        int(qMax<qint64>(1, deadline.remainingTime())));
}

TestSocket::TestSocket() = default;
TestSocket::~TestSocket() = default;

bool TestSocket::open(const QByteArray &apikey, int timeoutMs, const QString &vsn) {
    m_socket = std::make_unique<QWebSocket>();
    // Set before connecting, because the handler below and send() choose the wire format by it.
    m_arrays = vsn == QLatin1String("2.0.0");
    QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, [this](const QString &t) {
        const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8());
        if (!m_arrays) {
            m_inbox.append(doc.object());
        } else if (doc.isArray() && doc.array().size() == 5) {
            const QJsonArray a = doc.array();
            m_inbox.append(QJsonObject{{"join_ref", a[0]},
                                       {"ref", a[1]},
                                       {"topic", a[2]},
                                       {"event", a[3]},
                                       {"payload", a[4]}});
        } else {
            // Kept as a message of its own, so a malformed frame shows up in next() or waitFor()
            // and makes quiet() false.
            m_inbox.append(QJsonObject{{"event", "not_an_array"}, {"text", t}});
        }
    });
    QObject::connect(m_socket.get(), &QWebSocket::binaryMessageReceived,
                     [this](const QByteArray &b) { m_binaryInbox.append(b); });
    QString url = backend().url;
    url.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
    const QByteArray key = apikey.isEmpty() ? backend().anonKey : apikey;
    m_socket->open(
        QUrl(url + "/realtime/v1/websocket?vsn=" + vsn + "&apikey=" + QString::fromUtf8(key)));
    QDeadlineTimer deadline(timeoutMs);
    while (m_socket->state() != QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        // An unconnected socket counts as failed only after the first 200 ms. With timeoutMs =
        // 5000 the wait can end early once less than 4800 ms remain.
        if (m_socket->state() == QAbstractSocket::UnconnectedState &&
            deadline.remainingTime() < timeoutMs - 200)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void TestSocket::send(const QJsonObject &message) {
    if (m_arrays) {
        // The position carries the meaning here, so a member the message lacks still takes its
        // place, as null.
        const QJsonArray a{message.value("join_ref"), message.value("ref"), message.value("topic"),
                           message.value("event"), message.value("payload")};
        sendText(QJsonDocument(a).toJson(QJsonDocument::Compact));
        return;
    }
    sendText(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void TestSocket::sendText(const QByteArray &frame) {
    // Needs an earlier open(), which creates the socket.
    m_socket->sendTextMessage(QString::fromUtf8(frame));
}

void TestSocket::sendBinary(const QByteArray &frame) {
    m_socket->sendBinaryMessage(frame);
}

QByteArray TestSocket::nextBinary(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // A queued message is returned without waiting, oldest first. An empty result means that the
    // time ran out.
    while (m_binaryInbox.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return m_binaryInbox.isEmpty() ? QByteArray() : m_binaryInbox.takeFirst();
}

QJsonObject TestSocket::next(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (m_inbox.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return m_inbox.isEmpty() ? QJsonObject() : m_inbox.takeFirst();
}

// Takes the first match and leaves the others queued in order for later calls. An empty topic
// matches every topic. `timeoutMs` must be above zero, as an expired deadline skips even the
// queued messages.
QJsonObject TestSocket::waitFor(const QString &event, const QString &topic, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        for (int i = 0; i < m_inbox.size(); ++i) {
            const QJsonObject m = m_inbox[i];
            if (m.value("event").toString() == event &&
                (topic.isEmpty() || m.value("topic").toString() == topic)) {
                m_inbox.removeAt(i);
                return m;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return {};
}

// Messages queued before the call count too, so take the expected ones out first.
bool TestSocket::quiet(int ms) {
    pump(ms);
    return m_inbox.isEmpty() && m_binaryInbox.isEmpty();
}

bool TestSocket::isOpen() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void TestSocket::close() {
    if (m_socket)
        m_socket->close();
}

} // namespace kelmar::test
