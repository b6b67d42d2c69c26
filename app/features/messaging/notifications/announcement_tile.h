// One announcement as the announcements page and the dashboard card show it: the announcement
// icon in the colour of its age on a tint of it, the title, the description and the age; the
// page adds who did it. Not tappable.
//
// Object names: "announcementTile", "announcementIcon" (property "iconColor"),
// "announcementTitle", "announcementDescription", "announcementAge", "announcementUser".
#pragma once

#include <QJsonObject>
#include <QString>

class QWidget;

namespace kelmar::messaging {

struct AnnouncementTileOptions {
    bool withUser = false;
    // The card keeps the description to two lines.
    int descriptionLines = 0;
};

QWidget *announcementTile(const QJsonObject &row, const QString &title,
                          AnnouncementTileOptions options);

} // namespace kelmar::messaging
