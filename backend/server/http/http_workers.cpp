#include "http/http_workers.h"

#include "http/http_server.h"

#include <QCoreApplication>
#include <QThread>

#include <qcoro/qcorosignal.h>

namespace kelmar::backend {

namespace {

// On a worker thread: one request through that thread's handler, its answer posted back.
QCoro::Task<void> serve(HttpHandler handler, HttpRequest request, HttpAnswer *to) {
    HttpResponse response;
    try {
        auto task = handler(std::move(request));
        response = co_await task;
    } catch (const std::exception &e) {
        qWarning("kelmar-backend: a worker's handler failed: %s", e.what());
        response = restError(500, "XX000", QStringLiteral("Internal server error"));
    }
    QMetaObject::invokeMethod(
        to, [to, response] { Q_EMIT to->answered(response); }, Qt::QueuedConnection);
}

} // namespace

class HttpWorkers::Worker : public QThread {
public:
    explicit Worker(Factory make)
        : m_make(std::move(make)) {
        m_inbox.moveToThread(this);
    }
    ~Worker() override {
        quit();
        wait();
    }

    // Lives on the worker thread while it runs: requests are posted to it.
    QObject *inbox() { return &m_inbox; }
    // Set on the worker thread while its event loop runs; read only there.
    const HttpHandler *handler = nullptr;
    // Requests handed over and not yet answered (main thread only).
    int inHand = 0;

protected:
    void run() override {
        {
            const HttpHandler made = m_make();
            handler = &made;
            exec();
            handler = nullptr;
        }
        // Deleted by the main thread, which posts nothing more once it stops this thread.
        m_inbox.moveToThread(QCoreApplication::instance()->thread());
    }

private:
    Factory m_make;
    QObject m_inbox;
};

HttpWorkers::HttpWorkers(int threads, Factory make, QObject *parent)
    : QObject(parent) {
    for (int i = 0; i < threads; ++i) {
        m_workers.push_back(std::make_unique<Worker>(make));
        m_workers.back()->setObjectName(QStringLiteral("http-worker-%1").arg(i));
        m_workers.back()->start();
    }
}

HttpWorkers::~HttpWorkers() = default;

QCoro::Task<HttpResponse> HttpWorkers::handle(HttpRequest request) {
    Worker *worker = m_workers.front().get();
    for (const auto &w : m_workers) {
        if (w->inHand < worker->inHand)
            worker = w.get();
    }
    ++worker->inHand;
    const auto answer = std::make_unique<HttpAnswer>();
    HttpAnswer *to = answer.get();
    QMetaObject::invokeMethod(
        worker->inbox(),
        [worker, to, request = std::move(request)]() mutable {
            serve(*worker->handler, std::move(request), to);
        },
        Qt::QueuedConnection);
    auto signalTask = qCoro(to, &HttpAnswer::answered);
    HttpResponse response = co_await signalTask;
    --worker->inHand;
    co_return response;
}

} // namespace kelmar::backend
