// Worker threads for a route whose handler need not run on the main thread. The front's
// threading model, in full:
//  - the main thread accepts, reads and answers every connection, and runs the handler of every
//    route but those installed with HttpServer::routeOnThreads;
//  - such a route has threads of its own, each with its own event loop and its own handler,
//    which the route's factory made on that thread together with whatever it needs (database
//    connections, caches). What the factory's captures share between the threads must only be
//    read;
//  - the main thread hands each request, a copy of plain values, to the route's thread with
//    the fewest requests in hand, and writes the answer that the thread sends back.
// So a handler never touches a socket, and a connection never leaves the main thread.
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

private:
    class Worker;
    std::vector<std::unique_ptr<Worker>> m_workers;
};

} // namespace kelmar::backend
