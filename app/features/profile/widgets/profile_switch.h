// The on/off switch of the profile page's preference rows, in the profile's accent colour.
#pragma once

#include "core/widgets/switch_button.h"

namespace kelmar::profile {

class ProfileSwitch final : public core::SwitchButton {
    Q_OBJECT
public:
    explicit ProfileSwitch(QWidget *parent = nullptr);
};

} // namespace kelmar::profile
