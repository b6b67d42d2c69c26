/*
 * Turns table entries into rows with a flag, filters rows by name, and styles and draws the pieces
 * of a closed country field. The functions keep no state between calls. The keys "name", "code"
 * and "emoji" written here are read back by the picker sheet, so they have to be changed together.
 */
#include "core/widgets/country_field_parts.h"

#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace kelmar::country_field {

namespace {

constexpr int radius = 10;

} // namespace

QString flag(const QString &code) {
    if (code.size() < 2)
        return QStringLiteral("\U0001F30D");
    // The offset takes 'A' (65) to 127462, U+1F1E6, the first regional indicator, so "US" becomes
    // U+1F1FA U+1F1F8. Case isn't changed, so the code has to be in capitals.
    const char32_t first = char32_t(code.at(0).unicode()) + 127397;
    const char32_t second = char32_t(code.at(1).unicode()) + 127397;
    const char32_t points[] = {first, second};
    return QString::fromUcs4(points, 2);
}

QList<CountryRow> rowsOf(std::span<const Entry> table) {
    QList<CountryRow> list;
    for (const Entry &e : table) {
        const QString code = QString::fromLatin1(e.code);
        list.append({{QStringLiteral("name"), QString::fromUtf8(e.name)},
                     {QStringLiteral("code"), code},
                     {QStringLiteral("emoji"), flag(code)}});
    }
    return list;
}

QList<CountryRow> withNameContaining(const QList<CountryRow> &rows, const QString &search) {
    if (search.isEmpty())
        return rows;
    const QString needle = search.toLower();
    QList<CountryRow> result;
    for (const CountryRow &row : rows) {
        if (row.value(QStringLiteral("name")).toLower().contains(needle))
            result.append(row);
    }
    return result;
}

void setText(QLabel *label, const QString &text, const QFont &font, const QColor &color) {
    label->setText(text);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; }")
                             .arg(color.name(QColor::HexArgb)));
}

void showNoChoice(QLabel *flagLabel, QLabel *nameLabel, const QColor &color, qreal pixelRatio) {
    // Text first, pixmap second: a QLabel holds one or the other, and a new text would clear the
    // icon.
    flagLabel->setText(QString());
    flagLabel->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("public_outlined"), 22, color,
                                                     core::IconStyle::Filled, pixelRatio));
    setText(nameLabel, QStringLiteral("Select Country"), core::AppTypography::font(15), color);
}

void setArrow(QLabel *arrow, const QColor &color, qreal pixelRatio) {
    arrow->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("keyboard_arrow_down"), 24, color,
                                                 core::IconStyle::Filled, pixelRatio));
}

void paintFrame(QWidget *field, const QColor &border, const QBrush &fill) {
    QPainter p(field);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // The half-pixel inset keeps the pen, which is centred on the path, inside the widget: in a
    // field 300 wide the path runs from 0.5 to 299.5 and the line covers 0 to 300.
    p.drawRoundedRect(QRectF(field->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// Qt sends the release to the widget that was pressed even when the pointer has left it, so the
// bounds check lets a user slide off to cancel.
bool isTap(const QWidget *field, const QMouseEvent *event) {
    return event->button() == Qt::LeftButton && field->rect().contains(event->position().toPoint());
}

} // namespace kelmar::country_field
