// A provider of a plain value computed by a function, e.g. a service object or a value derived
// from other providers (through `ref.watch`, which recomputes it when they change). Watchers
// are told of a recomputation only when the new value differs from the old one (for types
// with ==).
//
//   extern const Provider<std::shared_ptr<JoinService>> joinServiceProvider;
//   const Provider<std::shared_ptr<JoinService>> joinServiceProvider{
//       [](Ref) { return std::make_shared<JoinService>(); }};
#pragma once

#include "core/providers/created_provider.h"

#include <concepts>
#include <exception>
#include <functional>
#include <optional>

namespace kelmar::core {

template<class T> class Provider : public CreatedProvider<Provider<T>, std::function<T(Ref)>> {
public:
    using Value = T;
    using Result = T;
    using RefType = Ref;
    using Create = std::function<T(Ref)>;

    explicit Provider(Create create, ProviderOptions options = {})
        : CreatedProvider<Provider<T>, Create>(std::move(create), std::move(options)) {}

    Override overrideWithValue(T value) const {
        return this->overrideWith(Create([value](Ref) { return value; }));
    }

    class Element : public CreatedElement<Create> {
    public:
        using CreatedElement<Create>::CreatedElement;
        const T &value() const {
            if (m_error)
                std::rethrow_exception(m_error);
            return *m_value;
        }

    protected:
        bool build(Ref ref) override {
            std::optional<T> previous = std::move(m_value);
            m_value.reset();
            m_error = nullptr;
            try {
                m_value.emplace(this->m_create(ref));
            } catch (...) {
                m_error = std::current_exception();
            }
            if constexpr (std::equality_comparable<T>) {
                if (previous && m_value && *previous == *m_value)
                    return false;
            }
            return true;
        }
        void release() override { m_value.reset(); }

    private:
        std::optional<T> m_value;
        std::exception_ptr m_error;
    };

    static const T &readFrom(ProviderElement &element) {
        return static_cast<Element &>(element).value();
    }
};

} // namespace kelmar::core
