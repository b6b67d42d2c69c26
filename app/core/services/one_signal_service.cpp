/*
 * Both coroutines return without suspending, so an awaiting caller carries on at once and the flag
 * passed in changes nothing.
 */
#include "core/services/one_signal_service.h"

namespace kelmar {

OneSignalService &OneSignalService::instance() {
    static OneSignalService service;
    return service;
}

QCoro::Task<> OneSignalService::initialize() {
    co_return;
}

QCoro::Task<> OneSignalService::syncCurrentUser(bool appNotificationsEnabled) {
    Q_UNUSED(appNotificationsEnabled);
    co_return;
}

} // namespace kelmar
