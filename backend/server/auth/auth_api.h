#pragma once

namespace kelmar::backend {

class Backend;

// Installs the /auth routes on the backend's HTTP front.
void installAuth(Backend &backend);

} // namespace kelmar::backend
