/*
 * Passes kAccent to the shared switch button and adds no behaviour of its own.
 */
#include "features/profile/widgets/profile_switch.h"

#include "features/profile/widgets/profile_style.h"

namespace kelmar::profile {

ProfileSwitch::ProfileSwitch(QWidget *parent)
    : core::SwitchButton(kAccent, parent) {}

} // namespace kelmar::profile
