/*
 * Keeps secrets in a hash whose calls finish without suspending.
 */
#include "core/backend/memory_secret_store.h"

namespace kelmar::core {

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key) {
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<bool> MemorySecretStore::write(QString key, QString value) {
    // Replaces a value already stored under the key.
    m_values.insert(key, value);
    co_return true;
}

QCoro::Task<bool> MemorySecretStore::remove(QString key) {
    // Removing an absent key also succeeds.
    m_values.remove(key);
    co_return true;
}

} // namespace kelmar::core
