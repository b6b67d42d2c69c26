// A family of providers keyed by a parameter (an association id, a (role, vote id) pair, ...):
// `family(arg)` is an ordinary provider of kind P for that argument, so each member has its own
// value, watchers and auto-disposal. Arg needs operator<. Member definitions are kept for the
// process's life (they are small; values still go with auto-disposal).
//
//   const ProviderFamily<FutureProvider<Vote>, QString> voteProvider{
//       [](Ref ref, QString voteId) -> QCoro::Task<Vote> { ... }, ProviderOptions::autoDisposed()};
//   scope.watch(voteProvider(voteId), this, [this] { sync(); });
#pragma once

#include "core/providers/provider_base.h"

#include <functional>
#include <map>
#include <memory>
#include <type_traits>

namespace kelmar::core {

template<class P, class Arg> class ProviderFamily : public ProviderFamilyBase {
public:
    using Create = std::function<typename P::Result(typename P::RefType, Arg)>;

    explicit ProviderFamily(Create create, ProviderOptions options = {})
        : m_create(std::move(create))
        , m_options(std::move(options)) {}

    const P &operator()(const Arg &arg) const {
        auto it = m_members.find(arg);
        if (it == m_members.end())
            it = m_members.emplace(arg, std::make_unique<Member>(this, arg)).first;
        return *it->second;
    }

    // Replaces the creation function of every member inside one scope.
    Override overrideWith(Create create) const { return {this, std::any(std::move(create))}; }

private:
    static typename P::Create bind(Create create, Arg arg) {
        return [create = std::move(create), arg = std::move(arg)](typename P::RefType ref) {
            return create(std::move(ref), arg);
        };
    }

    class Member final : public P {
    public:
        Member(const ProviderFamily *family, Arg arg)
            : P(bind(family->m_create, arg), family->m_options)
            , m_arg(std::move(arg)) {
            this->setFamily(family->familyKey());
        }

    protected:
        std::any bindFamilyOverride(const std::any &familyCreate) const override {
            return std::any(bind(std::any_cast<const Create &>(familyCreate), m_arg));
        }

    private:
        Arg m_arg;
    };

    Create m_create;
    ProviderOptions m_options;
    mutable std::map<Arg, std::unique_ptr<Member>> m_members;
};

} // namespace kelmar::core
