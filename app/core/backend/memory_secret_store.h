// A SecretStore that keeps its values in memory for the life of the object: the store of tests,
// and the fallback where the machine has no credential store (the session then ends with the run).
#pragma once

#include "core/backend/secret_store.h"

#include <QHash>

namespace kelmar::core {

class MemorySecretStore : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

    // Synchronous access for tests.
    const QHash<QString, QString> &values() const { return m_values; }
    void setValue(const QString &key, const QString &value) { m_values.insert(key, value); }

private:
    QHash<QString, QString> m_values;
};

} // namespace kelmar::core
