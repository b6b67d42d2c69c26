#include "functions/billing_functions.h"
#include "functions/function_registry.h"
#include "functions/lifecycle_functions.h"
#include "functions/onboarding_functions.h"

namespace kelmar::backend {

void registerAllFunctions(FunctionRegistry &registry) {
    registerOnboardingFunctions(registry);
    registerLifecycleFunctions(registry);
    registerBillingFunctions(registry);
}

} // namespace kelmar::backend
