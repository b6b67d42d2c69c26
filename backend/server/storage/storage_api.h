#pragma once

namespace kelmar::backend {

class Backend;

// Installs the /storage routes on the backend's HTTP front.
void installStorage(Backend &backend);

} // namespace kelmar::backend
