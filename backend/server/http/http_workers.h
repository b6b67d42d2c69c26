// Worker threads for a route whose handler need not run on the main thread. The front's
// threading model, in full:
//  - the main thread accepts every connection and runs the handler of every route but those
//    installed with HttpServer::routeOnThreads;
//  - such a route has threads of its own, each with its own event loop and its own handler,
//    which the route's factory made on that thread together with whatever it needs (database
//    connections, caches). What the factory's captures share between the threads must only be
//    read;
//  - the threads of the first such route also read and answer the connections: the main thread
//    hands each one it accepts to the next of them, which keeps it to its end. Its requests to
//    the route are answered by that thread's own handler; a request to another route is handed,
//    a copy of plain values, to the main thread, whose answer comes back the same way. A
//    WebSocket upgrade goes back to the main thread with its socket.
// With no route on threads, the main thread reads and answers every connection itself.
#pragma once

#include "http/http_types.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace kelmar::backend {

using HttpHandler = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;

// Carries one answer from a worker thread back to the main thread's waiting request.
class HttpAnswer : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void answered(kelmar::backend::HttpResponse response);
};

// From any thread: the answer of `handler`, run on the thread of `home` (an object that lives
// there for as long as requests are handed to it).
QCoro::Task<HttpResponse> handOver(QObject *home, HttpHandler handler, HttpRequest request);

class HttpWorkers : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<HttpHandler()>;
    // Starts `threads` threads; `make` runs once on each of them.
    HttpWorkers(int threads, Factory make, QObject *parent = nullptr);
    // Stops every thread, whose handler and what it made go with it on that thread. Requests
    // still in hand are not answered.
    ~HttpWorkers() override;

    // On the main thread: the answer of the least busy thread's handler.
    QCoro::Task<HttpResponse> handle(HttpRequest request);
    // On the main thread: the object, on the next thread in turn, that a new connection is made
    // on and a child of. The connections still open when a thread stops go with it, on it.
    QObject *nextHome();
    // On one of these threads, its own handler; elsewhere null.
    const HttpHandler *handlerHere() const;

private:
    class Worker;
    std::vector<std::unique_ptr<Worker>> m_workers;
    size_t m_nextHome = 0;
};

} // namespace kelmar::backend
