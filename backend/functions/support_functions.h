// The support desk's mail:
//   send-notification-email  {to, subject, text}: for active staff only, to the address of a
//                            ticket's requester who accepts mail; the HTML is built here from
//                            the escaped subject and text (a sent `html` is ignored), from
//                            "Kelmar Support", at most 60 mails per caller and hour.
// Answers {ok: true} or {ok: false, error: <reason>}.
#pragma once

#include "functions/function_registry.h"

namespace kelmar::backend {

void registerSupportFunctions(FunctionRegistry &registry);

} // namespace kelmar::backend
