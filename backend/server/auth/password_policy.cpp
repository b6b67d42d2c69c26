/*
 * Measures a new password in two units, code points for the minimum and UTF-8 bytes for the
 * maximum, and reports the first rule it breaks.
 */
#include "auth/password_policy.h"

#include <QJsonArray>

namespace kelmar::backend {

std::optional<AuthError> PasswordPolicy::check(const QString &password) {
    // Counted in characters as the form counts them, not in UTF-16 units.
    if (password.toUcs4().size() < kMinLength) {
        AuthError e{422,
                    "weak_password",
                    QStringLiteral("Password should be at least %1 characters.").arg(kMinLength),
                    {}};
        e.extra.insert("weak_password", QJsonObject{{"reasons", QJsonArray{"length"}}});
        return e;
    }
    // 40 Cyrillic letters take 80 bytes and are refused here, although they are fewer than 72
    // characters.
    if (password.toUtf8().size() > kMaxBytes) {
        return AuthError{
            422,
            "validation_failed",
            QStringLiteral("Password cannot be longer than %1 characters").arg(kMaxBytes),
            {}};
    }
    return std::nullopt;
}

} // namespace kelmar::backend
