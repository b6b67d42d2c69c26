#include "auth/auth_api.h"

#include "core/backend.h"

namespace kelmar::backend {

void installAuth(Backend &backend)
{
    Q_UNUSED(backend);
}

} // namespace kelmar::backend
