#include "storage/storage_api.h"

#include "core/backend.h"

namespace kelmar::backend {

void installStorage(Backend &backend)
{
    Q_UNUSED(backend);
}

} // namespace kelmar::backend
