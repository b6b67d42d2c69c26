// The outbox as pages of the backend (only with --mail-page): /_mail lists every mail with its
// link, newest first, and /_mail/latest?to=<address> answers the newest mail to one address as
// JSON for tests. Nothing here needs a key: these are pages a developer opens in a browser.
#pragma once

namespace kelmar::backend {

class Backend;

void installMailPage(Backend &backend);

} // namespace kelmar::backend
