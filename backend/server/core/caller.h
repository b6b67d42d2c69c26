// Who is calling: derived from the publishable key and the bearer token of a request.
#pragma once

#include "core/backend.h"

#include <variant>

namespace kelmar::backend {

struct Caller {
    DbIdentity identity;
    QString userId; // `sub` of a user token, empty for anon and service
    QString email;
    bool hasUser() const { return !userId.isEmpty(); }
    bool isService() const { return identity.role == QLatin1String("service_role"); }
};

enum class KeyRule {
    Required, // the apikey header (or query parameter) must be the publishable or service key
    Optional, // browser-opened addresses: no key needed, a token is still honoured
};

// Returns the caller or the 401 answer to send. Tokens: HS256 only, expiry checked.
std::variant<Caller, HttpResponse> authenticate(const Backend &backend, const HttpRequest &request,
                                                KeyRule rule = KeyRule::Required);

// The client's network address as per-client limits count it (IPv4 without its mapped-IPv6
// prefix); "unknown" when the socket gave none.
QString clientAddress(const HttpRequest &request);

// The session time zone asked for with `Prefer: timezone=<IANA zone>`; empty when absent or
// not a valid zone name.
QString preferredTimeZone(const HttpRequest &request);

} // namespace kelmar::backend
