// The push-notification hook. This build contacts no push provider: initialising and syncing
// the user complete at once, so start-up and the notification settings can call them freely.
#pragma once

#include <qcoro/qcorotask.h>

namespace kelmar {

class OneSignalService {
public:
    static OneSignalService &instance();

    QCoro::Task<> initialize();
    QCoro::Task<> syncCurrentUser(bool appNotificationsEnabled);

private:
    OneSignalService() = default;
};

} // namespace kelmar
