// The lines of the dashboards' activity cards and log: an icon tile tinted with its colour, a
// bold first line and the lines under it.
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kelmar::dashboards {

// `lines` after the first are muted; `firstLineCap` bounds the first line's wrapped lines (1 or
// 2; it is cut with an ellipsis).
QWidget *activityRow(const QColor &color, const QString &icon, const QStringList &lines,
                     int firstLineCap, QWidget *parent = nullptr);

// A text column of a row, or empty text when it is missing or not text.
QString rowText(const QJsonObject &row, const char *column);
// "By <user_name>" ("Association user" when missing).
QString byLine(const QJsonObject &row);
// The relative time of `created_at`; a missing or unreadable stamp counts as now.
QString timeAgoOf(const QJsonObject &row);
// Keeps the last line of an activityRow moving on with its relative time: `line` gives it now
// and at every tick of the relative-time ticker. Answers the row.
QWidget *keepLastLineMoving(QWidget *activityRow, std::function<QString()> line);

} // namespace kelmar::dashboards
