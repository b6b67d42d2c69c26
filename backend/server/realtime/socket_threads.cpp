#include "realtime/socket_threads.h"

#include "realtime/phoenix_message.h"

#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QSet>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>

#include <utility>

namespace kelmar::backend {

class SocketThreads::Thread {
public:
    using Item = SocketThreads::Item;
    using Kind = SocketThreads::Kind;

    Thread() {
        m_context.moveToThread(&m_thread);
        m_thread.setObjectName(QStringLiteral("realtime sockets"));
        m_thread.start();
    }

    ~Thread() {
        // What was queued goes out first; the sockets still open end on their own thread.
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                drain();
                const QSet<QWebSocket *> sockets = std::exchange(m_sockets, {});
                qDeleteAll(sockets);
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QThread *thread() { return &m_thread; }

    // Whether the thread must be woken for this item (it was idle).
    bool push(Item item) {
        QMutexLocker lock(&m_mutex);
        m_queue.push_back(std::move(item));
        return !std::exchange(m_scheduled, true);
    }

    void wake() {
        QMetaObject::invokeMethod(
            &m_context, [this] { drain(); }, Qt::QueuedConnection);
    }

private:
    void drain() {
        std::vector<Item> items;
        {
            QMutexLocker lock(&m_mutex);
            items.swap(m_queue);
            m_scheduled = false;
        }
        for (Item &item : items) {
            if (item.kind == Kind::Adopt) {
                m_sockets.insert(item.socket);
            } else if (!m_sockets.contains(item.socket)) {
                continue;
            } else if (item.kind == Kind::Destroy) {
                m_sockets.remove(item.socket);
                delete item.socket; // never inside one of its own signals: this is a posted call
            } else {
                apply(item);
            }
        }
    }

    QThread m_thread;
    QObject m_context; // lives in m_thread
    QMutex m_mutex;
    std::vector<Item> m_queue;    // under m_mutex
    bool m_scheduled = false;     // under m_mutex: a wake is on its way
    QSet<QWebSocket *> m_sockets; // touched in m_thread only
};

void SocketThreads::apply(Item &item) {
    QWebSocket *s = item.socket;
    switch (item.kind) {
    case Kind::Adopt:
    case Kind::Destroy:
        break;
    case Kind::TextAsV2:
        if (const auto m = PhoenixMessage::parse(item.frame, ProtocolVersion::V1))
            item.frame = m->encode(ProtocolVersion::V2);
        [[fallthrough]];
    case Kind::Text:
        if (s->state() == QAbstractSocket::ConnectedState) {
            s->sendTextMessage(QString::fromUtf8(item.frame));
            s->flush(); // out now, not on the next turn of the event loop
        }
        break;
    case Kind::Binary:
        if (s->state() == QAbstractSocket::ConnectedState) {
            s->sendBinaryMessage(item.frame);
            s->flush();
        }
        break;
    case Kind::Close:
        s->close(item.code, item.reason);
        break;
    }
}

SocketThreads::SocketThreads(int count) {
    for (int i = 0; i < std::max(1, count); ++i)
        m_threads.push_back(std::make_unique<Thread>());
}

SocketThreads::~SocketThreads() = default;

SocketThreads::Handle SocketThreads::adopt(Handle onMain, QTcpSocket *connection) {
    QWebSocket *s = onMain.socket;
    if (!s || onMain.thread || !connection || connection->parent() || s->parent())
        return onMain;
    Thread *t = m_threads[m_next++ % m_threads.size()].get();
    connection->moveToThread(t->thread());
    s->moveToThread(t->thread());
    send(t, {Kind::Adopt, s, {}, QWebSocketProtocol::CloseCodeNormal, {}});
    return Handle{t, s};
}

void SocketThreads::send(Thread *thread, Item item) {
    // A thread that is busy takes this item with the others it finds when it next looks: a
    // fan-out wakes each thread a few times, not once per frame.
    if (thread->push(std::move(item)))
        thread->wake();
}

void SocketThreads::ask(Handle h, Item item) {
    if (!h)
        return;
    if (h.thread) {
        send(h.thread, std::move(item));
    } else if (item.kind == Kind::Destroy) {
        h.socket->deleteLater(); // this may be one of its own signals
    } else {
        apply(item);
    }
}

void SocketThreads::sendText(Handle h, QByteArray frame, bool asV2) {
    ask(h, {asV2 ? Kind::TextAsV2 : Kind::Text,
            h.socket,
            std::move(frame),
            QWebSocketProtocol::CloseCodeNormal,
            {}});
}

void SocketThreads::sendBinary(Handle h, QByteArray frame) {
    ask(h, {Kind::Binary, h.socket, std::move(frame), QWebSocketProtocol::CloseCodeNormal, {}});
}

void SocketThreads::close(Handle h, QWebSocketProtocol::CloseCode code, QString reason) {
    ask(h, {Kind::Close, h.socket, {}, code, std::move(reason)});
}

void SocketThreads::destroy(Handle h) {
    ask(h, {Kind::Destroy, h.socket, {}, QWebSocketProtocol::CloseCodeNormal, {}});
}

} // namespace kelmar::backend
