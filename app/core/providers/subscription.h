// A watcher's hold on a provider's value: while it lives, the value is kept (also an
// auto-disposed one) and the watcher's callback runs on every change. Move-only; destroying or
// cancelling it releases the hold. It never outlives its scope's value unsafely: once the
// value is gone, cancelling does nothing.
#pragma once

#include <QMetaObject>
#include <QPointer>

class QObject;

namespace kelmar::core {

class ProviderElement;

class Subscription {
public:
    Subscription() = default;
    Subscription(Subscription &&other) noexcept;
    Subscription &operator=(Subscription &&other) noexcept;
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription();

    void cancel();
    // True while the hold is in place and the value still exists.
    bool isActive() const;
    ProviderElement *element() const;

private:
    friend class ProviderScope;
    Subscription(ProviderElement *element, QMetaObject::Connection connection);

    QPointer<ProviderElement> m_element;
    QMetaObject::Connection m_connection;
};

// Keeps `subscription` for as long as `owner` lives (for owners that do not hold it as a
// member, e.g. the root view following the theme).
void keepWhileAlive(QObject *owner, Subscription subscription);

} // namespace kelmar::core
