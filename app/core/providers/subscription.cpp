/*
 * Implements the hold as a pair of watched element and signal connection. ProviderScope has
 * already counted the watcher when it builds one, so cancel() only has to give that count back;
 * destruction and move assignment go through it too. A moved-from object is empty and releases
 * nothing.
 */
#include "core/providers/subscription.h"

#include "core/providers/provider_element.h"

#include <QObject>

#include <utility>

namespace kelmar::core {

Subscription::Subscription(ProviderElement *element, QMetaObject::Connection connection)
    : m_element(element)
    , m_connection(std::move(connection)) {}

Subscription::Subscription(Subscription &&other) noexcept
    : m_element(std::exchange(other.m_element, nullptr))
    , m_connection(std::exchange(other.m_connection, {})) {}

Subscription &Subscription::operator=(Subscription &&other) noexcept {
    if (this != &other) {
        cancel();
        m_element = std::exchange(other.m_element, nullptr);
        m_connection = std::exchange(other.m_connection, {});
    }
    return *this;
}

Subscription::~Subscription() {
    cancel();
}

void Subscription::cancel() {
    QObject::disconnect(m_connection);
    m_connection = {};
    // The exchange empties the member first, so a second cancel() finds null and the watcher is
    // taken off once.
    if (auto *element = std::exchange(m_element, nullptr).data(); element && !element->isDisposed())
        element->removeWatcher();
}

bool Subscription::isActive() const {
    return m_element && !m_element->isDisposed();
}

namespace {
class SubscriptionHolder final : public QObject {
public:
    SubscriptionHolder(QObject *owner, Subscription subscription)
        : QObject(owner)
        , m_subscription(std::move(subscription)) {}

private:
    Subscription m_subscription;
};
} // namespace

// Qt deletes the holder with its parent, which ends the subscription. Without an owner, the hold
// ends with the call.
void keepWhileAlive(QObject *owner, Subscription subscription) {
    if (owner)
        new SubscriptionHolder(owner, std::move(subscription));
}

ProviderElement *Subscription::element() const {
    return isActive() ? m_element.data() : nullptr;
}

} // namespace kelmar::core
