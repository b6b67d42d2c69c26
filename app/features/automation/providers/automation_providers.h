// The process-wide automation service and the center's controller. The controller, once
// created, lives for the process: it starts loading at creation and is cleared at sign-out.
#pragma once

#include "core/providers/notifier_provider.h"
#include "core/providers/provider.h"
#include "features/automation/controllers/automation_center_controller.h"

#include <memory>

namespace kelmar::automation {

extern const core::Provider<std::shared_ptr<AutomationCenterService>>
    automationCenterServiceProvider;
extern const core::NotifierProvider<AutomationCenterController> automationCenterControllerProvider;

} // namespace kelmar::automation
