/*
 * Runs a card's first load as a coroutine and reports its completion through a callback that fires
 * once. Reads either pass their failure on or print it and give none, and runFirstCardLoad turns
 * whatever reaches it into a finished card.
 */
#include "features/dashboards/card_first_load.h"

#include "core/backend/backend_client.h"
#include "core/platform/clock.h"
#include "core/services/own_user_row.h"
#include "core/services/service_support.h"

#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace kelmar::dashboards {

QCoro::Task<std::optional<QString>> readAssociationId(core::BackendClient &client, QString userId) {
    auto readOwnUserRowTask =
        core::readOwnUserRow(client, userId, QStringLiteral("association_id"));
    const std::optional<QJsonObject> row = co_await readOwnUserRowTask;
    // A null or a non-text value counts as no association; an empty text is passed on as found.
    if (row && row->value("association_id").isString())
        co_return row->value("association_id").toString();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonArray>> readRows(core::PostgrestQuery query, QString failurePrefix) {
    try {
        // Awaited inside the try so that a failed read lands in the catch below. An empty result
        // is an empty array, distinct from none.
        co_return co_await query.rows();
    } catch (...) {
        service_support::printFailure(failurePrefix, std::current_exception());
        co_return std::nullopt;
    }
}

QCoro::Task<> runFirstCardLoad(QObject *card, core::BackendClient &client,
                               std::optional<QString> userId, FirstCardLoad steps) {
    // The card can be deleted while the coroutine is suspended, so this is checked again after
    // each wait before a step is called.
    QPointer<QObject> self(card);
    try {
        if (userId) {
            const std::optional<QString> associationId =
                co_await readAssociationId(client, *userId);
            if (self && associationId) {
                steps.setAssociation(*associationId);
                co_await steps.load();
                if (self)
                    steps.subscribe();
            }
        }
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error initializing: "),
                                      std::current_exception());
    }
    // Outside the try, so it is reached without a user, without an association and after a failure
    // too.
    if (self)
        steps.finish();
}

void FirstLoadReport::afterReveal(QObject *context, std::chrono::milliseconds reveal,
                                  std::function<void()> revealed) {
    // The timer holds a bare `this`: the report must live at least as long as `context`.
    platform::clock().singleShot(reveal, context, [this, revealed = std::move(revealed)] {
        if (revealed)
            revealed();
        report();
    });
}

void FirstLoadReport::afterFirstFrame(QObject *context) {
    QTimer::singleShot(0, context, [this] { report(); });
}

void FirstLoadReport::report() {
    if (m_reported)
        return;
    // Set before the callback, so a report made from within it returns at once.
    m_reported = true;
    if (m_callback)
        m_callback();
}

} // namespace kelmar::dashboards
