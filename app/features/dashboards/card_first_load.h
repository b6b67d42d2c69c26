// What every caching home card does around its first load: find the signed-in user's
// association, and tell the dashboard once that the card is ready, either after the reveal that
// follows a first load or after the first frame of a card drawn from its cache.
#pragma once

#include <QJsonArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace kelmar {
namespace core {
class BackendClient;
class PostgrestQuery;
} // namespace core

namespace dashboards {

// The `users` row's association of `userId`; none without a row or a value. Failures pass on.
QCoro::Task<std::optional<QString>> readAssociationId(core::BackendClient &client, QString userId);

// The rows of `query`, or none when the read failed (printed after `failurePrefix`).
QCoro::Task<std::optional<QJsonArray>> readRows(core::PostgrestQuery query, QString failurePrefix);

// What a card does on a first load without its cached copy. With the association of `userId`
// found: `setAssociation` with it, then `load`, then `subscribe`, each only while `card` lives;
// `finish` in the end whatever happened (a failure is printed), unless the card is gone.
struct FirstCardLoad {
    std::function<void(const QString &associationId)> setAssociation;
    std::function<QCoro::Task<>()> load;
    std::function<void()> subscribe;
    std::function<void()> finish;
};
QCoro::Task<> runFirstCardLoad(QObject *card, core::BackendClient &client,
                               std::optional<QString> userId, FirstCardLoad steps);

class FirstLoadReport {
public:
    explicit FirstLoadReport(std::function<void()> onInitialLoadComplete)
        : m_callback(std::move(onInitialLoadComplete)) {}

    // Runs `revealed` and then reports, `reveal` from now, unless `context` is gone by then.
    void afterReveal(QObject *context, std::chrono::milliseconds reveal,
                     std::function<void()> revealed);
    // Reports once the event loop has drawn the next frame.
    void afterFirstFrame(QObject *context);
    // At most once per card.
    void report();

private:
    std::function<void()> m_callback;
    bool m_reported = false;
};

} // namespace dashboards
} // namespace kelmar
