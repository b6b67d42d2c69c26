// Counts failed password sign-ins per address in memory and refuses further attempts once an
// address has failed too often within the window, so that a password cannot be guessed online.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace kelmar::backend {

class SignInLimiter {
public:
    static constexpr int kMaxFailures = 10;
    static constexpr qint64 kWindowMs = 5 * 60 * 1000;

    explicit SignInLimiter(int maxFailures = kMaxFailures, qint64 windowMs = kWindowMs);

    // True while `key` may try again at `nowMs`.
    bool allows(const QString &key, qint64 nowMs);
    void recordFailure(const QString &key, qint64 nowMs);
    void recordSuccess(const QString &key);

private:
    void prune(const QString &key, qint64 nowMs);

    int m_maxFailures;
    qint64 m_windowMs;
    QHash<QString, QList<qint64>> m_failures;
    qint64 m_lastSweep = 0;
};

} // namespace kelmar::backend
