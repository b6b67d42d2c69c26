#include "rest/rest_api.h"

#include "core/backend.h"

namespace kelmar::backend {

void installRest(Backend &backend)
{
    Q_UNUSED(backend);
}

} // namespace kelmar::backend
