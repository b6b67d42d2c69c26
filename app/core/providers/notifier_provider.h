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

#include "core/providers/notifier.h"
#include "core/providers/provider_scope.h"

#include <exception>
#include <functional>
#include <memory>

namespace kelmar::core {

template<class N> class NotifierProvider : public ProviderBase {
public:
    using Value = N;
    using Result = std::unique_ptr<N>;
    using RefType = Ref;
    using Create = std::function<std::unique_ptr<N>(Ref)>;

    explicit NotifierProvider(Create create, ProviderOptions options = {})
        : ProviderBase(std::move(options))
        , m_create(std::move(create)) {}

    Override overrideWith(Create create) const { return {this, std::any(std::move(create))}; }

    class Element : public ProviderElement {
    public:
        Element(ProviderScope &scope, const ProviderBase &provider, Create create)
            : ProviderElement(scope, provider)
            , m_create(std::move(create)) {}
        N &notifier() const {
            if (m_error)
                std::rethrow_exception(m_error);
            return *m_notifier;
        }

    protected:
        bool build(Ref ref) override {
            release();
            try {
                m_notifier = m_create(ref);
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
        Create m_create;
        std::unique_ptr<N> m_notifier;
        std::exception_ptr m_error;
    };

    static N &readFrom(ProviderElement &element) {
        return static_cast<Element &>(element).notifier();
    }

protected:
    ProviderElement *createElement(ProviderScope &scope, const std::any *create) const override {
        return new Element(scope, *this,
                           create ? std::any_cast<const Create &>(*create) : m_create);
    }

private:
    Create m_create;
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
