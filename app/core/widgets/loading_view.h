// The pages' one loading view: a spinner in the theme's primary colour, centred in whatever room
// the view is given.
#pragma once

#include <QString>

class QWidget;

namespace kelmar::core {

QWidget *loadingView(const QString &objectName, QWidget *parent = nullptr);

} // namespace kelmar::core
