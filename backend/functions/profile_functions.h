// The server side of removing a login account:
//   delete-user-account  {userId}: for an active administrator of the named user's association,
//                        deletes in one transaction the address's join requests at that
//                        association, its mail log rows and the login account (the users row
//                        goes with it). Anyone else is refused and nothing is deleted.
// Every answer is {ok: true} or {ok: false, error: <message for the user>}.
#pragma once

#include "functions/function_registry.h"

namespace kelmar::backend {

void registerProfileFunctions(FunctionRegistry &registry);

} // namespace kelmar::backend
