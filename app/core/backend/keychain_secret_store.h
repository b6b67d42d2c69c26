// A SecretStore over the OS credential store through QtKeychain. Every job runs behind a time-out:
// without a secret service QtKeychain can fail or hang on D-Bus, and start-up must not wait on it.
// A failed or timed-out job reads as "nothing stored" and writes as "not stored".
#pragma once

#include "core/backend/secret_store.h"

#include <chrono>

namespace kelmar::core {

class KeychainSecretStore : public SecretStore {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{3000};

    explicit KeychainSecretStore(QString service = QStringLiteral("Kelmar"),
                                 std::chrono::milliseconds timeout = defaultTimeout);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;
    bool keepsSecrets() const override { return m_reachable; }

private:
    // Notes whether the credential store answered `result`.
    void noteReach(bool finished, int error);

    QString m_service;
    bool m_reachable = true;
    std::chrono::milliseconds m_timeout;
};

} // namespace kelmar::core
