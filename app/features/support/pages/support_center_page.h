// The support desk and the automation center. They stand in under their own names, built with
// exactly the arguments the callers give, and show their title over the "Coming Soon" card until
// the feature is built.
#pragma once

#include "features/shared/widgets/coming_soon_card.h"

namespace kelmar::support {

class SupportCenterPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit SupportCenterPage(QWidget *parent = nullptr);
};

class AutomationCenterPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit AutomationCenterPage(QWidget *parent = nullptr);
};

} // namespace kelmar::support
