/*
 * Maps each provider to its live element and decides when that element is created, rebuilt or
 * dropped. Lookups go through elementFor(), which creates on a miss. When the last watcher leaves
 * an auto-disposed value, the element asks for a check, which flush() carries out later from the
 * event loop. Disposal comes back through forget(), which removes the map entry.
 */
#include "core/providers/provider_scope.h"

#include <QTimer>

#include <stdexcept>

namespace kelmar::core {

namespace {
std::unique_ptr<ProviderScope> &rootSlot() {
    static std::unique_ptr<ProviderScope> slot;
    return slot;
}
} // namespace

ProviderScope::ProviderScope(QList<Override> overrides, QObject *parent)
    : QObject(parent) {
    for (auto &o : overrides)
        m_overrides.insert(o.target, std::move(o.create));
}

ProviderScope::~ProviderScope() {
    // Makes elementFor() throw and scheduleDisposeCheck() return, so clean-up can neither create
    // values nor queue checks.
    m_destroying = true;
    // Clean-up callbacks may cancel subscriptions on other values; disposing marks each value
    // first, so those cancellations find it already gone.
    const auto elements = m_elements.values();
    // Walks a copy, because dispose() calls forget(), which erases from m_elements.
    for (ProviderElement *element : elements) {
        if (element && !element->isDisposed())
            element->dispose();
    }
    m_elements.clear();
}

ProviderScope &ProviderScope::root() {
    auto &slot = rootSlot();
    if (!slot)
        slot = std::make_unique<ProviderScope>();
    return *slot;
}

ProviderScope &ProviderScope::startRoot(QList<Override> overrides) {
    auto &slot = rootSlot();
    slot.reset();
    slot = std::make_unique<ProviderScope>(std::move(overrides));
    return *slot;
}

void ProviderScope::resetRoot() {
    rootSlot().reset();
}

ProviderElement *ProviderScope::elementFor(const ProviderBase &provider) {
    if (m_destroying)
        throw std::logic_error("provider scope is being destroyed");
    if (auto *existing = m_elements.value(&provider)) {
        if (existing->m_building)
            throw std::logic_error("provider depends on itself: " + provider.name().toStdString());
        return existing;
    }
    std::any bound;
    const std::any *create = nullptr;
    // An override of the provider itself wins over one of its family, whose creation function is
    // first bound to this member's argument. `create` may point into `bound`, which therefore has
    // to live until createElement() returns.
    if (auto it = m_overrides.constFind(&provider); it != m_overrides.cend()) {
        create = &it.value();
    } else if (provider.familyKey()) {
        if (auto fit = m_overrides.constFind(provider.familyKey()); fit != m_overrides.cend()) {
            bound = provider.bindFamilyOverride(fit.value());
            create = &bound;
        }
    }
    ProviderElement *element = provider.createElement(*this, create);
    // Inserted before mount(), so that a provider reached again during its own build is found with
    // m_building set. If A watches B and B watches A, the second lookup of A throws instead of
    // recursing without end.
    m_elements.insert(&provider, element);
    element->mount();
    if (provider.isAutoDispose())
        scheduleDisposeCheck(element);
    return element;
}

Subscription ProviderScope::subscribe(ProviderElement *element, const QObject *context,
                                      std::function<void()> onChange) {
    element->addWatcher();
    auto connection = QObject::connect(element, &ProviderElement::changed,
                                       context ? context : element, std::move(onChange));
    return Subscription(element, std::move(connection));
}

void ProviderScope::invalidate(const ProviderBase &provider) {
    ProviderElement *element = m_elements.value(&provider);
    if (!element)
        return;
    if (element->watcherCount() > 0)
        element->rebuild();
    else
        element->dispose();
}

void ProviderScope::invalidate(const ProviderFamilyBase &family) {
    // Collected first, because invalidating a member can change m_elements during the walk.
    QList<const ProviderBase *> members;
    for (auto it = m_elements.cbegin(); it != m_elements.cend(); ++it) {
        if (it.key()->familyKey() == family.familyKey())
            members.append(it.key());
    }
    for (const ProviderBase *member : members)
        invalidate(*member);
}

bool ProviderScope::contains(const ProviderBase &provider) const {
    return m_elements.contains(&provider);
}

int ProviderScope::watcherCount(const ProviderBase &provider) const {
    const ProviderElement *element = m_elements.value(&provider);
    return element ? element->watcherCount() : 0;
}

void ProviderScope::scheduleDisposeCheck(ProviderElement *element) {
    if (m_destroying)
        return;
    m_pendingDispose.append(element);
    if (!m_flushPosted) {
        m_flushPosted = true;
        QTimer::singleShot(0, this, [this] { flush(); });
    }
}

void ProviderScope::flush() {
    m_flushPosted = false;
    // Disposing one value can release the last hold on another: loop until nothing is left.
    while (!m_pendingDispose.isEmpty()) {
        // Takes the batch away, since dispose() may append more. If auto-disposed A holds the only
        // watch on auto-disposed B, disposing A drops B's count from 1 to 0 and B goes in the next
        // round. An element queued twice is skipped the second time by isDisposed().
        auto pending = std::exchange(m_pendingDispose, {});
        for (const auto &element : pending) {
            if (element && !element->isDisposed() && element->watcherCount() == 0 &&
                element->provider().isAutoDispose())
                element->dispose();
        }
    }
}

void ProviderScope::forget(ProviderElement *element) {
    auto it = m_elements.find(&element->provider());
    // The element is compared too, so that the entry goes only if it still belongs to the caller.
    if (it != m_elements.end() && it.value() == element)
        m_elements.erase(it);
}

} // namespace kelmar::core
