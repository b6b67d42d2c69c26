// The help desk of association users: the association's tickets with counts by state, one
// ticket's conversation, files and timeline, and the actions to open a ticket, reply, attach a
// file, close, reopen a resolved ticket and rate the help. It re-reads when opened, on pull,
// on Retry and after its own actions.
#pragma once

#include "features/support/models/support_models.h"
#include "features/support/pages/support_desk_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace kelmar::support {

class SupportCenterPage final : public SupportDeskPage {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 850;

    explicit SupportCenterPage(QWidget *parent = nullptr);

    QCoro::Task<> _createTicket();
    void _refresh() override;
    QCoro::Task<> _status(QString status);
    QCoro::Task<> _sendReply();
    QCoro::Task<> _rate(int rating);
    void selectTicket(const QString &id) override;

private:
    void watchDetails();
    void sync();
    void syncMetrics(const QList<SupportTicketSummary> &tickets);
    void syncQueue(const QList<SupportTicketSummary> &tickets);
    void syncDetails();
    void syncLayout() override;
    void syncBusy() override { syncDetails(); }

    bool m_compact = false;

    QWidget *m_body = nullptr;
    QWidget *m_detailsPanel = nullptr;
    QVBoxLayout *m_detailsBody = nullptr;
    QPushButton *m_send = nullptr;
    QString m_errorText;
};

} // namespace kelmar::support
