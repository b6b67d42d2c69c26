// Pieces the two paged lists share: the centred empty view, the spinner row at the end of a list
// that is loading its next page, the scroll test for the next page, and running a load whose
// failure the lists show nowhere.
#pragma once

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
// A label that shows its text as typed, never as markup: other members write these texts.
QLabel *plainTextLabel(const QString &text, const QString &objectName, const QString &css);
// Starts `task`; a failure is printed to the debug console only.
void runQuietly(QCoro::Task<> task);

} // namespace kelmar::messaging
