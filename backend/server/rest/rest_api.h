#pragma once

namespace kelmar::backend {

class Backend;

// Installs the /rest routes on the backend's HTTP front.
void installRest(Backend &backend);

} // namespace kelmar::backend
