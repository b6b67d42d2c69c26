// A provider of a value loaded asynchronously: its value is an AsyncValue<T> that starts
// loading and becomes data or error when the creation coroutine finishes. A rebuild (a watched
// provider changed, or an invalidation) loads again and keeps the last value meanwhile; the
// result of a superseded load is dropped.
//
//   const FutureProvider<Dashboard> dashboardProvider{
//       [](Ref ref) -> QCoro::Task<Dashboard> {
//           auto service = ref.watch(serviceProvider);
//           co_return co_await service->fetchDashboard();
//       }};
//   co_await dashboardProvider.future(ProviderScope::root());   // waits for the value
#pragma once

#include "core/providers/async_value.h"
#include "core/providers/created_provider.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace kelmar::core {

namespace detail {
// The user-facing text of a failure: the exception's what(), else a generic text.
QString describeException(std::exception_ptr error);

// The element of a provider whose value is an AsyncValue<T>.
template<class T, class CreateFn> class AsyncElement : public CreatedElement<CreateFn> {
public:
    using CreatedElement<CreateFn>::CreatedElement;
    const AsyncValue<T> &state() const { return m_state; }

protected:
    // A (re)build: loading, keeping the last value or error meanwhile.
    void startLoading() {
        m_state = (m_state.hasValue() || m_state.hasError()) ? m_state.reloading()
                                                             : AsyncValue<T>::loading();
    }
    // A new state, told to watchers and to whoever waits for the value.
    void settle(AsyncValue<T> next) {
        m_state = std::move(next);
        this->notifyChanged();
        this->notifySettled();
    }
    // The failure being handled, as a state.
    static AsyncValue<T> currentFailure() {
        auto error = std::current_exception();
        return AsyncValue<T>::error(describeException(error), error);
    }

    AsyncValue<T> m_state;
};
} // namespace detail

template<class T>
class FutureProvider
    : public CreatedProvider<FutureProvider<T>, std::function<QCoro::Task<T>(Ref)>> {
public:
    using Value = T;
    using Result = QCoro::Task<T>;
    using RefType = Ref;
    using Create = std::function<QCoro::Task<T>(Ref)>;

    explicit FutureProvider(Create create, ProviderOptions options = {})
        : CreatedProvider<FutureProvider<T>, Create>(std::move(create), std::move(options)) {}

    // Resolves at once with `value` (tests, start-up values).
    Override overrideWithValue(T value) const {
        return this->overrideWith(Create([value](Ref) { return immediate(value); }));
    }

    class Element : public detail::AsyncElement<T, Create> {
    public:
        using detail::AsyncElement<T, Create>::AsyncElement;

    protected:
        bool build(Ref ref) override {
            this->startLoading();
            drive(QPointer<Element>(this), this->generation(), this->m_create, std::move(ref));
            return true;
        }

    private:
        static QCoro::Task<> drive(QPointer<Element> self, quint64 generation, Create create,
                                   Ref ref) {
            AsyncValue<T> result;
            try {
                auto task = create(std::move(ref));
                result = AsyncValue<T>::data(co_await task);
            } catch (...) {
                result = Element::currentFailure();
            }
            if (!self || self->isDisposed() || self->generation() != generation)
                co_return;
            self->complete(std::move(result));
        }
        void complete(AsyncValue<T> result) {
            if (result.hasError())
                this->settle(this->m_state.withError(result.error(), result.exception()));
            else
                this->settle(std::move(result));
        }
    };

    static const AsyncValue<T> &readFrom(ProviderElement &element) {
        return static_cast<Element &>(element).state();
    }

    // The value once loaded (the current one when it is not loading); rethrows the load's
    // failure. Resumes at the earliest at the next event-loop turn after the load finishes. Holds
    // the value while waiting, so an auto-disposed one is not dropped meanwhile.
    QCoro::Task<T> future(ProviderScope &scope) const {
        return awaitValue(QPointer<ProviderScope>(&scope), this);
    }

private:
    static QCoro::Task<T> immediate(T value) { co_return value; }

    static QCoro::Task<T> awaitValue(QPointer<ProviderScope> scope, const FutureProvider *self) {
        Subscription hold = scope->watch(*self, [] {});
        for (;;) {
            ProviderElement *element = hold.element();
            if (!scope || !element)
                throw ProviderDisposedError();
            const AsyncValue<T> &state = readFrom(*element);
            if (!state.isLoading()) {
                if (state.hasError())
                    std::rethrow_exception(state.exception()
                                               ? state.exception()
                                               : std::make_exception_ptr(std::runtime_error(
                                                     state.error().toStdString())));
                co_return state.value();
            }
            co_await element->untilSettled();
        }
    }
};

} // namespace kelmar::core
