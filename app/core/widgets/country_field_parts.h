// What the two country fields (CountryDropdown, CountrySelector) have in common: turning a
// table of codes and names into rows, the name search, and the pieces of the closed field
// that look alike. Each field keeps its own table and its own closed look.
#pragma once

#include "core/widgets/country_picker_sheet.h"

#include <span>

class QFont;
class QLabel;
class QMouseEvent;

namespace kelmar::country_field {

struct Entry {
    const char *code;
    const char *name;
};

// The flag of a code: its first two UTF-16 units moved into the regional indicators; the
// globe for a code shorter than two.
QString flag(const QString &code);

// The rows of a table, in its order, each with its flag.
QList<CountryRow> rowsOf(std::span<const Entry> table);

// Rows whose lower-cased name contains the lower-cased text, in their order; all of them for
// an empty text.
QList<CountryRow> withNameContaining(const QList<CountryRow> &rows, const QString &search);

// A label's text, font and colour, on a transparent background.
void setText(QLabel *label, const QString &text, const QFont &font, const QColor &color);

// The closed field without a choice: a globe icon and "Select Country", in `color`.
void showNoChoice(QLabel *flagLabel, QLabel *nameLabel, const QColor &color, qreal pixelRatio);
void setArrow(QLabel *arrow, const QColor &color, qreal pixelRatio);

// The rounded frame of a closed field.
void paintFrame(QWidget *field, const QColor &border, const QBrush &fill);

// Whether a mouse release is a tap inside the field.
bool isTap(const QWidget *field, const QMouseEvent *event);

} // namespace kelmar::country_field
