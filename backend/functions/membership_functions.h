// The server side of accepting a join request:
//   send-member-registration-invitation  {requestId}: for an active administrator of the
//                                        request's association, while it has room under its
//                                        plan's member limit, takes the request out of
//                                        "pending" and mails an invitation whose link opens the
//                                        site's password panel. The person's `users` row is made
//                                        when they choose their password.
// Every answer is {success: true} or {success: false, error: <message for the user>}.
#pragma once

#include "functions/function_registry.h"

namespace kelmar::backend {

class MembershipFunctions {
public:
    QCoro::Task<HttpResponse> sendInvitation(FunctionCall call);
};

void registerMembershipFunctions(FunctionRegistry &registry);

} // namespace kelmar::backend
