// The help desk of association users: the association's tickets with counts by state, one
// ticket's conversation, files and timeline, and the actions to open a ticket, reply, attach a
// file, close, reopen a resolved ticket and rate the help. It re-reads when opened, on pull,
// on Retry and after its own actions.
#pragma once

#include "core/providers/subscription.h"
#include "features/support/models/support_models.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QGridLayout;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kelmar {
class PullToRefresh;
}

namespace kelmar::support {

class SupportCenterPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 850;

    explicit SupportCenterPage(QWidget *parent = nullptr);

    std::optional<QString> selectedTicketId() const { return m_selectedTicketId; }
    bool isSending() const { return m_sending; }
    bool isUploading() const { return m_uploading; }

    QCoro::Task<> _createTicket();
    void _refresh();
    QCoro::Task<> _status(QString status);
    QCoro::Task<> _sendReply();
    QCoro::Task<> _uploadAttachment();
    QCoro::Task<> _rate(int rating);
    void selectTicket(const QString &id);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void watchDetails();
    void sync();
    void syncMetrics(const QList<SupportTicketSummary> &tickets);
    void syncQueue(const QList<SupportTicketSummary> &tickets);
    void syncDetails();
    void syncLayout();
    void snack(const QString &text);

    std::optional<QString> m_selectedTicketId;
    bool m_sending = false;
    bool m_uploading = false;
    bool m_compact = false;

    core::Subscription m_tickets;
    core::Subscription m_details;

    QWidget *m_body = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    PullToRefresh *m_pull = nullptr;
    QVBoxLayout *m_content = nullptr;
    QGridLayout *m_metrics = nullptr;
    QBoxLayout *m_split = nullptr;
    QWidget *m_queue = nullptr;
    QVBoxLayout *m_queueRows = nullptr;
    QWidget *m_detailsPanel = nullptr;
    QVBoxLayout *m_detailsBody = nullptr;
    QWidget *m_composer = nullptr;
    QToolButton *m_attach = nullptr;
    QPlainTextEdit *m_reply = nullptr;
    QPushButton *m_send = nullptr;
    QString m_errorText;
};

} // namespace kelmar::support
