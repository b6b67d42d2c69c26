// Threads that own the realtime WebSockets. Each socket is read and written on one of a few
// threads, so that a change going out to a thousand sockets is written on all of them at once
// while the main thread only queues the frames. Everything else (messages, channels, the
// database) stays on the main thread: the socket's signals reach it queued, in order.
//
// What the main thread asks of a socket (text and binary frames, a close, its end) is queued on
// the socket's thread in the order asked, so one socket's frames go out in the order they were
// sent. A socket that has gone is skipped.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWebSocketProtocol>

#include <memory>
#include <vector>

class QTcpSocket;
class QWebSocket;

namespace kelmar::backend {

class SocketThreads {
public:
    class Thread;

    // A socket handed to a thread; only its thread touches the object. Without a thread the
    // socket stayed on the main thread and is written there.
    struct Handle {
        Thread *thread = nullptr;
        QWebSocket *socket = nullptr;
        explicit operator bool() const { return socket != nullptr; }
    };

    explicit SocketThreads(int count);
    // Ends the sockets still open and stops the threads.
    ~SocketThreads();

    // Moves a socket of the main thread and `connection`, the TCP socket under it (neither with
    // a parent), to the next thread in turn; the socket's handle from now on. Without the
    // connection the socket stays where it is. Not from inside one of the socket's signals: the
    // code that emitted it would go on with the socket on the main thread.
    Handle adopt(Handle onMain, QTcpSocket *connection);

    // A text frame; `asV2` turns a frame in the 1.0.0 object form into the 2.0.0 array form.
    void sendText(Handle h, QByteArray frame, bool asV2 = false);
    void sendBinary(Handle h, QByteArray frame);
    void close(Handle h, QWebSocketProtocol::CloseCode code, QString reason);
    // Deletes the socket on its thread after what was queued for it.
    void destroy(Handle h);

private:
    enum class Kind { Adopt, Text, TextAsV2, Binary, Close, Destroy };
    struct Item {
        Kind kind;
        QWebSocket *socket;
        QByteArray frame;
        QWebSocketProtocol::CloseCode code;
        QString reason;
    };
    // Does what `item` asks of its socket, on the socket's own thread; Destroy is the caller's.
    static void apply(Item &item);
    void send(Thread *thread, Item item);
    void ask(Handle h, Item item);

    std::vector<std::unique_ptr<Thread>> m_threads;
    std::size_t m_next = 0;
};

} // namespace kelmar::backend
