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

#include "auth/sign_in_limiter.h"
#include "functions/function_registry.h"

namespace kelmar::backend {

class LifecycleFunctions {
public:
    // Longest text of a notice field that goes into a mail.
    static constexpr int kMaxNoticeField = 300;
    // Subscription notices one association may send within the window: a plan change sends
    // one, so more than a few an hour is somebody filling the association's mailboxes.
    static constexpr int kMaxNoticesPerAssociation = 20;
    static constexpr qint64 kNoticeWindowMs = 60 * 60 * 1000;

    LifecycleFunctions();

    QCoro::Task<HttpResponse> closureManagement(FunctionCall call);
    QCoro::Task<HttpResponse> restoreInactive(FunctionCall call);
    QCoro::Task<HttpResponse> deleteAssociation(FunctionCall call);
    QCoro::Task<HttpResponse> subscriptionNotice(FunctionCall call);

    // Mails the notice fields of `body` to the association's contact address and
    // administrators, when `callerId` administers `associationId`.
    QCoro::Task<HttpResponse> sendNotice(Backend &backend, DbIdentity identity, QString callerId,
                                         QString associationId, QJsonObject body);

private:
    SignInLimiter m_notices;
};

void registerLifecycleFunctions(FunctionRegistry &registry);

} // namespace kelmar::backend
