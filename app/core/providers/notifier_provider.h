// A provider of a notifier: the value is the notifier object itself, and every change it
// signals wakes the provider's watchers. `StateProvider<T>` is the common case of a notifier
// holding one settable value (e.g. a search text).
//
//   const NotifierProvider<ThemeNotifier> themeModeProvider{
//       [](Ref) { return std::make_unique<ThemeNotifier>(ThemeMode::Light); }};
//   scope.read(themeModeProvider).toggleTheme();
//
// A rebuild (a watched provider changed, or an invalidation) replaces the notifier: do not keep
// the reference across changes, read it again.
#pragma once

#include "core/providers/created_provider.h"
#include "core/providers/notifier.h"

#include <exception>
#include <functional>
#include <memory>

namespace kelmar::core {

template<class N>
class NotifierProvider
    : public CreatedProvider<NotifierProvider<N>, std::function<std::unique_ptr<N>(Ref)>> {
public:
    using Value = N;
    using Result = std::unique_ptr<N>;
    using RefType = Ref;
    using Create = std::function<std::unique_ptr<N>(Ref)>;

    explicit NotifierProvider(Create create, ProviderOptions options = {})
        : CreatedProvider<NotifierProvider<N>, Create>(std::move(create), std::move(options)) {}

    class Element : public CreatedElement<Create> {
    public:
        using CreatedElement<Create>::CreatedElement;
        N &notifier() const {
            if (m_error)
                std::rethrow_exception(m_error);
            return *m_notifier;
        }

    protected:
        bool build(Ref ref) override {
            release();
            try {
                m_notifier = this->m_create(ref);
                QObject::connect(m_notifier.get(), &Notifier::changed, this,
                                 &Element::notifyChanged);
            } catch (...) {
                m_error = std::current_exception();
            }
            return true;
        }
        void release() override {
            m_notifier.reset();
            m_error = nullptr;
        }

    private:
        std::unique_ptr<N> m_notifier;
        std::exception_ptr m_error;
    };

    static N &readFrom(ProviderElement &element) {
        return static_cast<Element &>(element).notifier();
    }
};

template<class T> class StateProvider : public NotifierProvider<StateNotifier<T>> {
public:
    using NotifierProvider<StateNotifier<T>>::NotifierProvider;

    explicit StateProvider(T initial, ProviderOptions options = {})
        : NotifierProvider<StateNotifier<T>>(
              [initial](Ref) { return std::make_unique<StateNotifier<T>>(initial); },
              std::move(options)) {}
};

} // namespace kelmar::core
