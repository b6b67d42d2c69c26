/*
 * Runs the caller's load between raising and lowering a flag, notifying listeners at both changes.
 * Failures are gathered first and reported after the try block, so the flag comes down on each
 * path.
 */
#include "core/services/refresh_service.h"

#include <QDebug>
#include <QPointer>

#include <exception>

namespace kelmar {

RefreshService::RefreshService(QObject *parent)
    : core::Notifier(parent) {}

void RefreshService::setRefreshing(bool on) {
    m_isRefreshing = on;
    notifyListeners();
}

QCoro::Task<> RefreshService::refreshDashboard(LoadAction load, ErrorCallback onError,
                                               SuccessCallback onSuccess) {
    if (m_isRefreshing)
        co_return;
    // The service may be destroyed while the load runs, so the flag is touched afterwards only
    // through this pointer.
    QPointer<RefreshService> self(this);
    setRefreshing(true);
    QString error;
    // Kept apart from the text, since an exception's message may be empty.
    bool failed = false;
    try {
        QCoro::Task<> loading = load();
        co_await loading;
        if (onSuccess)
            onSuccess();
    } catch (const std::exception &e) {
        failed = true;
        error = QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
        error = QStringLiteral("unknown error");
    }
    if (failed) {
        qWarning().noquote() << QStringLiteral("Refresh error: ") + error;
        try {
            if (onError)
                onError(error);
        } catch (...) {
            if (self)
                self->setRefreshing(false);
            throw;
        }
    }
    if (self)
        self->setRefreshing(false);
}

} // namespace kelmar
