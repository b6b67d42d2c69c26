/*
 * Builds the error replies of the auth routes. Named constructors fix the HTTP status, the error
 * code and the text of each refusal, and toResponse turns such a value into a JSON reply. Failed
 * statements come in through fromDatabase, which asks databaseFault first and falls back to
 * unexpected.
 */
#include "auth/auth_error.h"

namespace kelmar::backend {

// The numeric status goes out as the member `code`, while the string field `code` goes out as
// `error_code`.
QJsonObject AuthError::toJson() const {
    QJsonObject o{{"code", status}, {"error_code", code}, {"msg", message}};
    // Extra members go in last, so one that shares a name with a standard member replaces it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

HttpResponse AuthError::toResponse() const {
    HttpResponse r = HttpResponse::json(status, toJson());
    // HTTP wants a 401 to name the scheme the client should use. This covers noAuthorization and
    // badJwt; the 403 replies carry no challenge.
    if (status == 401)
        r.setHeader("WWW-Authenticate", "Bearer");
    return r;
}

AuthError AuthError::invalidCredentials() {
    return {400, "invalid_credentials", "Invalid login credentials", {}};
}

AuthError AuthError::emailNotConfirmed() {
    return {400, "email_not_confirmed", "Email not confirmed", {}};
}

AuthError AuthError::userAlreadyExists() {
    return {422, "user_already_exists", "User already registered", {}};
}

// For changed addresses and accounts made by an administrator; a visitor's own sign-up gets
// userAlreadyExists instead.
AuthError AuthError::emailExists() {
    return {422, "email_exists", "A user with this email address has already been registered", {}};
}

AuthError AuthError::userNotFound() {
    return {404, "user_not_found", "User not found", {}};
}

AuthError AuthError::userBanned() {
    return {400, "user_banned", "User is banned", {}};
}

AuthError AuthError::refreshTokenNotFound() {
    return {400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found", {}};
}

AuthError AuthError::refreshTokenAlreadyUsed() {
    return {400, "refresh_token_already_used", "Invalid Refresh Token: Already Used", {}};
}

AuthError AuthError::validation(const QString &message) {
    return {400, "validation_failed", message, {}};
}

AuthError AuthError::invalidEmail() {
    return validation(QStringLiteral("Unable to validate email address: invalid format"));
}

AuthError AuthError::badJson() {
    return {400, "bad_json", "Could not parse request body as JSON", {}};
}

AuthError AuthError::noAuthorization() {
    return {401, "no_authorization", "This endpoint requires a valid Bearer token", {}};
}

AuthError AuthError::badJwt(const QString &message) {
    return {401, "bad_jwt", message, {}};
}

AuthError AuthError::sessionNotFound() {
    return {403, "session_not_found", "Session from session_id claim in JWT does not exist", {}};
}

AuthError AuthError::notAdmin() {
    return {403, "not_admin", "User not allowed", {}};
}

AuthError AuthError::rateLimited() {
    return {429, "over_request_rate_limit", "Request rate limit reached", {}};
}

AuthError AuthError::emailRateLimited() {
    return {429, "over_email_send_rate_limit", "Email rate limit exceeded", {}};
}

AuthError AuthError::otpExpired() {
    return {403, "otp_expired", "Email link is invalid or has expired", {}};
}

// A fault with a status other than 503 goes out as storage_full, so a further kind of fault would
// carry that code too.
AuthError AuthError::fromDatabase(const PgError &error, const QString &what) {
    if (const auto fault = databaseFault(error))
        return {fault->status,
                fault->status == 503 ? QStringLiteral("service_unavailable")
                                     : QStringLiteral("storage_full"),
                fault->text,
                {}};
    return unexpected(QStringLiteral("Database error %1").arg(what));
}

AuthError AuthError::unexpected(const QString &message) {
    return {500, "unexpected_failure", message, {}};
}

} // namespace kelmar::backend
