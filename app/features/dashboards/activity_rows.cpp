/*
 * Builds the rows of an activity list and reads their text out of JSON log records. The helpers
 * turn a record into strings, which a caller can pass as the lines of a row. A finished row can
 * then be handed on so that its bottom line keeps its relative time current. That last step finds
 * its label by the object names given while the row is built, so the two must agree.
 */
#include "features/dashboards/activity_rows.h"

#include "core/platform/clock.h"
#include "core/services/activity_log_service.h"
#include "core/services/time_stamps.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/relative_time.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kelmar::dashboards {

// The first line is the bold title, the others are muted. With a `firstLineCap` of 2 and a line
// spacing of 16 the title wraps up to 34 pixels high; at 1 or less it stays on one line.
QWidget *activityRow(const QColor &color, const QString &icon, const QStringList &lines,
                     int firstLineCap, QWidget *parent) {
    const auto &palette = core::AppTheme::current().palette();
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("activityRow"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 6, 0, 6);
    h->setSpacing(12);
    auto *tile = new QLabel(row);
    tile->setObjectName(QStringLiteral("activityIcon"));
    tile->setProperty("icon", icon);
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(core::MaterialIcons::pixmap(icon, 20, color));
    // HexArgb keeps the alpha in the colour name; the default format would drop it and paint the
    // tile solid.
    QColor tint = color;
    tint.setAlphaF(0.12);
    tile->setStyleSheet(
        QStringLiteral("background:%1;border-radius:10px;").arg(tint.name(QColor::HexArgb)));
    h->addWidget(tile, 0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    for (int i = 0; i < lines.size(); ++i) {
        auto *label = new QLabel(lines.at(i), row);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(i == 0 ? QStringLiteral("activityTitle")
                                    : QStringLiteral("activityLine%1").arg(i));
        if (i == 0) {
            label->setStyleSheet(QStringLiteral("font-weight:600;"));
            label->setWordWrap(firstLineCap > 1);
            if (firstLineCap > 1)
                label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * firstLineCap +
                                        2);
        } else {
            label->setStyleSheet(
                QStringLiteral("color:%1;font-size:12px;").arg(palette.mutedText().name()));
        }
        // The label may be cut off in a narrow column, so the tooltip carries the whole line.
        label->setToolTip(lines.at(i));
        // A long line must not widen the card past its column.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        text->addWidget(label);
    }
    h->addLayout(text, 1);
    return row;
}

// A missing column, a null or a number all give an empty string.
QString rowText(const QJsonObject &row, const char *column) {
    const QJsonValue v = row.value(QLatin1String(column));
    return v.isString() ? v.toString() : QString();
}

QString byLine(const QJsonObject &row) {
    const QString name = rowText(row, "user_name");
    return QStringLiteral("By ") + (name.isEmpty() ? QStringLiteral("Association user") : name);
}

// Labels are found in the order they were added, so the last match is the bottom line. A row with
// only a title has no match and is returned unchanged.
QWidget *keepLastLineMoving(QWidget *activityRow, std::function<QString()> line) {
    QLabel *last = nullptr;
    for (QLabel *label : activityRow->findChildren<QLabel *>())
        if (label->objectName().startsWith(QLatin1String("activityLine")))
            last = label;
    if (last)
        core::keepRelativeTime(last, [last, line = std::move(line)] {
            const QString text = line();
            // Without this the tooltip would keep the text from when the row was built.
            last->setToolTip(text);
            return text;
        });
    return activityRow;
}

// A missing or unparsable stamp counts as the current time.
QString timeAgoOf(const QJsonObject &row) {
    // Shown in local time whatever offset the stamp was written with.
    const std::optional<QDateTime> at = parseTimestamp(rowText(row, "created_at"));
    return ActivityLogService::formatTimeAgo(at ? at->toLocalTime() : platform::clock().now());
}

} // namespace kelmar::dashboards
