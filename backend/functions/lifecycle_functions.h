// The server side of an association's lifecycle, each callable only by an administrator of the
// association it acts on:
//   association-closure-management        pause the association, or resume it when one of its
//                                         administrators signs in;
//   inactive-association-restore          reopen an inactive association along the recovery
//                                         path the server works out itself;
//   association-admin-delete-association  delete the association, its users, their logins and
//                                         its stored files, all or nothing;
//   subscription-email-notify             mail a subscription change to the association.
#pragma once

#include "functions/function_registry.h"

namespace kelmar::backend {

class LifecycleFunctions {
public:
    // Longest text of a notice field that goes into a mail.
    static constexpr int kMaxNoticeField = 300;

    QCoro::Task<HttpResponse> closureManagement(FunctionCall call);
    QCoro::Task<HttpResponse> restoreInactive(FunctionCall call);
    QCoro::Task<HttpResponse> deleteAssociation(FunctionCall call);
    QCoro::Task<HttpResponse> subscriptionNotice(FunctionCall call);
};

void registerLifecycleFunctions(FunctionRegistry &registry);

} // namespace kelmar::backend
