/*
 * Answers a read of a user's row from the first source that fits: the row kept from sign-in, a
 * request already running for the same client, user and columns, or a new request. The caller that
 * starts a request records it as a flight in a shared table; later callers suspend on that flight
 * and are resumed with its row or its exception. The flight table and the kept row are static and
 * unlocked, so the steps between two suspension points count as one.
 */
#include "core/services/own_user_row.h"

#include "core/backend/backend_client.h"
#include "core/services/service_support.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <vector>

namespace kelmar::core {

namespace {

// Held by shared_ptr, because the table drops the flight before its waiters have read the outcome.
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

// Compares the flight as well as the key: after a sign-out a newer flight may sit under the same
// key, and the older one must not remove it when it finishes.
void forget(const QString &key, const std::shared_ptr<Flight> &flight) {
    const auto it = flights().constFind(key);
    if (it != flights().constEnd() && it.value() == flight)
        flights().erase(it);
}

// The sign-in's row while it serves the first screen.
struct KeptRow {
    const BackendClient *client = nullptr;
    QString userId;
    QString columns;
    QJsonObject row;
    QDeadlineTimer until;
    QMetaObject::Connection authChanged;
};

std::optional<KeptRow> &keptRow() {
    static std::optional<KeptRow> kept;
    return kept;
}

// One item of a select list: `alias:source(children)`, the alias and children optional.
struct SelectItem {
    QString key; // the alias, else the source
    QString source;
    std::optional<QList<SelectItem>> children;
};

// The items of a select list; none when it does not parse (unbalanced brackets).
std::optional<QList<SelectItem>> parseSelectList(QStringView text) {
    QList<SelectItem> items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i <= n) {
        // One item up to the next comma at this depth.
        qsizetype depth = 0;
        qsizetype end = i;
        // Commas inside brackets belong to the item: "id,a:b(c,d)" splits into "id" and
        // "a:b(c,d)", since the second comma is met at depth 1.
        for (; end < n; ++end) {
            const QChar c = text[end];
            if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')') && --depth < 0)
                return std::nullopt;
            else if (c == QLatin1Char(',') && depth == 0)
                break;
        }
        if (depth != 0)
            return std::nullopt;
        QStringView item = text.mid(i, end - i).trimmed();
        i = end + 1;
        if (item.isEmpty())
            continue;
        SelectItem parsed;
        const qsizetype open = item.indexOf(QLatin1Char('('));
        QStringView head = open < 0 ? item : item.left(open).trimmed();
        if (open >= 0) {
            // Text after the closing bracket, as in "a(b)c", is refused.
            if (!item.endsWith(QLatin1Char(')')))
                return std::nullopt;
            auto inner = parseSelectList(item.mid(open + 1, item.size() - open - 2));
            if (!inner)
                return std::nullopt;
            parsed.children = std::move(*inner);
        }
        // Looks for the colon in the part before the bracket only, so an alias among the children
        // is not taken for this item's. "a:b" gives key "a" and source "b"; a plain "id" gives
        // "id" for both.
        const qsizetype colon = head.indexOf(QLatin1Char(':'));
        parsed.source = (colon < 0 ? head : head.mid(colon + 1)).trimmed().toString();
        parsed.key = colon < 0 ? parsed.source : head.left(colon).trimmed().toString();
        items.append(std::move(parsed));
    }
    return items;
}

// Holds when each wanted item has a held one with the same key and source, in whatever order, and
// the same goes for its children. Holding "id,a(b,c)" covers "a(c)" but not a bare "a". Names are
// compared as text, so a held "*" covers only a wanted "*".
bool covers(const QList<SelectItem> &held, const QList<SelectItem> &wanted) {
    for (const SelectItem &w : wanted) {
        const auto match = std::find_if(held.begin(), held.end(), [&w](const SelectItem &h) {
            return h.key == w.key && h.source == w.source &&
                   h.children.has_value() == w.children.has_value();
        });
        if (match == held.end() || (w.children && !covers(*match->children, *w.children)))
            return false;
    }
    return true;
}

