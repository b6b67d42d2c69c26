// The state of a value that arrives asynchronously: loading, data or error. A reload keeps the
// last value (and last error) so that a screen can go on showing it while new data loads.
#pragma once

#include <QString>

#include <concepts>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kelmar::core {

template<class T> class AsyncValue {
public:
    enum class Status { Loading, Data, Error };

    AsyncValue() = default; // loading, nothing yet

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value) {
        AsyncValue v;
        v.m_status = Status::Data;
        v.m_value = std::move(value);
        return v;
    }
    static AsyncValue error(QString message, std::exception_ptr exception = {}) {
        AsyncValue v;
        v.m_status = Status::Error;
        v.m_error = std::move(message);
        v.m_exception = std::move(exception);
        return v;
    }

    // Loading again, keeping what was known (the previous value or error).
    AsyncValue reloading() const {
        AsyncValue v = *this;
        v.m_status = Status::Loading;
        return v;
    }
    // An error that keeps the previous value, for screens that show stale data with a message.
    AsyncValue withError(QString message, std::exception_ptr exception = {}) const {
        AsyncValue v = *this;
        v.m_status = Status::Error;
        v.m_error = std::move(message);
        v.m_exception = std::move(exception);
        return v;
    }

    Status status() const { return m_status; }
    bool isLoading() const { return m_status == Status::Loading; }
    bool hasError() const { return m_status == Status::Error; }
    bool isData() const { return m_status == Status::Data; }
    // True when a value is known, also while reloading or after a failed reload.
    bool hasValue() const { return m_value.has_value(); }
    // Loading with a previous value on screen.
    bool isRefreshing() const { return isLoading() && hasValue(); }

    const T *valueOrNull() const { return m_value ? &*m_value : nullptr; }
    const T &value() const {
        if (!m_value)
            throw std::logic_error("AsyncValue has no value");
        return *m_value;
    }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }

    const QString &error() const { return m_error; }
    std::exception_ptr exception() const { return m_exception; }

    // One of three callbacks by status; `data` receives the value.
    template<class D, class L, class E> auto when(D &&data, L &&loading, E &&error) const {
        switch (m_status) {
        case Status::Data:
            return data(*m_value);
        case Status::Error:
            return error(m_error);
        case Status::Loading:
            break;
        }
        return loading();
    }

    bool operator==(const AsyncValue &other) const requires std::equality_comparable<T> {
        return m_status == other.m_status && m_value == other.m_value && m_error == other.m_error;
    }

private:
    Status m_status = Status::Loading;
    std::optional<T> m_value;
    QString m_error;
    std::exception_ptr m_exception;
};

} // namespace kelmar::core
