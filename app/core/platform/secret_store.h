// Secrets kept between runs (the refresh token of the backend session) in the operating system's
// credential store. Where no store answers, nothing is persisted: the user signs in again.
//
// Every call completes: the keychain implementation gives up after a time-out, since a missing
// secret service can leave a D-Bus call hanging.
#pragma once

#if __has_include("core/backend/secret_store.h")
// The backend client defines the store it keeps its session in; the seam is that same interface.
#include "core/backend/keychain_secret_store.h"
#include "core/backend/secret_store.h"
#define KELMAR_SECRET_STORE_FROM_BACKEND 1
#endif

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

#ifdef KELMAR_SECRET_STORE_FROM_BACKEND
namespace kelmar::platform {
using kelmar::core::KeychainSecretStore;
using kelmar::core::SecretStore;
} // namespace kelmar::platform
#else
namespace kelmar::platform {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored value, or nothing when none is stored or the store did not answer.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // True when the value was stored.
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    // True when no value is stored under the key afterwards.
    virtual QCoro::Task<bool> remove(QString key) = 0;
};

// QtKeychain under the service name "Kelmar". Windows' credential blobs hold 2,560 bytes, so
// callers store single tokens, never whole sessions.
class KeychainSecretStore final : public SecretStore {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{3000};

    explicit KeychainSecretStore(QString service = QStringLiteral("Kelmar"),
                                 std::chrono::milliseconds timeout = kDefaultTimeout);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};

} // namespace kelmar::platform
#endif

namespace kelmar::platform {

SecretStore &secretStore();
std::unique_ptr<SecretStore> replaceSecretStore(std::unique_ptr<SecretStore> next);

} // namespace kelmar::platform
