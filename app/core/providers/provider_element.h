// The live value of one provider inside one scope, and `Ref`, the handle its creation function
// receives to read other providers, depend on them and register clean-up.
#pragma once

#include "core/providers/subscription.h"

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <functional>
#include <stdexcept>
#include <vector>

namespace kelmar::core {

class ProviderBase;
class ProviderElement;
class ProviderScope;

// Thrown by Ref when its value has been disposed or rebuilt since the Ref was handed out, e.g.
// when an asynchronous creation function goes on after an await.
class ProviderDisposedError : public std::runtime_error {
public:
    ProviderDisposedError()
        : std::runtime_error("provider value no longer mounted") {}
};

class Ref {
public:
    // The other provider's value; this value is rebuilt whenever that one changes.
    template<class P> decltype(auto) watch(const P &provider) const;
    // The other provider's value, without depending on it.
    template<class P> decltype(auto) read(const P &provider) const;
    void invalidate(const ProviderBase &provider) const;
    // Runs when the value is disposed or before it is rebuilt.
    void onDispose(std::function<void()> callback) const;
    // Rebuilds this value (e.g. a timer-driven refresh).
    void invalidateSelf() const;
    // False once the value this Ref was made for is gone or has been rebuilt.
    bool mounted() const;
    ProviderScope &scope() const;

private:
    friend class ProviderElement;
    Ref(ProviderElement *element, quint64 generation);
    ProviderElement &checked() const;

    QPointer<ProviderElement> m_element;
    quint64 m_generation = 0;
};

class ProviderElement : public QObject {
    Q_OBJECT
public:
    ~ProviderElement() override;

    const ProviderBase &provider() const { return m_provider; }
    ProviderScope &scope() const { return m_scope; }
    int watcherCount() const { return m_watchers; }
    bool isDisposed() const { return m_disposed; }
    quint64 generation() const { return m_generation; }

    // co_await element->untilSettled(): resumes (at the next event-loop turn) when an
    // asynchronous value leaves loading or the element goes away; at once if it is gone.
    class SettledAwaiter {
    public:
        explicit SettledAwaiter(ProviderElement *element)
            : m_element(element) {}
        bool await_ready() const noexcept { return !m_element || m_element->isDisposed(); }
        void await_suspend(std::coroutine_handle<> waiter) {
            m_element->m_settleWaiters.push_back(waiter);
        }
        void await_resume() const noexcept {}

    private:
        QPointer<ProviderElement> m_element;
    };
    SettledAwaiter untilSettled() { return SettledAwaiter(this); }

signals:
    // The value changed (or was rebuilt); watchers read it again.
    void changed();
    // An asynchronous value left loading, or the element went away.
    void settled();

protected:
    ProviderElement(ProviderScope &scope, const ProviderBase &provider);

    // Creates the value: on first read and on every rebuild. Returns false when a rebuild
    // produced a value equal to the previous one, so that watchers are not woken for nothing.
    // Must not throw: elements keep a creation failure and rethrow it on read.
    virtual bool build(Ref ref) = 0;
    // Drops the value, before disposal. Rebuilds replace the value in build().
    virtual void release() {}

    void notifyChanged() { emit changed(); }
    void notifySettled();

private:
    friend class ProviderScope;
    friend class Ref;
    friend class Subscription;

    void mount();
    void rebuild();
    void dispose();
    void runDisposeCallbacks();
    void addWatcher();
    void removeWatcher();

    ProviderScope &m_scope;
    const ProviderBase &m_provider;
    std::vector<std::function<void()>> m_onDispose;
    std::vector<Subscription> m_dependencies;
    std::vector<std::coroutine_handle<>> m_settleWaiters;
    int m_watchers = 0;
    quint64 m_generation = 0;
    bool m_building = false;
    bool m_disposed = false;
};

} // namespace kelmar::core
