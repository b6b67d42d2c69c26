// The three notices about a join request under review. The invitation is the backend's
// function, whose answer decides whether the acceptance succeeded; the rejection and query
// notices are one plain POST each to the platform web site's e-mail endpoint, on a network
// manager of their own (no retries, no user agent of the backend client), and their outcome is
// only printed.
#pragma once

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace kelmar::core {
class BackendClient;
}

namespace kelmar::members {

// A failed invitation, carrying the reason for the administrator.
class EmailServiceException : public std::runtime_error {
public:
    explicit EmailServiceException(const QString &message)
        : std::runtime_error(message.toStdString()) {}
};

class EmailService {
public:
    // The values of a notice, in the order they are sent.
    using Fields = QList<QPair<QString, QJsonValue>>;

    static constexpr std::chrono::milliseconds kRequestTimeout{30'000};

    // The endpoint is the site address of `client`'s configuration (else the process-wide
    // client's) followed by /api/send-email.php.
    explicit EmailService(core::BackendClient *client = nullptr,
                          std::chrono::milliseconds timeout = kRequestTimeout);

    QUrl endpoint() const { return m_endpoint; }

    // Completes when the invitation went out; fails with EmailServiceException (the reply's
    // reason), the backend client's error, or a time-out error.
    QCoro::Task<void> sendCompletionEmail(QString requestId);
    QCoro::Task<void> sendRejectionEmail(QString associationName, QString firstName,
                                         QString lastName, std::optional<QString> reason,
                                         QString email);
    QCoro::Task<void> sendQueryEmail(QString associationId, QString associationName,
                                     QString firstName, QString lastName, QString message,
                                     QString email);

private:
    // The one POST behind the two notices; never fails.
    QCoro::Task<void> _sendRequest(QString type, QString to, Fields data);

    core::BackendClient *m_client;
    std::chrono::milliseconds m_timeout;
    QUrl m_endpoint;
    QNetworkAccessManager m_network;
};

} // namespace kelmar::members
