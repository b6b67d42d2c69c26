// Pausing and deleting the signed-in administrator's association through the backend's
// functions. The server checks the caller and does the work; this side sends the request and
// reads the reply: `ok` true is success, an `error` text is the message shown.
#pragma once

#include "features/associations/services/association_closure_exception.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar {

namespace core {
class BackendClient;
}

class AssociationClosureService {
public:
    // The outcome of a confirmed pause: the retention review date when the reply carried one.
    struct PauseResult {
        std::optional<QDateTime> reviewDate;
    };

    // `client` defaults to the process-wide backend client.
    explicit AssociationClosureService(core::BackendClient *client = nullptr);

    // Completes when the server confirms; AssociationClosureException on a refusal or an error
    // reply; other failures (network, time-out) pass through.
    QCoro::Task<> deleteAssociation(QString confirmationName, QString reason,
                                    std::optional<QString> otherReason) const;
    QCoro::Task<PauseResult> pauseAssociation() const;

    // The reply readings, exposed for tests.
    // The trimmed `error` text of a JSON object, none when missing or blank.
    static std::optional<QString> messageFromPayload(const QJsonValue &payload);
    // Whether the reply is an object whose `ok` is the boolean true.
    static bool isConfirmed(const QJsonValue &payload);
    // Throws AssociationClosureException unless confirmed.
    static void checkDeleteReply(const QJsonValue &payload);
    // A pause the server reports as done stays done even without a readable review date.
    static PauseResult readPauseReply(const QJsonValue &payload);

private:
    core::BackendClient *m_client;
};

} // namespace kelmar
