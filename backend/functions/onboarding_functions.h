// The server side of registering an association and of the staff sign-in retry:
//   association-registration   (no session) the association, its free subscription and the
//                              registration record its first administrator's sign-up claims;
//   association-signup-notify  (no session) tells the platform staff of a new registration,
//                              once, after its administrator signed up;
//   super-admin-auth-sync      (no session) says whether a retried sign-in of an active staff
//                              account will succeed. It verifies; it never sets a password.
#pragma once

#include "auth/sign_in_limiter.h"
#include "functions/function_registry.h"

namespace kelmar::backend {

class OnboardingFunctions {
public:
    // Associations one network address may register within the window.
    static constexpr int kMaxRegistrationsPerAddress = 10;
    static constexpr int kRegistrationWindowMinutes = 60;
    // Staff sign-in checks per e-mail address within the window.
    static constexpr int kMaxSyncAttempts = 5;
    static constexpr qint64 kSyncWindowMs = 15 * 60 * 1000;

    OnboardingFunctions();

    QCoro::Task<HttpResponse> registerAssociation(FunctionCall call);
    QCoro::Task<HttpResponse> notifySignup(FunctionCall call);
    QCoro::Task<HttpResponse> syncStaffSignIn(FunctionCall call);

private:
    SignInLimiter m_syncAttempts;
};

void registerOnboardingFunctions(FunctionRegistry &registry);

} // namespace kelmar::backend
