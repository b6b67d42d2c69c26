// The container of provider values. Values are created on first read, kept while watched (or
// for the scope's life unless the provider is auto-disposed) and rebuilt when a provider they
// watch changes or when they are invalidated. The start-up creates the root scope with its
// overrides (`startRoot`); code outside the view tree reaches it through `root()`.
//
// Single-threaded: use a scope on the thread that created it (the UI thread).
#pragma once

#include "core/providers/provider_base.h"
#include "core/providers/provider_element.h"
#include "core/providers/subscription.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <utility>

namespace kelmar::core {

class ProviderScope : public QObject {
    Q_OBJECT
public:
    explicit ProviderScope(QList<Override> overrides = {}, QObject *parent = nullptr);
    ~ProviderScope() override;

    // The process-wide scope: the one installed by startRoot, else an empty one made on demand.
    static ProviderScope &root();
    // Replaces the root scope by a new one with these overrides (start-up; tests).
    static ProviderScope &startRoot(QList<Override> overrides = {});
    // Drops the root scope and every value in it.
    static void resetRoot();

    // The provider's value (its notifier, its AsyncValue, ...), created on first read. A read
    // alone does not keep an auto-disposed value: it goes at the next event-loop turn unless
    // someone watches it.
    template<class P> decltype(auto) read(const P &provider) {
        return P::readFrom(*elementFor(provider));
    }

    // Keeps the value and calls `onChange` after each change, until the subscription goes.
    template<class P, class F> [[nodiscard]] Subscription watch(const P &provider, F &&onChange) {
        return subscribe(elementFor(provider), nullptr, std::function<void()>(onChange));
    }
    // The same; the callback also stops when `context` is destroyed.
    template<class P, class F>
    [[nodiscard]] Subscription watch(const P &provider, const QObject *context, F &&onChange) {
        return subscribe(elementFor(provider), context, std::function<void()>(onChange));
    }

    // A watched value is rebuilt at once; an unwatched one is dropped and made anew on the
    // next read.
    void invalidate(const ProviderBase &provider);
    // Every member of a family that has a value in this scope.
    void invalidate(const ProviderFamilyBase &family);

    bool contains(const ProviderBase &provider) const;
    int watcherCount(const ProviderBase &provider) const;
    // Disposes now the auto-disposed values that nobody watches (normally done at the next
    // event-loop turn).
    void flush();

    ProviderElement *elementFor(const ProviderBase &provider);

private:
    friend class ProviderElement;
    friend class Ref;
    Subscription subscribe(ProviderElement *element, const QObject *context,
                           std::function<void()> onChange);
    void scheduleDisposeCheck(ProviderElement *element);
    void forget(ProviderElement *element);

    QHash<const ProviderBase *, ProviderElement *> m_elements;
    QHash<const void *, std::any> m_overrides;
    QList<QPointer<ProviderElement>> m_pendingDispose;
    bool m_flushPosted = false;
    bool m_destroying = false;
};

template<class P> decltype(auto) Ref::watch(const P &provider) const {
    ProviderElement &self = checked();
    ProviderElement *other = self.scope().elementFor(provider);
    QPointer<ProviderElement> me(&self);
    quint64 generation = m_generation;
    self.m_dependencies.push_back(self.scope().subscribe(other, nullptr, [me, generation] {
        if (me && !me->isDisposed() && me->generation() == generation)
            me->rebuild();
    }));
    return P::readFrom(*other);
}

template<class P> decltype(auto) Ref::read(const P &provider) const {
    return checked().scope().read(provider);
}

} // namespace kelmar::core
