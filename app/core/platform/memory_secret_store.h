// Test double of the secret store: a map in memory; `available` false makes every call fail
// as a missing credential store does.
#pragma once

#include "core/platform/secret_store.h"

#include <QHash>

namespace kelmar::platform {

class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

    QHash<QString, QString> values;
    bool available = true;
};

} // namespace kelmar::platform
