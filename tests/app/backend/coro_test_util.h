// Runs a coroutine to its end inside a test: a nested event loop with a time-out, and the
// coroutine's exception rethrown to the test (QCoro::waitFor would hang on one).
#pragma once

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kelmar::test {

namespace detail {

template<typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;
    QPointer<QEventLoop> loop;
};

template<typename T> QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            out->value.emplace(co_await task);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->finished = true;
    if (out->loop)
        out->loop->quit();
}

struct Void {};

} // namespace detail

// Returns the task's result or rethrows its exception; throws std::runtime_error on time-out.
template<typename T> T await(QCoro::Task<T> task, int timeoutMs = 15000) {
    using Stored = std::conditional_t<std::is_void_v<T>, detail::Void, T>;
    auto out = std::make_shared<detail::Outcome<Stored>>();
    QEventLoop loop;
    out->loop = &loop;
    if constexpr (std::is_void_v<T>) {
        auto wrap = [](QCoro::Task<> t) -> QCoro::Task<detail::Void> {
            co_await t;
            co_return detail::Void{};
        };
        detail::capture<Stored>(wrap(std::move(task)), out);
    } else {
        detail::capture<T>(std::move(task), out);
    }
    if (!out->finished) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!out->finished)
        throw std::runtime_error("coroutine did not finish in time");
    if (out->error)
        std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out->value);
}

// Processes events until `condition` holds or `timeoutMs` passes; returns the condition.
template<typename F> bool waitUntil(F condition, int timeoutMs = 10000) {
    QEventLoop loop;
    QTimer poll;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    poll.start(5);
    if (condition())
        return true;
    loop.exec();
    return condition();
}

// Changes committed before a channel joined can still arrive after it, in commit order. Calls
// `touch` (a write its listener hears) until `heard()` (a count of what the listener did) has
// grown, then waits until it stays still for `quietMs` (longer than the listener takes to act
// on a change): after that none of the earlier changes is left. False when nothing was heard.
template<typename Touch, typename Count>
bool settleChanges(Touch touch, Count heard, int quietMs = 1000) {
    const int before = heard();
    for (int i = 0; i < 10 && heard() == before; ++i) {
        touch();
        waitUntil([&] { return heard() != before; }, quietMs);
    }
    for (int seen = -1; seen != heard();) {
        seen = heard();
        waitUntil([] { return false; }, quietMs);
    }
    return heard() != before;
}

} // namespace kelmar::test
