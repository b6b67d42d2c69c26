// The demo data of the run command (--seed demo). Idempotent: a second run changes nothing.
#pragma once

#include <QString>

namespace kelmar::backend {

class Backend;
class PgConnection;

// Loads the demo data through the administrative connection. The demo password is generated
// once, kept with mode 0600 in DIR/demo-password and returned in `password`.
QString applyDemoSeed(Backend &backend, PgConnection &admin, QString *password);

} // namespace kelmar::backend
