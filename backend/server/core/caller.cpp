/*
 * Turns an HTTP request into a database role with its claims, or into a ready 401 answer. The time
 * zone and client address are read first, then the API key is compared with the two configured
 * keys, and last the bearer token settles the identity. A token that differs from the key
 * overrides the role the key would give; without one, the key alone picks between service_role and
 * anon.
 */
#include "core/caller.h"

#include "auth/jwt.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace kelmar::backend {

namespace {

HttpResponse unauthorized(const QString &code, const QString &message, const QString &hint = {})
{
    HttpResponse r = restError(401, code, message, {}, hint);
    r.setHeader("WWW-Authenticate", "Bearer");
    return r;
}

} // namespace

QString preferredTimeZone(const HttpRequest &request)
{
    // The name must start the header or follow a comma, semicolon or space: "return=minimal,
    // timezone=Europe/Berlin" yields Europe/Berlin, while "xtimezone=Europe/Berlin" yields
    // nothing.
    static const QRegularExpression tzRe(QStringLiteral("(?:^|[,;\\s])timezone=([A-Za-z0-9_+\\-/]+)"));
    const QString prefer = QString::fromUtf8(request.header("prefer"));
    const auto m = tzRe.match(prefer);
    if (!m.hasMatch())
        return {};
    const QString zone = m.captured(1);
    if (!QTimeZone(zone.toUtf8()).isValid())
        return {};
    return zone;
}

QString clientAddress(const HttpRequest &request)
{
    QString peer = request.peer;
    if (peer.startsWith(QLatin1String("::ffff:")))
        peer = peer.mid(7);
    return peer.isEmpty() ? QStringLiteral("unknown") : peer;
}

std::variant<Caller, HttpResponse> authenticate(const Backend &backend, const HttpRequest &request,
                                                KeyRule rule)
{
    Caller caller;
    caller.identity.timeZone = preferredTimeZone(request);
    caller.identity.clientAddress = clientAddress(request);
    QByteArray apikey = request.header("apikey");
    if (apikey.isEmpty())
        apikey = request.queryValue(QStringLiteral("apikey")).toUtf8();

    // Stays false when no key was sent, so under KeyRule::Optional a request with neither key nor
    // token ends up as anon.
    bool keyIsService = false;
    if (!apikey.isEmpty()) {
        if (constantTimeEquals(apikey, backend.serviceKey()))
            keyIsService = true;
        else if (!constantTimeEquals(apikey, backend.anonKey()))
            return unauthorized("PGRST301", QStringLiteral("Invalid API key"),
                                QStringLiteral("Double check your Supabase `anon` or "
                                               "`service_role` API key."));
    } else if (rule == KeyRule::Required) {
        return unauthorized("PGRST301", QStringLiteral("No API key found in request"),
                            QStringLiteral("No `apikey` request header or url param was found."));
    }

    QByteArray auth = request.header("authorization");
    QByteArray token;
    if (!auth.isEmpty()) {
        if (!auth.startsWith("Bearer ") && !auth.startsWith("bearer "))
            return unauthorized("PGRST301", QStringLiteral("Authorization header must be a "
                                                           "Bearer token"));
        token = auth.mid(7).trimmed();
    }
    // A client may repeat its API key as the bearer token. That case is settled here and does not
    // reach verifyJwt, so the key itself need not be a JWT.
    if (token.isEmpty() || token == apikey) {
        caller.identity.role = keyIsService ? QStringLiteral("service_role") : QStringLiteral("anon");
        caller.identity.claims.insert("role", caller.identity.role);
        return caller;
    }
    QString error;
    auto claims = verifyJwt(token, backend.secrets().jwtSecret, &error);
    if (!claims) {
        // The code hangs on the exact error text from verifyJwt: if that wording changed, an
        // expired token would be answered with PGRST301 instead of PGRST303.
        const QString code = error == QLatin1String("JWT expired") ? "PGRST303" : "PGRST301";
        return unauthorized(code, error);
    }
    caller.identity.role = claims->value("role").toString();
    caller.identity.claims = *claims;
    // Only this role must carry a sub claim. For other roles userId and email stay empty, so
    // hasUser() is false.
    if (caller.identity.role == QLatin1String("authenticated")) {
        caller.userId = claims->value("sub").toString();
        caller.email = claims->value("email").toString();
        if (caller.userId.isEmpty())
            return unauthorized("PGRST301", QStringLiteral("invalid JWT: missing sub claim"));
    }
    return caller;
}

} // namespace kelmar::backend
