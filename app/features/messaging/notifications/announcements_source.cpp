/*
 * Reads the association id and the pages of announcements from the backend, and holds the one
 * source that the whole process shares. The id found by the first function is what the second
 * filters by. Neither catches anything, so a failed request surfaces where the caller awaits it.
 */
#include "features/messaging/notifications/announcements_source.h"

#include "core/backend/backend_client.h"
#include "core/services/own_user_row.h"
#include "features/messaging/notifications/signed_in_user.h"

#include <QJsonArray>

namespace kelmar::messaging {

namespace {

QCoro::Task<std::optional<QString>> resolveFromBackend() {
    const std::optional<QString> me = signedInUser();
    if (!me)
        co_return std::nullopt;
    auto readOwnUserRowTask = core::readOwnUserRow(core::BackendClient::instance(), *me,
                                                   QStringLiteral("association_id"));
    const std::optional<QJsonObject> row = co_await readOwnUserRowTask;
    if (!row)
        co_return std::nullopt;
    const QJsonValue value = row->value(QStringLiteral("association_id"));
    // An empty id counts as none, so callers never go on to ask for the announcements of an
    // association with a blank id.
    if (!value.isString() || value.toString().isEmpty())
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<QList<QJsonObject>> fetchFromBackend(QString associationId, int offset, int count) {
    // range() includes both ends, hence the minus one: offset 20 with count 20 asks for rows 20 to
    // 39.
    const core::PostgrestQuery query = core::BackendClient::instance()
                                           .from(QStringLiteral("announcements"))
                                           .select(QStringLiteral("*"))
                                           .eq(QStringLiteral("association_id"), associationId)
                                           .order(QStringLiteral("created_at"), false)
                                           .range(offset, offset + count - 1);
    const QJsonArray rows = co_await query.rows();
    QList<QJsonObject> out;
    // Every element yields one entry, so the size of the result equals the number of rows
    // received, which the controller compares with the page size.
    for (const QJsonValue &row : rows)
        out << row.toObject();
    co_return out;
}

} // namespace

AnnouncementsSource AnnouncementsSource::backend() {
    return {&resolveFromBackend, &fetchFromBackend};
}

AnnouncementsSource &announcementsSource() {
    static AnnouncementsSource source = AnnouncementsSource::backend();
    return source;
}

// The previous source is copied out before the assignment overwrites it, so a test can put it back
// afterwards.
AnnouncementsSource replaceAnnouncementsSource(AnnouncementsSource next) {
    AnnouncementsSource previous = announcementsSource();
    announcementsSource() = std::move(next);
    return previous;
}

} // namespace kelmar::messaging
