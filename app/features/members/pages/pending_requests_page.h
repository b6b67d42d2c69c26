// The administrator's queue of pending join requests: accept within the plan's member limit
// (the server sends the registration invitation), reject with an optional reason (a notice,
// then the request is deleted) or query the applicant by e-mail. Finds the association through
// the signed-in user's own row; reloads after each accept and reject and on "Retry".
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace kelmar::core {
class RealtimeChannel;
}

namespace kelmar::members {

// The member-limit check's outcome: the counts and the plans to offer, or only `error` (with
// `canAddMore` true) when the check failed.
struct MemberLimitCheck {
    bool canAddMore = true;
    int currentMemberCount = 0;
    double memberLimit = 0;
    QString currentPlan;
    QString currentPlanDisplayName;
    QJsonArray availablePlans;
    QString associationId;
    std::optional<QString> error;
};

class PendingRequestsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int narrowWidth = 600;
    static constexpr int unlimitedMembers = 999999;

    explicit PendingRequestsPage(QWidget *parent = nullptr);
    ~PendingRequestsPage() override;

    // "<n> days ago", else "<n> hours ago", else "<n> minutes ago" (whole units, plural kept).
    static QString ageBadge(const QDateTime &createdAt, const QDateTime &now);
    // What opens the subscription page; tests answer it.
    static std::function<QWidget *()> &subscriptionPageFactory();

    bool isLoading() const { return m_isLoading; }
    const QJsonArray &requests() const { return m_requests; }
    // Whether the page hears of requests made or answered elsewhere while it is open.
    bool isListening() const;

    // `silent` keeps the list on screen while it is read again.
    QCoro::Task<> _loadRequests(bool silent = false);
    QCoro::Task<MemberLimitCheck> _checkMemberLimitAndGetPlans();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _acceptRequest(QJsonObject request);
    QCoro::Task<> _showUpgradeDialog(MemberLimitCheck check);
    QCoro::Task<> _rejectRequest(QJsonObject request);
    QCoro::Task<> _sendQuery(QJsonObject request);
    QWidget *_showLoadingDialog(const QString &message);
    QCoro::Task<QString> associationName(QString associationId);
    // Closes the loading dialog and shows the action's snack bar; true when it succeeded.
    bool reportOutcome(QWidget *loading, const std::optional<QString> &failure,
                       const QString &success, const QColor &colour, const QString &snackName);
    void sync();
    QWidget *requestCard(const QJsonObject &request);
    // Reads the list again on every change of the association's requests, while the page lives.
    void listen(const QString &associationId);

    QJsonArray m_requests;
    bool m_isLoading = true;
    bool m_tight = false;
    std::optional<QString> m_error;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
    QPointer<core::RealtimeChannel> m_channel;
};

} // namespace kelmar::members
