/*
 * Gets a failure's text by rethrowing it, as an exception_ptr cannot be read directly.
 */
#include "core/providers/future_provider.h"

#include <exception>

namespace kelmar::core::detail {

QString describeException(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    // A null pointer or an exception not derived from std::exception ends up here.
    return QStringLiteral("Unknown error");
}

} // namespace kelmar::core::detail
