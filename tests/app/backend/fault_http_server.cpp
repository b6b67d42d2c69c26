/*
 * Accepts local connections, gathers each socket's bytes in m_buffers until a whole request has
 * arrived, records it in m_received, then carries out one action for it. Actions come from the
 * script first, then the responder, then a plain 200. The connect mode is read when a connection
 * is accepted and, outside Http, keeps the request parser out altogether. Sockets held by a hang
 * action wait in m_hanging for abortHanging().
 */
#include "fault_http_server.h"

#include <QTimer>

#include <utility>

namespace kelmar::test {

FaultHttpServer::FaultHttpServer(QObject *parent)
    : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &FaultHttpServer::onConnection);
    // Received::atMs counts from construction, not from listen().
    m_clock.start();
}

bool FaultHttpServer::listen() {
    // Port 0 lets the system pick a free port, so port() and url() are meaningful only after this
    // succeeds.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl FaultHttpServer::url(const QString &path, const QString &scheme) const {
    QUrl u;
    u.setScheme(scheme);
    u.setHost(QStringLiteral("127.0.0.1"));
    u.setPort(port());
    u.setPath(path);
    return u;
}

void FaultHttpServer::onConnection() {
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_connections;
        // Owned by this object rather than m_server: children go in the QObject base destructor,
        // after connections to this are dropped, so the cleanup below does not touch an already
        // destroyed m_buffers.
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Buffers are keyed by address; a later socket at a reused address must not inherit old
        // bytes.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
        if (m_mode == ConnectMode::Silent) {
            connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
            continue;
        }
        if (m_mode == ConnectMode::Garbage) {
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write(QByteArray(64, 'x') + "\r\n\r\n");
                socket->flush();
                socket->disconnectFromHost();
            });
            continue;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    }
}

void FaultHttpServer::onReadable(QTcpSocket *socket) {
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Received r;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        r.method = requestLine.value(0);
        r.target = requestLine.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                 lines[i].mid(colon + 1).trimmed());
        }
        const int length = r.headers.value("content-length", "0").toInt();
        // Waits for the next readyRead until head, 4-byte separator and body are all here: a
        // 60-byte head with a content-length of 10 needs 74 bytes.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        r.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        r.atMs = m_clock.elapsed();
        // Recorded before the action is chosen, so requests that are then cut off or left hanging
        // count too.
        m_received.append(r);

        const Action action = !m_script.isEmpty() ? m_script.takeFirst()
                              : m_responder       ? m_responder(r)
                                                  : Action::respond(200);
        switch (action.kind) {
        case Action::Kind::Respond: {
            static const QHash<int, QByteArray> phrases = {{200, "OK"},
                                                           {201, "Created"},
                                                           {400, "Bad Request"},
                                                           {401, "Unauthorized"},
                                                           {404, "Not Found"},
                                                           {409, "Conflict"},
                                                           {500, "Internal Server Error"},
                                                           {503, "Service Unavailable"}};
            QByteArray out = "HTTP/1.1 " + QByteArray::number(action.status) + ' ' +
                             phrases.value(action.status, "Status") + "\r\n";
            out += "Content-Type: " + action.contentType + "\r\n";
            out += "Content-Length: " + QByteArray::number(action.body.size()) + "\r\n";
            out += "Connection: close\r\n\r\n";
            // The length above is that of the whole body: cut() with 100 bytes and sent = 10
            // announces 100 and writes 10.
            out += action.bodyBytesSent < 0 ? action.body : action.body.left(action.bodyBytesSent);
            // The socket may be deleted during the delay; the guarded pointer then reads null and
            // nothing is written.
            const QPointer<QTcpSocket> target(socket);
            auto write = [target, out] {
                if (!target)
                    return;
                target->write(out);
                target->flush();
                target->disconnectFromHost();
            };
            if (action.delay.count() > 0)
                QTimer::singleShot(action.delay, this, write);
            else
                write();
            return;
        }
        case Action::Kind::Close:
            socket->abort();
            return;
        case Action::Kind::Hang:
            m_hanging.append(socket);
            return;
        }
    }
}

void FaultHttpServer::abortHanging() {
    // The list is emptied before the sockets are aborted, so a second call finds nothing left to
    // drop.
    const QList<QPointer<QTcpSocket>> hanging = std::exchange(m_hanging, {});
    for (const QPointer<QTcpSocket> &socket : hanging)
        if (socket)
            socket->abort();
}

} // namespace kelmar::test
