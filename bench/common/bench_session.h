// What the benchmarks on a demo backend share: the command line's run count, a signed-in client
// of the backend installed as the app's, the process's peak memory and waiting on the event loop.
#pragma once

#include "core/backend/backend_client.h"
#include "core/backend/retry_http_client.h"
#include "support/demo/demo_backend.h"

#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRect>
#include <QSize>

#include <vector>

namespace kelmar::bench {

// `--runs N` of the command line (at least 1), or `fallback` without it.
int runsArgument(int argc, char **argv, int fallback);

// The project configuration of a started demo backend.
core::BackendConfig demoConfig(const support::DemoBackend &backend);

// A client of the demo backend, the app's instance while it lives.
class DemoClient {
public:
    explicit DemoClient(const support::DemoBackend &backend);
    ~DemoClient();
    DemoClient(const DemoClient &) = delete;
    DemoClient &operator=(const DemoClient &) = delete;

    core::BackendClient &client() { return m_client; }
    core::RetryHttpClient &http() { return m_http; }
    // Signs the demo account `email` in with the demo password, waiting for the answer.
    void signIn(const QString &email);

private:
    core::RetryHttpClient m_http;
    core::BackendClient m_client;
    QString m_password;
};

// The process's peak resident memory so far, in megabytes.
double peakMegabytes();

// Runs the event loop until `done` answers true or `timeoutMs` pass; answers `done()`.
template<typename F> bool spinUntil(F done, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Like spinUntil, answering how long it ran, in milliseconds.
template<typename F> double waitMs(F done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(t.nsecsElapsed()) / 1e6;
}

// The median over `runs` (after one warm-up) of a page made by `make`, pushed on `navigator`
// until `drawn` answers true and painted; `forget` runs before each, so that each run loads
// afresh.
template<typename Navigator, typename Make, typename Drawn, typename Forget>
double medianOpen(Navigator &navigator, int runs, Make make, Drawn drawn, Forget forget) {
    std::vector<double> times;
    for (int run = 0; run <= runs; ++run) {
        forget();
        QElapsedTimer timer;
        timer.start();
        auto *page = make();
        navigator.push(page);
        spinUntil([&] { return drawn(page); });
        page->repaint();
        const double open = double(timer.nsecsElapsed()) / 1e6;
        navigator.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (run > 0)
            times.push_back(open);
    }
    return support::median(times);
}

// A JPEG of `size` filled with `fill` and a white ellipse in `ellipse`: a picture that decodes
// like a photo of that size.
QByteArray jpegPicture(QSize size, const QColor &fill, const QRect &ellipse);

} // namespace kelmar::bench
