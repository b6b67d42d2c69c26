// Shared by the core services: the backend client they act through and the way they report a
// swallowed failure.
#pragma once

#include <QLoggingCategory>
#include <QString>

#include <exception>
#include <optional>

namespace kelmar {

namespace core {
class BackendClient;
}

namespace service_support {

// `client`, else the process-wide one; throws std::runtime_error when neither exists.
core::BackendClient &resolveClient(core::BackendClient *client);
// The signed-in user's id on `client` (or the process-wide one), if any.
std::optional<QString> signedInUserId(core::BackendClient *client);
// The text of a caught exception ("unknown error" for one that carries none).
QString failureText(std::exception_ptr error);
// Prints `prefix` followed by the current exception's text (call inside a catch block).
void printFailure(const QString &prefix, std::exception_ptr error);

// The debug console: what a load found, which checks passed, where a tap leads. Silent in a
// normal run; QT_LOGGING_RULES="kelmar.debug=true" shows it. Failures are printed whatever the
// rules.
Q_DECLARE_LOGGING_CATEGORY(debugConsole)

} // namespace service_support
} // namespace kelmar
