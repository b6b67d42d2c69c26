// Small pieces shared by the join and review pages: coloured snack bars, closing the popup a
// widget sits in, and a styled label.
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

#include <chrono>

class QLabel;
class QWidget;

namespace kelmar::membership_ui {

inline const QColor kGreen{0x10, 0xB9, 0x81};
inline const QColor kRed{0xEF, 0x44, 0x44};

// Queues a snack bar with `text` on white over `background` on the navigator of `context`.
void showColoredSnackBar(QWidget *context, const QString &text, const QColor &background,
                         std::chrono::milliseconds duration, const QString &objectName);
// Closes the dialog, sheet or full-screen dialog page that holds `content`.
void closePopup(QWidget *content, const QVariant &result = {});
// A title bar: a back arrow (`backName`) that pops the page, and the title. The arrow is drawn
// in `arrow`, or without one in the theme's text colour (following a theme switch).
QWidget *appBar(QWidget *page, const QString &title, const QString &backName,
                const QColor &arrow = QColor());
// The `columns` of the signed-in user's own `users` row; none without a session or a row.
// Backend failures pass to the caller.
QCoro::Task<std::optional<QJsonObject>> ownUserRow(QString columns);
QLabel *styledLabel(const QString &text, const QString &css, const QString &objectName = {},
                    bool wrap = true);

} // namespace kelmar::membership_ui
