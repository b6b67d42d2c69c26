// The signed-in user's profile. They stand in under their own names, built with exactly the
// arguments the callers give, and show their title over the "Coming Soon" card until the feature is
// built.
#pragma once

#include "features/shared/widgets/coming_soon_card.h"

namespace kelmar::profile {

class ProfilePage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit ProfilePage(QWidget *parent = nullptr);
};

} // namespace kelmar::profile
