#include "core/platform/secret_store.h"

#include "core/platform/seam_slot.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace kelmar::platform {

#ifndef KELMAR_SECRET_STORE_FROM_BACKEND

namespace {

// Starts the job and waits for it at most `timeout`. The job deletes itself when it finishes,
// also after we stopped waiting; a job that never finishes is left to the secret service.
QCoro::Task<bool> runJob(QKeychain::Job *job, std::chrono::milliseconds timeout) {
    job->setAutoDelete(true);
    // Never fall back to a clear-text file when the credential store is missing.
    job->setInsecureFallback(false);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    co_return finished.has_value();
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_timeout(timeout) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    // Read the result while the job still exists: it is deleted after `finished` returns to
    // the event loop, and we resume within that emission.
    QString text;
    bool ok = false;
    const auto connection =
        QObject::connect(job, &QKeychain::Job::finished, job, [&text, &ok](QKeychain::Job *j) {
            ok = j->error() == QKeychain::NoError;
            if (ok)
                text = static_cast<QKeychain::ReadPasswordJob *>(j)->textData();
        });
    const bool answered = co_await runJob(job, m_timeout);
    // After a time-out the job may still finish later: it must not write into this frame.
    QObject::disconnect(connection);
    if (!answered || !ok)
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<bool> KeychainSecretStore::write(QString key, QString value) {
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    bool ok = false;
    const auto connection =
        QObject::connect(job, &QKeychain::Job::finished, job,
                         [&ok](QKeychain::Job *j) { ok = j->error() == QKeychain::NoError; });
    const bool answered = co_await runJob(job, m_timeout);
    // After a time-out the job may still finish later: it must not write into this frame.
    QObject::disconnect(connection);
    co_return answered &&ok;
}

QCoro::Task<bool> KeychainSecretStore::remove(QString key) {
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    bool ok = false;
    const auto connection =
        QObject::connect(job, &QKeychain::Job::finished, job, [&ok](QKeychain::Job *j) {
            ok = j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound;
        });
    const bool answered = co_await runJob(job, m_timeout);
    // After a time-out the job may still finish later: it must not write into this frame.
    QObject::disconnect(connection);
    co_return answered &&ok;
}

#endif

namespace {
detail::SeamSlot<SecretStore, KeychainSecretStore> &slot() {
    static detail::SeamSlot<SecretStore, KeychainSecretStore> s;
    return s;
}
} // namespace

SecretStore &secretStore() {
    return slot().get();
}

std::unique_ptr<SecretStore> replaceSecretStore(std::unique_ptr<SecretStore> next) {
    return slot().replace(std::move(next));
}

} // namespace kelmar::platform
