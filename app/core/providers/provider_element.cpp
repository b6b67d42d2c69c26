/*
 * Runs the life of one provider value: mount() builds it, rebuild() builds it again and dispose()
 * ends it. A rebuild and the disposal both raise m_generation, and a Ref carries the generation it
 * was made with, so handles from an earlier build go stale without being tracked. Watchers are
 * counted here, while the scope decides when an unwatched value goes.
 */
#include "core/providers/provider_element.h"

#include "core/providers/provider_base.h"
#include "core/providers/provider_scope.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

namespace kelmar::core {

Ref::Ref(ProviderElement *element, quint64 generation)
    : m_element(element)
    , m_generation(generation) {}

bool Ref::mounted() const {
    // The QPointer covers a deleted element, isDisposed() one still waiting for deleteLater(), and
    // the generation one rebuilt since: a Ref made at generation 0 is unmounted once the first
    // rebuild sets it to 1.
    return m_element && !m_element->isDisposed() && m_element->generation() == m_generation;
}

ProviderElement &Ref::checked() const {
    if (!mounted())
        throw ProviderDisposedError();
    return *m_element;
}

ProviderScope &Ref::scope() const {
    return checked().scope();
}

void Ref::invalidate(const ProviderBase &provider) const {
    checked().scope().invalidate(provider);
}

void Ref::onDispose(std::function<void()> callback) const {
    checked().m_onDispose.push_back(std::move(callback));
}

void Ref::invalidateSelf() const {
    if (mounted())
        m_element->scope().invalidate(m_element->provider());
}

ProviderElement::ProviderElement(ProviderScope &scope, const ProviderBase &provider)
    : QObject(&scope)
    , m_scope(scope)
    , m_provider(provider) {}

ProviderElement::~ProviderElement() {
    // Waiters never resume into a dead element: they find it gone through their QPointer.
    notifySettled();
}

void ProviderElement::notifySettled() {
    emit settled();
    // Taking the list first hands each waiter over once. The timer's context is the application,
    // not this element, so the resumption still runs after the element has been deleted.
    auto waiters = std::exchange(m_settleWaiters, {});
    for (auto waiter : waiters)
        QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.resume(); });
}

void ProviderElement::mount() {
    m_building = true;
    build(Ref(this, m_generation));
    m_building = false;
}

void ProviderElement::rebuild() {
    if (m_disposed || m_building)
        return;
    // The old dependencies go only after the new ones are in place, so that a value watched
    // both before and after is not disposed in between.
    auto previous = std::exchange(m_dependencies, {});
    runDisposeCallbacks();
    ++m_generation;
    m_building = true;
    const bool differs = build(Ref(this, m_generation));
    m_building = false;
    previous.clear();
    if (differs)
        emit changed();
}

void ProviderElement::dispose() {
    if (m_disposed)
        return;
    // Set before anything else, so that a nested dispose() returns at once and cancelled
    // subscriptions no longer touch the watcher count.
    m_disposed = true;
    ++m_generation;
    notifySettled();
    runDisposeCallbacks();
    release();
    m_scope.forget(this);
    // Dependencies last: releasing them may dispose values this one watched.
    auto dependencies = std::exchange(m_dependencies, {});
    dependencies.clear();
    deleteLater();
}

void ProviderElement::runDisposeCallbacks() {
    auto callbacks = std::exchange(m_onDispose, {});
    for (auto &callback : callbacks)
        callback();
}

void ProviderElement::addWatcher() {
    ++m_watchers;
}

void ProviderElement::removeWatcher() {
    if (m_watchers > 0)
        --m_watchers;
    if (m_watchers == 0 && m_provider.isAutoDispose())
        m_scope.scheduleDisposeCheck(this);
}

} // namespace kelmar::core
