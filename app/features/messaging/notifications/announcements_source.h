// Where the announcements lists read from: the signed-in user's association, and a page of its
// announcements, newest first. The process-wide source reads the backend; tests put a double in
// its place.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kelmar::messaging {

struct AnnouncementsSource {
    // The `association_id` of the signed-in user's `users` row; none without a user, a row or
    // a value. Backend failures pass to the caller.
    std::function<QCoro::Task<std::optional<QString>>()> resolveAssociationId;
    // `count` rows of the association's announcements from `offset`, all columns.
    std::function<QCoro::Task<QList<QJsonObject>>(QString associationId, int offset, int count)>
        fetch;

    static AnnouncementsSource backend();
};

AnnouncementsSource &announcementsSource();
// Puts `next` in place (tests); returns the previous source.
AnnouncementsSource replaceAnnouncementsSource(AnnouncementsSource next);

} // namespace kelmar::messaging
