/*
 * Relays TCP connections to a backend on this machine and holds the bytes of each direction for a
 * fixed time, which imitates a distant server. A worker on its own thread listens on a local port
 * and makes one pipe per accepted client. The pipe reads from both sockets and puts the chunks in
 * two timed queues, one per direction; a closed connection travels through the same queues, behind
 * the data. On the way to the backend, the proxy's address is replaced by the backend's. The
 * constructor returns only after the listening attempt, and the destructor ends the thread before
 * the shared counter goes.
 */
#include "delay_proxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <deque>
#include <utility>

namespace kelmar::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The bytes one side sent, held until `due`; `close` carries that side's end of the stream.
struct Held {
    Clock::time_point due;
    QByteArray bytes;
    bool close = false;
};

// One direction of a connection: what `from` sent, written to `to` once its delay has passed.
class Direction {
public:
    Direction(QTcpSocket *to, int delayMs)
        : m_to(to)
        , m_delay(delayMs) {
        // One single-shot timer serves the whole queue: it waits for the front chunk, and flush
        // starts it again for the next. Precise, because Qt's default coarse timer may be off by
        // about 5 percent.
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { flush(); });
    }

    // The delay is the same for every chunk, so due times never decrease along the queue and the
    // front is always next. Chunks are delayed side by side: with 50 ms, chunks arriving at 0 and
    // 10 ms leave at 50 and 60 ms. A running timer already waits for an earlier chunk and is left
    // alone.
    void hold(QByteArray bytes, bool close = false) {
        m_queue.push_back(
            {Clock::now() + std::chrono::milliseconds(m_delay), std::move(bytes), close});
        if (!m_timer.isActive())
            arm();
    }
    // The newest chunk still held, for a rewrite that spans two chunks.
    QByteArray *lastHeld() { return m_queue.empty() ? nullptr : &m_queue.back().bytes; }

    void flush() {
        if (!m_to)
            return;
        if (m_to->state() != QAbstractSocket::ConnectedState) {
            // Not connected yet: the socket's `connected` calls flush again.
            return;
        }
        const auto now = Clock::now();
        while (!m_queue.empty() && m_queue.front().due <= now) {
            Held held = std::move(m_queue.front());
            m_queue.pop_front();
            // The end of the stream comes after all bytes queued before it, so none are cut off;
            // disconnectFromHost still sends what the socket has buffered.
            if (held.close) {
                m_to->disconnectFromHost();
                m_queue.clear();
                return;
            }
            m_to->write(held.bytes);
        }
        arm();
    }

private:
    void arm() {
        if (m_queue.empty())
            return;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            m_queue.front().due - Clock::now());
        // The cast drops fractions, so 0.7 ms left becomes 0 and the timer fires early. flush then
        // finds nothing due and arms again, so a chunk never leaves before its time. Overdue
        // chunks give a negative wait, raised to 0.
        m_timer.start(std::max<qint64>(0, wait.count()));
    }

    // The socket is not owned here; once it has been deleted, flush does nothing.
    QPointer<QTcpSocket> m_to;
    int m_delay;
    std::deque<Held> m_queue;
    QTimer m_timer;
};

