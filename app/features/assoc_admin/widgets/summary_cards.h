// The administrator's eight summary cards: members with their status shares, the live-meeting
// card, upcoming meetings with the attendance rate, the governance score and four money figures.
// A figure the card could not read shows "--" until a load has given it; a failed reload keeps
// the last figures. A per-user cache lets a re-opened dashboard draw its figures at once.
//
// Object names used by tests: "summaryCard_<n>" (1 to 8, the live-meeting card excepted), each
// with "summaryValue" (a label) or "summaryValueLoading" (the loading bar).
#pragma once

#include "features/dashboards/card_first_load.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QGridLayout;
class QVariantAnimation;

namespace kelmar {
namespace core {
class BackendClient;
class RealtimeChannel;
} // namespace core

namespace assoc_admin {

void clearAssocAdminSummaryCardsCache();

struct AdminSummaryFigures {
    std::optional<int> totalMembers, activeMembers, inactiveMembers, verifiedMembers;
    std::optional<int> upcomingMeetings;
    std::optional<double> meetingAttendanceRate;
    QString currency = QStringLiteral("USD");
    std::optional<double> totalBalance, totalExpenses, pendingPaymentsTotal, overdueDuesTotal;
};

// The reads of one load; a read that failed is absent.
struct AdminSummaryReads {
    std::optional<std::optional<QJsonObject>> association; // the row, or none when missing
    std::optional<QJsonArray> users, approvedPayments, pendingPayments, offlineIncome, expenses,
        overdueInvoices;
    std::optional<int> upcomingMeetings;
    std::optional<double> attendanceRate;
};

AdminSummaryFigures computeAdminSummary(const AdminSummaryReads &reads, const QDateTime &now);
// A reload keeps what it could not read again.
AdminSummaryFigures mergeSummaryFigures(const AdminSummaryFigures &previous,
                                        const AdminSummaryFigures &next);

class SummaryCards final : public QWidget {
    Q_OBJECT
public:
    static std::chrono::milliseconds &revealDuration(); // 500 ms; tests shorten it

    explicit SummaryCards(std::function<void()> onInitialLoadComplete,
                          core::BackendClient *client = nullptr, QWidget *parent = nullptr);
    ~SummaryCards() override;

    const AdminSummaryFigures &figures() const { return _data; }
    bool showCountLoading() const { return _showCountLoading; }
    bool hasLoadedData() const { return _hasLoadedData; }
    std::optional<QString> associationId() const { return _associationId; }
    // The value text of card `n` (1 to 8), as drawn.
    QString valueText(int n) const;

    QCoro::Task<> _loadData();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _initializeAndSubscribe();
    void _setupRealtimeSubscriptions();
    void _finishLoading();
    void _saveCache();
    void rebuild();
    core::BackendClient &backend() const;

    dashboards::FirstLoadReport m_report;
    core::BackendClient *m_client;
    AdminSummaryFigures _data;
    bool _showCountLoading = true;
    bool _hasLoadedData = false;
    std::optional<QString> _associationId;
    std::optional<QString> _userId;
    QPointer<core::RealtimeChannel> m_usersChannel, m_requestsChannel, m_meetingsChannel;
    bool _isSubscribed = false;
    QVariantAnimation *_blurAnimationController = nullptr;
    QGridLayout *m_grid = nullptr;
    QPointer<QWidget> m_liveCard;
    bool m_liveCardDark = false;
    bool m_narrow = false;
};

} // namespace assoc_admin
} // namespace kelmar
