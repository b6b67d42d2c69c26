// A provider of a value that changes over time on its own (a periodic tick, a realtime count):
// the creation function receives a StreamRef through which it emits values or errors, and
// registers with `onDispose` what stops the source. The value is an AsyncValue<T> that starts
// loading and holds the latest emission.
//
//   const StreamProvider<int> tickProvider{[](StreamRef<int> ref) {
//       auto *timer = new QTimer;
//       ref.onDispose([timer] { delete timer; });
//       ...
//   }, ProviderOptions::autoDisposed()};
#pragma once

#include "core/providers/async_value.h"
#include "core/providers/future_provider.h"
#include "core/providers/provider_scope.h"

#include <QPointer>

#include <exception>
#include <functional>

namespace kelmar::core {

template<class T> class StreamProvider;

// Ref plus the emitting side of the stream; emissions after disposal or a rebuild are dropped.
template<class T> class StreamRef : public Ref {
public:
    void add(T value) const {
        if (mounted() && m_element)
            m_element->emitState(AsyncValue<T>::data(std::move(value)));
    }
    void addError(QString message) const {
        if (mounted() && m_element)
            m_element->emitState(m_element->state().withError(std::move(message)));
    }

private:
    friend class StreamProvider<T>;
    using Element = typename StreamProvider<T>::Element;
    StreamRef(Ref ref, Element *element)
        : Ref(std::move(ref))
        , m_element(element) {}
    QPointer<Element> m_element;
};

template<class T>
class StreamProvider
    : public CreatedProvider<StreamProvider<T>, std::function<void(StreamRef<T>)>> {
public:
    using Value = T;
    using Result = void;
    using RefType = StreamRef<T>;
    using Create = std::function<void(StreamRef<T>)>;

    explicit StreamProvider(Create create, ProviderOptions options = {})
        : CreatedProvider<StreamProvider<T>, Create>(std::move(create), std::move(options)) {}

    class Element : public detail::AsyncElement<T, Create> {
    public:
        using detail::AsyncElement<T, Create>::AsyncElement;

    protected:
        bool build(Ref ref) override {
            this->startLoading();
            try {
                this->m_create(StreamRef<T>(std::move(ref), this));
            } catch (...) {
                this->m_state = this->currentFailure();
            }
            return true;
        }

    private:
        friend class StreamRef<T>;
        void emitState(AsyncValue<T> next) { this->settle(std::move(next)); }
    };

    static const AsyncValue<T> &readFrom(ProviderElement &element) {
        return static_cast<Element &>(element).state();
    }
};

} // namespace kelmar::core
