// Whether the "Pay Dues" sidebar entry shows its badge: only while the signed-in user owes
// something (an unpaid, overdue or rejected invoice) and has not opened it within the last day. The
// last look is kept per user in the local preferences.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace kelmar {

namespace core {
class BackendClient;
}

class PayDuesBadgeService {
public:
    static constexpr auto seenKeyPrefix = "pay_dues_badge_seen_at_";
    static constexpr std::chrono::hours hiddenFor{24};

    // Over the process-wide backend client (looked up at each call).
    explicit PayDuesBadgeService(core::BackendClient *client = nullptr);

    // Backend failures reach the caller.
    QCoro::Task<bool> shouldShowForCurrentUser();
    QCoro::Task<> markSeenForCurrentUser();
    QCoro::Task<bool> _hasOutstandingDues(QString memberId);

    static QString seenKey(const QString &userId);

private:
    core::BackendClient *m_client;
};

} // namespace kelmar
