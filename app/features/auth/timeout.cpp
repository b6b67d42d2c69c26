/*
 * Builds the message once, at construction, as UTF-8 bytes that what() can point into.
 */
#include "features/auth/timeout.h"

namespace kelmar::auth {

TimeoutException::TimeoutException(std::chrono::milliseconds limit)
    : m_what(QStringLiteral("TimeoutException after %1 ms: Future not completed")
                 .arg(limit.count())
                 .toUtf8()) {}

} // namespace kelmar::auth
