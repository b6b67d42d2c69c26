#include "core/platform/memory_secret_store.h"

namespace kelmar::platform {

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key) {
    if (!available || !values.contains(key))
        co_return std::nullopt;
    co_return values.value(key);
}

QCoro::Task<bool> MemorySecretStore::write(QString key, QString value) {
    if (!available)
        co_return false;
    values.insert(key, value);
    co_return true;
}

QCoro::Task<bool> MemorySecretStore::remove(QString key) {
    if (!available)
        co_return false;
    values.remove(key);
    co_return true;
}

} // namespace kelmar::platform
