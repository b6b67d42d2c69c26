/*
 * Keeps a list of failure times per key and allows another try while fewer than m_maxFailures of
 * them lie within the window. The caller supplies the times and must not let them run backwards,
 * since pruning looks only at the ends of each list.
 */
#include "auth/sign_in_limiter.h"

namespace kelmar::backend {

SignInLimiter::SignInLimiter(int maxFailures, qint64 windowMs)
    : m_maxFailures(maxFailures)
    , m_windowMs(windowMs) {}

void SignInLimiter::prune(const QString &key, qint64 nowMs) {
    // Forget whole addresses now and then, so that the table cannot grow without bound.
    if (nowMs - m_lastSweep > m_windowMs) {
        m_lastSweep = nowMs;
        for (auto it = m_failures.begin(); it != m_failures.end();) {
            if (it->isEmpty() || nowMs - it->last() >= m_windowMs)
                it = m_failures.erase(it);
            else
                ++it;
        }
    }
    auto it = m_failures.find(key);
    if (it == m_failures.end())
        return;
    // The oldest time comes first, so the loop can stop at the first one still inside. With a
    // 300000 ms window, a failure at 0 counts up to 299999.
    while (!it->isEmpty() && nowMs - it->first() >= m_windowMs)
        it->removeFirst();
    if (it->isEmpty())
        m_failures.erase(it);
}

bool SignInLimiter::allows(const QString &key, qint64 nowMs) {
    prune(key, nowMs);
    return m_failures.value(key).size() < m_maxFailures;
}

void SignInLimiter::recordFailure(const QString &key, qint64 nowMs) {
    prune(key, nowMs);
    m_failures[key].append(nowMs);
}

void SignInLimiter::recordSuccess(const QString &key) {
    m_failures.remove(key);
}

} // namespace kelmar::backend