// A client's connection and the proxy's own to the backend.
class Pipe : public QObject {
public:
    Pipe(QTcpSocket *client, quint16 backendPort, quint16 ownPort, int delayMs, QObject *parent)
        : QObject(parent)
        , m_client(client)
        , m_backend(new QTcpSocket(this))
        , m_up(m_backend, delayMs)
        , m_down(client, delayMs) {
        // Takes the client socket over from the server, so that it is deleted together with the
        // pipe.
        client->setParent(this);
        for (const char *host : {"127.0.0.1:", "localhost:"})
            m_rewrites.push_back({QByteArray(host) + QByteArray::number(ownPort),
                                  QByteArray(host) + QByteArray::number(backendPort)});
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Chunks may fall due while the backend connection is still being made. They stay queued,
        // and this flush sends them.
        QObject::connect(m_backend, &QTcpSocket::connected, this, [this] {
            m_backend->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_up.flush();
        });
        QObject::connect(client, &QTcpSocket::readyRead, this, [this] {
            QByteArray chunk = m_client->readAll();
            rewrite(chunk);
            m_up.hold(std::move(chunk));
        });
        QObject::connect(m_backend, &QTcpSocket::readyRead, this,
                         [this] { m_down.hold(m_backend->readAll()); });
        // Connected before closedOne on the same signal, and slots run in the order of connection:
        // the end is queued for the other side first, then counted.
        QObject::connect(client, &QTcpSocket::disconnected, this, [this] { m_up.hold({}, true); });
        QObject::connect(m_backend, &QTcpSocket::disconnected, this,
                         [this] { m_down.hold({}, true); });
        QObject::connect(client, &QTcpSocket::disconnected, this, [this] { closedOne(); });
        QObject::connect(m_backend, &QTcpSocket::disconnected, this, [this] { closedOne(); });
        // A connection attempt that fails emits no disconnected signal, so the client is closed
        // from here instead of waiting for an answer.
        QObject::connect(m_backend, &QTcpSocket::errorOccurred, this,
                         [this](QAbstractSocket::SocketError) {
                             if (m_backend->state() == QAbstractSocket::UnconnectedState)
                                 m_client->disconnectFromHost();
                         });
        m_backend->connectToHost(QHostAddress::LocalHost, backendPort);
    }

private:
    // Writes the backend's port over the proxy's own in a Host line (or anywhere else the
    // client names this address: the two are the same length, so nothing else changes).
    void rewrite(QByteArray &chunk) {
        QByteArray *last = m_up.lastHeld();
        qsizetype longest = 0;
        for (const auto &r : m_rewrites)
            longest = std::max(longest, r.first.size());
        const qsizetype keep = last ? std::min(last->size(), longest - 1) : 0;
        QByteArray joined = (last ? last->right(keep) : QByteArray()) + chunk;
        bool changed = false;
        for (const auto &[from, to] : m_rewrites) {
            for (qsizetype at = joined.indexOf(from); at >= 0; at = joined.indexOf(from, at)) {
                joined.replace(at, from.size(), to);
                at += to.size();
                changed = true;
            }
        }
        if (!changed)
            return;
        // Cutting again at keep is right only because both addresses have the same length;
        // otherwise bytes would move from one chunk to the other.
        if (keep > 0)
            last->replace(last->size() - keep, keep, joined.left(keep));
        chunk = joined.mid(keep);
    }

    void closedOne() {
        // The first close reaches the other socket through its queue and brings about the second.
        // deleteLater, because this runs inside a signal of a socket the pipe owns.
        if (++m_closed == 2)
            deleteLater();
    }

    QTcpSocket *m_client;
    QTcpSocket *m_backend;
    Direction m_up;
    Direction m_down;
    std::vector<std::pair<QByteArray, QByteArray>> m_rewrites;
    int m_closed = 0;
};

class Worker : public QObject {
public:
    Worker(quint16 backendPort, int delayMs, std::atomic<int> *connections)
        : m_backendPort(backendPort)
        , m_delay(delayMs)
        , m_connections(connections) {}

    quint16 listen() {
        m_server = new QTcpServer(this);
        // Same number of digits as the backend's port, so the rewrite keeps every length.
        const int digits = int(QByteArray::number(m_backendPort).size());
        // Gives the range of ports with that many digits: 10000 to 99999 for five, cut to 65535,
        // and 1000 to 9999 for four, raised to start at 1024.
        int low = 1, high = 9;
        for (int i = 1; i < digits; ++i) {
            low *= 10;
            high = high * 10 + 9;
        }
        low = std::max(low, 1024);
        high = std::min(high, 65535);
        for (int attempt = 0; attempt < 200; ++attempt) {
            // bounded() excludes its upper end, hence high + 1. A port already in use makes listen
            // fail, and another is drawn, up to 200 times.
            const auto port = quint16(QRandomGenerator::global()->bounded(low, high + 1));
            if (port != m_backendPort && m_server->listen(QHostAddress::LocalHost, port))
                break;
        }
        if (!m_server->isListening())
            return 0;
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so all of them are taken.
            while (QTcpSocket *client = m_server->nextPendingConnection()) {
                m_connections->fetch_add(1);
                new Pipe(client, m_backendPort, m_server->serverPort(), m_delay, this);
            }
        });
        return m_server->serverPort();
    }

private:
    quint16 m_backendPort;
    int m_delay;
    std::atomic<int> *m_connections;
    QTcpServer *m_server = nullptr;
};

} // namespace

DelayProxy::DelayProxy(quint16 backendPort, int oneWayMs) {
    auto *worker = new Worker(backendPort, oneWayMs, &m_connections);
    worker->moveToThread(&m_thread);
    // Deleted on its own thread, after its event loop has ended.
    QObject::connect(
        &m_thread, &QThread::finished, worker, [worker] { delete worker; }, Qt::DirectConnection);
    m_thread.start();
    m_worker = worker;
    // Runs listen on the worker's thread, where the server and its sockets must live, and blocks
    // until m_port is set. The port is 0 if no attempt succeeded.
    QMetaObject::invokeMethod(
        worker, [this, worker] { m_port = worker->listen(); }, Qt::BlockingQueuedConnection);
}

DelayProxy::~DelayProxy() {
    m_thread.quit();
    // Waiting here lets the worker, with its server and pipes, be deleted before m_connections,
    // which it points to.
    m_thread.wait();
}

} // namespace kelmar::bench
