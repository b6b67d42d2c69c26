// The one way both help-desk screens reach the backend: tickets, their conversation, timeline,
// files and requester context; creation, replies and notes, status, priority, escalation,
// claiming, attachments and ratings, each followed by its timeline event and, where the other
// side should know, a notice. Failures of the main step reach the caller as exceptions whose
// text the screens show after their own prefix; events, notices and mails never fail a step.
#pragma once

#include "features/support/models/support_models.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

namespace kelmar::core {
class BackendClient;
}

namespace kelmar::support {

// A failure the user is told as it stands ("Your session has expired. ...").
class SupportStateError : public std::runtime_error {
public:
    explicit SupportStateError(const QString &message)
        : std::runtime_error(message.toStdString()) {}
};

class SupportService {
public:
    // On the process-wide backend client, looked up at each call.
    SupportService();
    explicit SupportService(core::BackendClient &client);

    QCoro::Task<QList<SupportTicketSummary>> fetchClientTickets();
    QCoro::Task<QList<SupportTicketSummary>> fetchAllTickets();
    QCoro::Task<SupportTicketDetails> fetchTicketDetails(QString ticketId);
    QCoro::Task<QList<SupportCannedResponse>> fetchCannedResponses();
    QCoro::Task<QString> createTicket(SupportTicketDraft input);
    QCoro::Task<> reply(QString message, QString ticketId, bool internalNote = false);
    QCoro::Task<> updateTicketStatus(QString ticketId, QString status);
    QCoro::Task<> updatePriority(QString ticketId, QString priority);
    QCoro::Task<> escalate(QString ticketId, QString escalationType);
    QCoro::Task<> assignToMe(QString ticketId);
    QCoro::Task<> attachBytes(QByteArray bytes, QString fileName, qint64 fileSize,
                              QString contentType, QString ticketId);
    QCoro::Task<> rateTicket(int rating, QString ticketId);
    QCoro::Task<int> fetchClientUnreadCount();
    QCoro::Task<int> fetchSuperAdminUnreadCount();

    // Every run of characters other than A-Z, a-z, 0-9, ".", "_" and "-" as one "_".
    static QString safeFileName(const QString &name);
    // The content type of a file by its extension, else "application/octet-stream".
    static QString contentTypeFor(const QString &fileName);
    // The notice mail's HTML, title and message escaped.
    static QString noticeHtml(const QString &title, const QString &message);

    struct Context {
        QString userId;
        QString staffRowId; // empty for customers
        QString associationId;
        QString displayName;
        QString email;
        QString role;
        bool staff = false;
    };

private:
    QCoro::Task<Context> _currentUserContext(bool allowSuperAdmin = false);
    QCoro::Task<std::optional<QJsonObject>> _maybeSuperAdmin(QString authUserId);
    QCoro::Task<SupportTicketSummary> _ticketBasic(QString ticketId);
    QCoro::Task<> _updateTicket(QString ticketId, QJsonObject changes);
    QCoro::Task<QString> _nextTicketNumber();
    QCoro::Task<SupportCustomerContext> _customerContext(SupportTicketSummary ticket);
    QCoro::Task<int> _safeCount(QString table, QString column, QString value);
    QCoro::Task<> _event(QString ticketId, QString associationId, QString eventType, QString title,
                         QString description);
    QCoro::Task<> _notifySuperAdmins(QString title, QString message);
    QCoro::Task<> _notifyUser(QString userId, QString associationId, QString title,
                              QString message);
    QCoro::Task<> _sendEmail(QString to, QString subject, QString text);
    QCoro::Task<> _notifyOtherSide(Context context, SupportTicketSummary ticket, QString title,
                                   QString message);

    core::BackendClient &client() const;

    core::BackendClient *m_client = nullptr; // none: the process-wide client at each call
};

} // namespace kelmar::support