// Disconnects before clearing, since the connection handle is stored in the row itself. Does
// nothing when no row is kept.
void dropKeptRow() {
    if (keptRow())
        QObject::disconnect(keptRow()->authChanged);
    keptRow().reset();
}

// The kept row when it answers `columns` of `userId` on `client` now.
std::optional<QJsonObject> keptAnswer(const BackendClient &client, const QString &userId,
                                      const QString &columns) {
    const std::optional<KeptRow> &kept = keptRow();
    if (!kept)
        return std::nullopt;
    // No timer clears the row; its age is checked here, at the next read. An expired row is
    // dropped, while one that merely fails to match stays for other callers.
    if (kept->until.hasExpired()) {
        dropKeptRow();
        return std::nullopt;
    }
    if (kept->client != &client || kept->userId != userId ||
        !selectListCovers(kept->columns, columns))
        return std::nullopt;
    return kept->row;
}

} // namespace

// A list that does not parse covers nothing and is covered by nothing, so the caller falls back to
// a request.
bool selectListCovers(const QString &held, const QString &wanted) {
    const auto h = parseSelectList(held);
    const auto w = parseSelectList(wanted);
    return h && w && covers(*h, *w);
}

void keepSignInUserRow(BackendClient &client, QString userId, QString columns, QJsonObject row) {
    // The previous row goes first, with its listener; otherwise that listener would stay connected
    // after its handle was overwritten.
    dropKeptRow();
    KeptRow kept{&client,
                 std::move(userId),
                 std::move(columns),
                 std::move(row),
                 QDeadlineTimer(kSignInUserRowLifeMs),
                 {}};
    // Any change of session (a sign-out, another user) ends it.
    kept.authChanged =
        QObject::connect(&client.auth(), &AuthClient::authStateChanged, [](AuthChangeEvent event) {
            // Other auth events leave the row in place.
            if (event == AuthChangeEvent::SignedOut || event == AuthChangeEvent::SignedIn)
                dropKeptRow();
        });
    keptRow() = std::move(kept);
}

void releaseSignInUserRow() {
    dropKeptRow();
}

QCoro::Task<std::optional<QJsonObject>> readOwnUserRow(BackendClient &client, QString userId,
                                                       QString columns) {
    if (std::optional<QJsonObject> kept = keptAnswer(client, userId, columns))
        co_return kept;
    // The columns enter the key as written, so "id,name" and "id, name" make two flights, although
    // the kept row would treat them as equal.
    const QString key = QString::number(quintptr(&client)) + QLatin1Char('\n') + userId +
                        QLatin1Char('\n') + columns;
    // Taking a copy of the shared_ptr keeps the flight alive for this reader once the table has
    // forgotten it.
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
    // There is no suspension between the lookup above and this insert, so two callers cannot both
    // start the same read.
    flights().insert(key, flight);
    // A sign-out only takes the flight out of the table: the request runs on and those already
    // waiting still get its result. The weak pointer keeps the connection from holding the flight
    // alive.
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
        // Stored rather than thrown here, because the waiters must be resumed before this caller
        // sees the failure.
        flight->error = std::current_exception();
    }
    QObject::disconnect(flight->signedOut);
    // The order matters, as resume() runs each waiter right here. The flight leaves the table
    // first, so a waiter that asks again starts a new read, and the outcome and `done` are set
    // before anyone looks. The handles are moved to a local list, so the loop does not depend on
    // the flight's own.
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

// signedInUserId gives none when there is no process-wide client, so instance() is reached only
// once one exists.
QCoro::Task<std::optional<QJsonObject>> readSignedInUserRow(QString columns) {
    const std::optional<QString> uid = service_support::signedInUserId(nullptr);
    if (!uid)
        co_return std::nullopt;
    auto readOwnUserRowTask = readOwnUserRow(BackendClient::instance(), *uid, columns);
    co_return co_await readOwnUserRowTask;
}

} // namespace kelmar::core
