// The rules a new password must pass: at least as strict as the registration form's field, and
// no longer than bcrypt reads (it ignores every byte after the 72nd).
#pragma once

#include "auth/auth_error.h"

#include <optional>

namespace kelmar::backend {

class PasswordPolicy {
public:
    static constexpr int kMinLength = 8;
    static constexpr int kMaxBytes = 72;

    // The 422 weak_password (or validation) error for `password`, or nothing when it passes.
    static std::optional<AuthError> check(const QString &password);
};

} // namespace kelmar::backend
