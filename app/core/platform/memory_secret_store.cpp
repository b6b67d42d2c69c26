/*
 * Keeps secrets in m_values behind coroutines that contain no wait, compiled only while
 * KELMAR_SECRET_STORE_FROM_BACKEND is undefined.
 */
#include "core/platform/memory_secret_store.h"

#ifndef KELMAR_SECRET_STORE_FROM_BACKEND
namespace kelmar::platform {

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key) {
    if (!m_values.contains(key))
        co_return std::nullopt;
    co_return m_values.value(key);
}

QCoro::Task<bool> MemorySecretStore::write(QString key, QString value) {
    m_values.insert(key, value);
    co_return true;
}

QCoro::Task<bool> MemorySecretStore::remove(QString key) {
    // Removing a key that is absent also reports success.
    m_values.remove(key);
    co_return true;
}

} // namespace kelmar::platform
#endif
