// One dashboard refresh at a time: a second request while one runs is dropped, and listeners
// see the flag go up once and down once per refresh. Each dashboard owns its own.
#pragma once

#include "core/providers/notifier.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kelmar {

class RefreshService : public core::Notifier {
    Q_OBJECT
public:
    using LoadAction = std::function<QCoro::Task<>()>;
    using ErrorCallback = std::function<void(const QString &error)>;
    using SuccessCallback = std::function<void()>;

    explicit RefreshService(QObject *parent = nullptr);

    bool isRefreshing() const { return m_isRefreshing; }

    // A failed load or success callback is printed and handed to `onError`; a failure of
    // `onError` itself is passed on after the flag is cleared.
    QCoro::Task<> refreshDashboard(LoadAction load, ErrorCallback onError,
                                   SuccessCallback onSuccess);

private:
    void setRefreshing(bool on);

    bool m_isRefreshing = false;
};

} // namespace kelmar
