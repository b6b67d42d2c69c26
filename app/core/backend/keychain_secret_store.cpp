#include "core/backend/keychain_secret_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <QDebug>
#include <QPointer>

#include <memory>

namespace kelmar::core {

namespace {

struct JobResult {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Starts the job and waits for it at most `timeout`. A job that hangs is left to finish (and
// delete itself) on its own; its late answer is ignored.
QCoro::Task<std::shared_ptr<JobResult>> runJob(QKeychain::Job *job,
                                               std::chrono::milliseconds timeout) {
    auto result = std::make_shared<JobResult>();
    job->setAutoDelete(true);
    // Never let QtKeychain fall back to a plain settings file.
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [result](QKeychain::Job *j) {
        result->finished = true;
        result->error = j->error();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(j))
            result->text = read->textData();
    });
    QPointer<QKeychain::Job> guard(job);
    job->start();
    if (!result->finished && guard) {
        auto signalTask = qCoro(job, &QKeychain::Job::finished, timeout);
        co_await signalTask;
    }
    co_return result;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_timeout(timeout) {}

void KeychainSecretStore::noteReach(bool finished, int error) {
    // An absent entry is an answer of the store; a time-out or any other error is not.
    m_reachable = finished && (error == QKeychain::NoError || error == QKeychain::EntryNotFound);
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const auto result = co_await runJob(job, m_timeout);
    noteReach(result->finished, result->error);
    if (!result->finished || result->error != QKeychain::NoError)
        co_return std::nullopt;
    const QString text = result->text;
    co_return text;
}

QCoro::Task<bool> KeychainSecretStore::write(QString key, QString value) {
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    const auto result = co_await runJob(job, m_timeout);
    noteReach(result->finished, result->error);
    if (!result->finished || result->error != QKeychain::NoError) {
        qDebug() << "Credential store unavailable; the session is kept in memory only";
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> KeychainSecretStore::remove(QString key) {
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const auto result = co_await runJob(job, m_timeout);
    co_return result->finished &&
        (result->error == QKeychain::NoError || result->error == QKeychain::EntryNotFound);
}

} // namespace kelmar::core
