// Test double of the secret store: values in memory for the life of the object.
#pragma once

#include "core/platform/secret_store.h"

#ifdef KELMAR_SECRET_STORE_FROM_BACKEND
#include "core/backend/memory_secret_store.h"

namespace kelmar::platform {
using kelmar::core::MemorySecretStore;
} // namespace kelmar::platform
#else
#include <QHash>

namespace kelmar::platform {

class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

    const QHash<QString, QString> &values() const { return m_values; }
    void setValue(const QString &key, const QString &value) { m_values.insert(key, value); }

private:
    QHash<QString, QString> m_values;
};

} // namespace kelmar::platform
#endif
