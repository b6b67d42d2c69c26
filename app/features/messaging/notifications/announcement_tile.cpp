/*
 * Builds one tile from a row in a single pass, as a tree of ordinary widgets: the icon on the
 * left, and beside it a column of title, description and a small line with the age. Nothing holds
 * on to the row, so a changed announcement needs a new tile; only the age label keeps a function
 * for working out its text again. The tile comes back without a parent, and the caller has to give
 * it one.
 */
#include "features/messaging/notifications/announcement_tile.h"

#include "core/platform/clock.h"
#include "core/services/activity_log_service.h"
#include "core/theme/material_icons.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/relative_time.h"
#include "features/messaging/notifications/list_parts.h"
#include "features/messaging/notifications/notification_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kelmar::messaging {

namespace {
const QColor kMuted(0x9A, 0xA3, 0xB4);
} // namespace

QWidget *announcementTile(const QJsonObject &row, const QString &title,
                          AnnouncementTileOptions options) {
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("announcementTile"));
    auto *line = new QHBoxLayout(tile);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(12);

    // Settled once, against the clock at the moment of building: a tile that stays on screen keeps
    // this colour even while its age text moves on.
    const QColor color = announcementAgeColor(row, platform::clock().now());
    QColor tint = color;
    tint.setAlphaF(0.1);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("announcementIcon"));
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    // The style sheet needs the HexArgb form, since the default name() leaves out the alpha and
    // the tint would come out opaque.
    icon->setStyleSheet(
        QStringLiteral("background:%1;border-radius:10px;").arg(tint.name(QColor::HexArgb)));
    icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("campaign"), 22, color));
    icon->setProperty("iconColor", color);
    line->addWidget(icon, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        plainTextLabel(title, QStringLiteral("announcementTitle"), 14, {}, QFont::DemiBold));
    const QString description = textOf(row.value(QStringLiteral("description")));
    QLabel *body = plainTextLabel(description, QStringLiteral("announcementDescription"), 13,
                                  QColor(0x5A, 0x6B, 0x7C));
    // Limits the height rather than the text: with a line spacing of 16 and two lines the label
    // gets at most 34 pixels, and what does not fit is clipped without an ellipsis. Zero or less
    // sets no limit.
    if (options.descriptionLines > 0)
        body->setMaximumHeight(body->fontMetrics().lineSpacing() * options.descriptionLines + 2);
    texts->addWidget(body);

    auto *meta = new QHBoxLayout;
    meta->setSpacing(4);
    auto *clock = new QLabel;
    clock->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("access_time"), 14, QColor(0x9A, 0xA3, 0xB4)));
    meta->addWidget(clock);
    QLabel *age = plainTextLabel({}, QStringLiteral("announcementAge"), 12, kMuted);
    // The function owns a copy of the timestamp, because `row` is only a reference that may be
    // gone when the age is next asked for.
    core::keepRelativeTime(age, [created = textOf(row.value(QStringLiteral("created_at")))] {
        return ActivityLogService::formatTimeAgo(created);
    });
    meta->addWidget(age);
    if (options.withUser) {
        meta->addWidget(plainTextLabel(QStringLiteral("•"), {}, 12, kMuted));
        auto *person = new QLabel;
        person->setPixmap(
            core::MaterialIcons::pixmap(QStringLiteral("person"), 14, QColor(0x9A, 0xA3, 0xB4)));
        meta->addWidget(person);
        QString user = textOf(row.value(QStringLiteral("user_name")));
        // A missing, null or non-string name becomes "Unknown"; an empty string is still a string
        // and is not replaced.
        if (!row.value(QStringLiteral("user_name")).isString())
            user = QStringLiteral("Unknown");
        auto *name = new ElidedLabel;
        name->setObjectName(QStringLiteral("announcementUser"));
        name->setTextFormat(Qt::PlainText);
        name->setText(user);
        QFont small = name->font();
        small.setPixelSize(12);
        name->setFont(small);
        QPalette muted = name->palette();
        muted.setColor(QPalette::WindowText, kMuted);
        name->setPalette(muted);
        meta->addWidget(name, 1);
    } else {
        // Takes up the width the name would have filled, so that the clock and the age stay
        // together at the left.
        meta->addStretch();
    }
    texts->addLayout(meta);
    line->addLayout(texts, 1);
    return tile;
}

} // namespace kelmar::messaging
