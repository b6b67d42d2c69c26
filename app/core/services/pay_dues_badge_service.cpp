/*
 * Combines two facts: whether the backend holds an owed invoice for the signed-in user, and when
 * that user last opened the entry according to a local time stamp. Marking the entry as seen
 * writes the stamp that the next check reads, under a key made from the user's id.
 */
#include "core/services/pay_dues_badge_service.h"

#include "core/backend/backend_client.h"
#include "core/platform/clock.h"
#include "core/platform/preferences.h"
#include "core/services/invoice_statuses.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"

#include <QJsonArray>

namespace kelmar {

PayDuesBadgeService::PayDuesBadgeService(core::BackendClient *client)
    : m_client(client) {}

QString PayDuesBadgeService::seenKey(const QString &userId) {
    return QString::fromLatin1(seenKeyPrefix) + userId;
}

QCoro::Task<bool> PayDuesBadgeService::_hasOutstandingDues(QString memberId) {
    // One id is enough to know that something is owed, hence the limit.
    auto query = service_support::resolveClient(m_client)
                     .from(QStringLiteral("member_invoices"))
                     .select(QStringLiteral("id"))
                     .eq(QStringLiteral("member_id"), memberId)
                     .in(QStringLiteral("status"), core::owedInvoiceStatuses())
                     .limit(1);
    const QJsonArray rows = co_await query.rows();
    co_return !rows.isEmpty();
}

QCoro::Task<bool> PayDuesBadgeService::shouldShowForCurrentUser() {
    const std::optional<QString> me = service_support::signedInUserId(m_client);
    if (!me)
        co_return false;
    QCoro::Task<bool> owing = _hasOutstandingDues(*me);
    if (!co_await owing)
        co_return false;
    // A missing or unreadable stamp counts as never seen, so the badge shows.
    const QString stamp = platform::preferences().stringValue(seenKey(*me));
    const std::optional<QDateTime> seen = parseTimestamp(stamp);
    if (!seen)
        co_return true;
    const auto hidden = std::chrono::duration_cast<std::chrono::milliseconds>(hiddenFor);
    // The badge returns at exactly 24 hours (86,400,000 ms). A stamp later than the clock gives a
    // negative span and keeps it hidden.
    co_return seen->msecsTo(platform::clock().now()) >= hidden.count();
}

QCoro::Task<> PayDuesBadgeService::markSeenForCurrentUser() {
    const std::optional<QString> me = service_support::signedInUserId(m_client);
    // Without a signed-in user nothing is written.
    if (me)
        platform::preferences().setValue(seenKey(*me), nowTimestampText());
    co_return;
}

} // namespace kelmar
