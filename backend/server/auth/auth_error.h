// Errors of the auth service in its wire shape: {"code": <status>, "error_code": ..., "msg": ...}.
#pragma once

#include "db/pg_result.h"
#include "http/http_types.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <utility>

namespace kelmar::backend {

struct AuthError {
    int status = 400;
    QString code;      // error_code, e.g. invalid_credentials
    QString message;   // msg
    QJsonObject extra; // further members, e.g. weak_password: {reasons: [...]}

    QJsonObject toJson() const;
    HttpResponse toResponse() const;

    static AuthError invalidCredentials();
    static AuthError emailNotConfirmed();
    static AuthError userAlreadyExists();
    static AuthError emailExists();
    static AuthError userNotFound();
    static AuthError userBanned();
    static AuthError refreshTokenNotFound();
    static AuthError refreshTokenAlreadyUsed();
    static AuthError validation(const QString &message);
    // An address that is not one, wherever an address is taken.
    static AuthError invalidEmail();
    static AuthError badJson();
    static AuthError noAuthorization();
    static AuthError badJwt(const QString &message);
    static AuthError sessionNotFound();
    static AuthError notAdmin();
    static AuthError rateLimited();
    static AuthError emailRateLimited();
    static AuthError otpExpired();
    static AuthError unexpected(const QString &message);
    // A failed statement of the step `what` ("checking the password"): 503 while the database
    // is unavailable, 507 when its disk is full, otherwise 500 naming the step.
    static AuthError fromDatabase(const PgError &error, const QString &what);
};

// A value or the error that stopped the operation.
template<typename T> struct AuthResult {
    std::optional<AuthError> error;
    T value{};

    AuthResult() = default;
    AuthResult(T v)
        : value(std::move(v)) {}
    AuthResult(AuthError e)
        : error(std::move(e)) {}
    bool ok() const { return !error.has_value(); }
};

} // namespace kelmar::backend
