// The seam over the place where secrets are kept between runs (the refresh token of the backend
// session). The product uses the OS credential store (KeychainSecretStore); tests use
// MemorySecretStore. Where a machine has no credential store, nothing is persisted: a secret is
// never written to a plain file or a preference.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar::core {

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The stored value, or none when absent or when the store cannot be reached.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // False when the value could not be stored (it is then kept nowhere).
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
    // False once the store has been found unreachable (no credential store on this machine):
    // what is written then lasts only for the run.
    virtual bool keepsSecrets() const { return true; }
};

} // namespace kelmar::core
