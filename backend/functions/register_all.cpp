#include "functions/function_registry.h"

namespace kelmar::backend {

void registerAllFunctions(FunctionRegistry &registry)
{
    Q_UNUSED(registry);
}

} // namespace kelmar::backend
