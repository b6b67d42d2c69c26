#include "core/services/own_user_row.h"

#include "core/backend/backend_client.h"
#include "core/services/service_support.h"

#include <QHash>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <memory>
#include <vector>

namespace kelmar::core {

namespace {

struct Flight {
    bool done = false;
    std::optional<QJsonObject> row;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
    QMetaObject::Connection signedOut;
};

// Resumes the joining coroutine once the flight has landed.
struct Landing {
    std::shared_ptr<Flight> flight;
    bool await_ready() const noexcept { return flight->done; }
    void await_suspend(std::coroutine_handle<> waiter) const { flight->waiters.push_back(waiter); }
    void await_resume() const noexcept {}
};

// UI thread only, like every backend call.
QHash<QString, std::shared_ptr<Flight>> &flights() {
    static QHash<QString, std::shared_ptr<Flight>> all;
    return all;
}

void forget(const QString &key, const std::shared_ptr<Flight> &flight) {
    const auto it = flights().constFind(key);
    if (it != flights().constEnd() && it.value() == flight)
        flights().erase(it);
}

} // namespace

QCoro::Task<std::optional<QJsonObject>> readOwnUserRow(BackendClient &client, QString userId,
                                                       QString columns) {
    const QString key = QString::number(quintptr(&client)) + QLatin1Char('\n') + userId +
                        QLatin1Char('\n') + columns;
    if (const std::shared_ptr<Flight> running = flights().value(key)) {
        const Landing landing{running};
        co_await landing;
        if (running->error)
            std::rethrow_exception(running->error);
        // A copy: returning the member itself would move it away from the other readers.
        const std::optional<QJsonObject> row = running->row;
        co_return row;
    }

    const auto flight = std::make_shared<Flight>();
    flights().insert(key, flight);
    flight->signedOut =
        QObject::connect(&client.auth(), &AuthClient::authStateChanged,
                         [key, weak = std::weak_ptr<Flight>(flight)](AuthChangeEvent event) {
                             if (event != AuthChangeEvent::SignedOut)
                                 return;
                             if (const auto f = weak.lock())
                                 forget(key, f);
                         });
    const PostgrestQuery query = client.from("users").select(columns).eq("id", userId);
    try {
        flight->row = co_await query.maybeSingle();
    } catch (...) {
        flight->error = std::current_exception();
    }
    QObject::disconnect(flight->signedOut);
    forget(key, flight);
    flight->done = true;
    const std::vector<std::coroutine_handle<>> waiters = std::move(flight->waiters);
    for (const std::coroutine_handle<> waiter : waiters)
        waiter.resume();
    if (flight->error)
        std::rethrow_exception(flight->error);
    const std::optional<QJsonObject> row = flight->row;
    co_return row;
}

QCoro::Task<std::optional<QJsonObject>> readSignedInUserRow(QString columns) {
    const std::optional<QString> uid = service_support::signedInUserId(nullptr);
    if (!uid)
        co_return std::nullopt;
    co_return co_await readOwnUserRow(BackendClient::instance(), *uid, columns);
}

} // namespace kelmar::core
