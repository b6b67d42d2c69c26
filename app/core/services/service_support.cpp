/*
 * Finds the client a service should act through and turns caught exceptions into printable text. A
 * client passed in takes precedence over the process-wide one.
 */
#include "core/services/service_support.h"

#include "core/backend/backend_client.h"

#include <QDebug>

#include <stdexcept>

namespace kelmar::service_support {

core::BackendClient &resolveClient(core::BackendClient *client) {
    if (client)
        return *client;
    if (!core::BackendClient::hasInstance())
        throw std::runtime_error("the backend client is not initialised");
    return core::BackendClient::instance();
}

std::optional<QString> signedInUserId(core::BackendClient *client) {
    // Having no client counts as signed out here, where resolveClient would throw.
    if (!client && !core::BackendClient::hasInstance())
        return std::nullopt;
    const core::BackendClient &c = client ? *client : core::BackendClient::instance();
    const std::optional<core::User> user = c.auth().currentUser();
    if (!user || user->id.isEmpty())
        return std::nullopt;
    return user->id;
}

// An exception_ptr can only be read by rethrowing it; a null one falls through to the last line.
QString failureText(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

// The threshold is info, so debug messages stay off by default. printFailure uses the default
// category instead.
Q_LOGGING_CATEGORY(debugConsole, "kelmar.debug", QtInfoMsg)

void printFailure(const QString &prefix, std::exception_ptr error) {
    qWarning().noquote() << prefix + failureText(error);
}

} // namespace kelmar::service_support
