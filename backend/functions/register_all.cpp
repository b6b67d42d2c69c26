/*
 * Fills one registry by calling the register function of each of the ten groups in turn; a new
 * group needs both its header here and its call below.
 */
#include "functions/billing_functions.h"
#include "functions/console_functions.h"
#include "functions/finance_functions.h"
#include "functions/function_registry.h"
#include "functions/lifecycle_functions.h"
#include "functions/live_meeting_functions.h"
#include "functions/membership_functions.h"
#include "functions/onboarding_functions.h"
#include "functions/plan_console_functions.h"
#include "functions/profile_functions.h"
#include "functions/support_functions.h"

namespace kelmar::backend {

void registerAllFunctions(FunctionRegistry &registry) {
    // Each call receives the same registry by reference and adds its own names to it, so nothing
    // is returned or merged afterwards.
    registerOnboardingFunctions(registry);
    registerLifecycleFunctions(registry);
    registerBillingFunctions(registry);
    registerMembershipFunctions(registry);
    registerProfileFunctions(registry);
    registerFinanceFunctions(registry);
    registerLiveMeetingFunctions(registry);
    registerConsoleFunctions(registry);
    registerSupportFunctions(registry);
    registerPlanConsoleFunctions(registry);
}

} // namespace kelmar::backend
