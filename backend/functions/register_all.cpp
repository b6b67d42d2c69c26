#include "functions/function_registry.h"
#include "functions/onboarding_functions.h"

namespace kelmar::backend {

void registerAllFunctions(FunctionRegistry &registry)
{
    registerOnboardingFunctions(registry);
}

} // namespace kelmar::backend
