// What every kind of provider shares around its creation function: keeping it, replacing it
// in one scope (overrideWith) and making the element that runs it. A kind derives from
// CreatedProvider<Kind, Create> and names its element type `Element`, constructed from the
// scope, the provider and the creation function in force there (CreatedElement does that).
#pragma once

#include "core/providers/provider_scope.h"

#include <any>

namespace kelmar::core {

template<class Derived, class CreateFn> class CreatedProvider : public ProviderBase {
public:
    Override overrideWith(CreateFn create) const { return {this, std::any(std::move(create))}; }

protected:
    CreatedProvider(CreateFn create, ProviderOptions options)
        : ProviderBase(std::move(options))
        , m_create(std::move(create)) {}

    ProviderElement *createElement(ProviderScope &scope, const std::any *create) const override {
        using Element = typename Derived::Element;
        return new Element(scope, *this,
                           create ? std::any_cast<const CreateFn &>(*create) : m_create);
    }

private:
    CreateFn m_create;
};

// An element that holds the creation function it runs on every build.
template<class CreateFn> class CreatedElement : public ProviderElement {
public:
    CreatedElement(ProviderScope &scope, const ProviderBase &provider, CreateFn create)
        : ProviderElement(scope, provider)
        , m_create(std::move(create)) {}

protected:
    CreateFn m_create;
};

} // namespace kelmar::core
