// The shared loading panel of the billing pages: placeholder blocks while the data loads.
#pragma once

#include <QWidget>

namespace kelmar {

class BillingLoadingState : public QWidget {
    Q_OBJECT
public:
    explicit BillingLoadingState(QWidget *parent = nullptr);
};

} // namespace kelmar
