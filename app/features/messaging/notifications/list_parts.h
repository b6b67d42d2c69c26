// Pieces the two paged lists share: the centred empty view, the spinner row at the end of a list
// that is loading its next page, the scroll test for the next page, and running a load whose
// failure the lists show nowhere.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <qcoro/qcorotask.h>

class QLabel;
class QScrollBar;
class QWidget;

namespace kelmar::messaging {

QWidget *emptyListView(const QString &icon, const QString &title, const QString &text);
QWidget *loadingMoreRow(const QString &objectName);
// The scroll position is within `distance` of the end.
bool nearEnd(const QScrollBar *bar, int distance);
// A label that shows its text as typed, never as markup: other members write these texts. Set
// through its font and palette, not a style sheet: the lists may hold a thousand of them.
QLabel *plainTextLabel(const QString &text, const QString &objectName, int pixelSize,
                       const QColor &color = {}, QFont::Weight weight = QFont::Normal);
// Starts `task`; a failure is printed to the debug console only.
void runQuietly(QCoro::Task<> task);

} // namespace kelmar::messaging
