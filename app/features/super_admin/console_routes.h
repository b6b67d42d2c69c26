// The console's own pages, registered into the console's entries and its top bar's avatar by
// the app's composition. Console pages built elsewhere register their entry the same way
// (super_admin::registerConsolePage).
#pragma once

namespace kelmar::super_admin {

void registerConsoleRoutes();

} // namespace kelmar::super_admin
