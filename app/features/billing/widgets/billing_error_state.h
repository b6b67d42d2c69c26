// The error panel of the billing pages: a warning icon, a title, a message and an optional
// action, centred on a card surface at most 480 logical pixels wide.
#pragma once

#include <QWidget>

namespace kelmar {

class BillingErrorState : public QWidget {
    Q_OBJECT
public:
    BillingErrorState(const QString &title, const QString &message, QWidget *action = nullptr,
                      QWidget *parent = nullptr);
};

} // namespace kelmar
