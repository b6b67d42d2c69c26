// A deadline around an awaited task: `co_await withTimeout(task, 20s)` throws TimeoutException
// when the task has not finished in time. The task itself is not cancelled: it runs on to its
// end and its result is dropped, as the sign-in and the first-screen resolution require.
#pragma once

#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace kelmar::auth {

class TimeoutException : public std::exception {
public:
    explicit TimeoutException(std::chrono::milliseconds limit);
    const char *what() const noexcept override { return m_what.constData(); }
    QString text() const { return QString::fromUtf8(m_what); }

private:
    QByteArray m_what;
};

namespace detail {

struct Empty {};

template<typename T> struct DeadlineState {
    std::optional<std::conditional_t<std::is_void_v<T>, Empty, T>> value;
    std::exception_ptr error;
    bool finished = false;
    bool timedOut = false;
    std::coroutine_handle<> waiter;

    void wake() {
        if (auto h = std::exchange(waiter, nullptr))
            h.resume();
    }
};

template<typename T>
QCoro::Task<> runUntilDone(QCoro::Task<T> task, std::shared_ptr<DeadlineState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            state->value.emplace();
        } else {
            state->value.emplace(co_await task);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finished = true;
    if (!state->timedOut)
        state->wake();
}

template<typename T> struct DeadlineAwaiter {
    std::shared_ptr<DeadlineState<T>> state;
    bool await_ready() const noexcept { return state->finished || state->timedOut; }
    void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
    void await_resume() const noexcept {}
};

} // namespace detail

template<typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    auto state = std::make_shared<detail::DeadlineState<T>>();
    // The runner is dropped on purpose: a dropped task runs on to its end.
    detail::runUntilDone<T>(std::move(task), state);
    if (!state->finished) {
        QTimer::singleShot(limit, [state] {
            if (state->finished || state->timedOut)
                return;
            state->timedOut = true;
            state->wake();
        });
        // A named awaiter: g++ 12 mishandles temporaries inside co_await expressions.
        detail::DeadlineAwaiter<T> deadline{state};
        co_await deadline;
    }
    if (!state->finished)
        throw TimeoutException(limit);
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*state->value);
}

} // namespace kelmar::auth
