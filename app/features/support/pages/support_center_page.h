// The support desk. It stands in under its own name, built with exactly the arguments the
// callers give, and shows its title over the "Coming Soon" card until the feature is built.
#pragma once

#include "features/shared/widgets/coming_soon_card.h"

namespace kelmar::support {

class SupportCenterPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit SupportCenterPage(QWidget *parent = nullptr);
};

} // namespace kelmar::support
