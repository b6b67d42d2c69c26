/*
 * Translates HTTP requests under /auth/v1 into calls of the auth service and turns the results
 * back into responses. A request passes the key check, has its body parsed as a JSON object and is
 * then dispatched on path and method; a mailed verification link is handled before all that. The
 * handlers read their fields, await the service and return either its error or its value. User and
 * logout calls are tied to the account in the bearer token, while administrative ones need a token
 * with the service role. Handlers hold no state between requests beyond references to the backend
 * and the service.
 */
#include "auth/auth_api.h"

#include "auth/jwt.h"
#include "core/backend.h"
#include "core/caller.h"
#include "site/mail_page.h"
#include "site/site_pages.h"

#include <QUrl>

namespace kelmar::backend {

namespace {

constexpr char kPrefix[] = "/auth/v1";

// Where a mailed link leads: the redirect_to query parameter, else the body's.
QString redirectOf(const HttpRequest &request, const QJsonObject &body) {
    // An empty redirect_to in the query counts as absent, so the body's value is used then. With
    // neither, the result is empty and the choice of target is left to the service.
    const QString fromQuery = request.queryValue(QStringLiteral("redirect_to"));
    return fromQuery.isEmpty() ? body.value("redirect_to").toString() : fromQuery;
}

HttpResponse sessionResponse(const AuthSession &s) {
    return HttpResponse::json(200, s.toJson());
}

// The key-value text the service puts into a redirect's fragment.
QString fragmentOf(const QList<QPair<QString, QString>> &items) {
    QStringList parts;
    // Values are percent-encoded so that an '&', '=' or space in an error message cannot split the
    // list: "not found" becomes "not%20found". Keys go in as they are and must be plain names.
    for (const auto &[key, value] : items)
        parts.append(key + '=' + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return parts.join('&');
}

HttpResponse redirect(const QString &target, const QString &fragment) {
    QUrl url(target);
    // Drops a fragment the target already has, so that the result has a single '#': "/page#old"
    // becomes "/page#access_token=...". Browsers do not send the fragment to the server, which
    // keeps the tokens out of the target's request.
    url.setFragment(QString());
    const QByteArray location = url.toEncoded() + '#' + fragment.toLatin1();
    // The body stays generic: the location carries a session.
    HttpResponse r = HttpResponse::text(303, "See Other\n");
    r.setHeader("Location", location);
    // The address may hold live tokens, so the response must not be kept by a cache, nor its
    // address passed on as a referrer.
    r.setHeader("Cache-Control", "no-store");
    r.setHeader("Referrer-Policy", "no-referrer");
    return r;
}

} // namespace

void installAuth(Backend &backend) {
    auto *service = new AuthService(backend);
    // The API object becomes a child of the service and is deleted with it. The route below holds
    // a bare pointer to it, so the service has to live as long as the route can be called.
    auto *api = new AuthApi(backend, *service);
    backend.http().route({}, QStringLiteral("/auth/v1/"),
                         [api](HttpRequest r) { return api->handle(std::move(r)); });
    installSitePages(backend);
    if (backend.config().mailPage)
        installMailPage(backend);
}

AuthApi::AuthApi(Backend &backend, AuthService &service)
    : QObject(&service)
    , m_backend(backend)
    , m_service(service) {}

QByteArray AuthApi::bearer(const HttpRequest &request) {
    const QByteArray auth = request.header("authorization").trimmed();
    // The scheme matches in any letter case, and something must follow it: "bearer abc" gives
    // "abc". A bare "Bearer", another scheme or no header gives an empty token, which the callers
    // have to deal with.
    if (auth.size() > 7 && auth.left(7).compare("bearer ", Qt::CaseInsensitive) == 0)
        return auth.mid(7).trimmed();
    return {};
}

QCoro::Task<HttpResponse> AuthApi::handle(HttpRequest request) {
    // sizeof counts the terminating zero, so one is taken off: 8 characters go, and
    // "/auth/v1/token" becomes "/token".
    const QString path = request.path.mid(int(sizeof(kPrefix)) - 1);
    // Must come before the key check: a link opened from a mail is a plain browser request and
    // brings no API key.
    if (path == QLatin1String("/verify") && request.method == "GET") {
        HttpResponse r = co_await verifyLink(request);
        co_return r;
    }

    // The key is checked apart from the bearer token: the token's faults are answered in this
    // service's own error shape below.
    HttpRequest keyOnly = request;
    // Removed from the copy only; the handlers still read the bearer token from the original
    // request.
    keyOnly.headers.remove("authorization");
    auto caller = authenticate(m_backend, keyOnly, KeyRule::Required);
    if (auto *refusal = std::get_if<HttpResponse>(&caller))
        co_return *refusal;

    // An empty body leaves this object empty, so the handlers read missing fields as empty strings
    // or objects. Valid JSON that is not an object, such as "[1]", is refused like broken JSON.
    QJsonObject body;
    if (!request.body.trimmed().isEmpty()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            co_return AuthError::badJson().toResponse();
        body = doc.object();
    }

    const QByteArray &m = request.method;
    if (path == QLatin1String("/signup") && m == "POST") {
        HttpResponse r = co_await signUp(request, body);
        co_return r;
    }
    if (path == QLatin1String("/token") && m == "POST") {
        HttpResponse r = co_await token(request, body);
        co_return r;
    }
    if (path == QLatin1String("/recover") && m == "POST") {
        HttpResponse r = co_await recover(request, body);
        co_return r;
    }
    if (path == QLatin1String("/verify") && m == "POST") {
        HttpResponse r = co_await verifyPost(body);
        co_return r;
    }
    if (path == QLatin1String("/user") && (m == "GET" || m == "PUT")) {
        HttpResponse r = co_await user(request, body);
        co_return r;
    }
    if (path == QLatin1String("/logout") && m == "POST") {
        HttpResponse r = co_await logout(request);
        co_return r;
    }
    // Taken for any method, so that the role check in admin() comes before the answer for an
    // unknown administrative path or method.
    if (path.startsWith(QLatin1String("/admin/")) || path == QLatin1String("/invite")) {
        HttpResponse r = co_await admin(request, path, body);
        co_return r;
    }
    if (path == QLatin1String("/settings") && m == "GET") {
        // Only mailer_autoconfirm follows the configuration; the other values are fixed.
        co_return HttpResponse::json(
            200, QJsonObject{{"external", QJsonObject{{"email", true}, {"phone", false}}},
                             {"disable_signup", false},
                             {"mailer_autoconfirm", m_backend.config().autoConfirm},
                             {"phone_autoconfirm", false},
                             {"sms_provider", ""}});
    }
    if (path == QLatin1String("/health") && m == "GET") {
        co_return HttpResponse::json(
            200, QJsonObject{{"name", "GoTrue"},
                             {"version", "kelmar-local"},
                             {"description", "Local auth service of kelmar-backend"}});
    }
    // Also reached by a known path with the wrong method, so GET /token answers 404 rather than
    // 405.
    co_return AuthError{404, "not_found", "Not Found", {}}.toResponse();
}

QCoro::Task<HttpResponse> AuthApi::signUp(HttpRequest request, QJsonObject body) {
    const QString redirectTo = redirectOf(request, body);
    // Refused only when the phone stands alone. A body with both phone and email goes on as an
    // email signup, and the phone is not passed on.
    if (body.contains("phone") && !body.contains("email"))
        co_return AuthError{400, "phone_provider_disabled", "Phone signups are disabled", {}}
            .toResponse();
    const QString email = body.value("email").toString();
    const QString password = body.value("password").toString();
    const QJsonObject data = body.value("data").toObject();
    const QString client = clientAddress(request);
    AuthResult<QJsonObject> r =
        co_await m_service.signUp(email, password, data, redirectTo, client);
    if (!r.ok())
        co_return r.error->toResponse();
    co_return HttpResponse::json(200, r.value);
}

QCoro::Task<HttpResponse> AuthApi::token(HttpRequest request, QJsonObject body) {
    // The grant type is read from the query alone; credentials and the refresh token come from the
    // body.
    const QString grant = request.queryValue(QStringLiteral("grant_type"));
    if (grant == QLatin1String("password")) {
        const QString email = body.value("email").toString();
        const QString password = body.value("password").toString();
        const QString client = clientAddress(request);
        AuthResult<AuthSession> r = co_await m_service.signInWithPassword(email, password, client);
        if (!r.ok())
            co_return r.error->toResponse();
        co_return sessionResponse(r.value);
    }
    if (grant == QLatin1String("refresh_token")) {
        const QByteArray refreshToken = body.value("refresh_token").toString().toUtf8();
        AuthResult<AuthSession> r = co_await m_service.refresh(refreshToken);
        if (!r.ok())
            co_return r.error->toResponse();
        co_return sessionResponse(r.value);
    }
    co_return AuthError{400, "unsupported_grant_type", "unsupported_grant_type", {}}.toResponse();
}

QCoro::Task<HttpResponse> AuthApi::recover(HttpRequest request, QJsonObject body) {
    const QString redirectTo = redirectOf(request, body);
    const QString email = body.value("email").toString();
    // An address that normalises to nothing is refused here, before the service is asked to do
    // anything.
    if (AuthService::normalizeEmail(email).isEmpty())
        co_return AuthError::invalidEmail().toResponse();
    const QString client = clientAddress(request);
    AuthResult<bool> r = co_await m_service.recover(email, redirectTo, client);
    if (!r.ok())
        co_return r.error->toResponse();
    // The success body is an empty object, so it says nothing about the account.
    co_return HttpResponse::json(200, QJsonObject{});
}

QCoro::Task<HttpResponse> AuthApi::verifyLink(HttpRequest request) {
    // The link may name its secret either way, and "token" wins if both are present. verifyPost()
    // prefers "token_hash" instead.
    QString token = request.queryValue(QStringLiteral("token"));
    if (token.isEmpty())
        token = request.queryValue(QStringLiteral("token_hash"));
    const QString type = request.queryValue(QStringLiteral("type"));
    const QString requested = request.queryValue(QStringLiteral("redirect_to"));
    const QByteArray tokenBytes = token.toUtf8();
    AuthResult<VerifiedLink> r = co_await m_service.verify(type, tokenBytes);
    // A browser is waiting at the other end, so failures also travel as a redirect, with the
    // reason in the fragment instead of a JSON body. An expired link reports "access_denied", any
    // other failure "invalid_request".
    if (!r.ok()) {
        const bool expired = r.error->code == QLatin1String("otp_expired");
        co_return redirect(m_service.redirects().resolve(requested),
                           fragmentOf({{"error", expired ? "access_denied" : "invalid_request"},
                                       {"error_code", r.error->code},
                                       {"error_description", r.error->message}}));
    }
    const AuthSession &s = r.value.session;
    // The requested target goes through resolve() and is not used directly. Here the target stored
    // with the link is passed along too; the failure branch has no verified link to take one from.
    co_return redirect(m_service.redirects().resolve(requested, r.value.redirectTo),
                       fragmentOf({{"access_token", QString::fromLatin1(s.accessToken)},
                                   {"expires_at", QString::number(s.expiresAt)},
                                   {"expires_in", QString::number(s.expiresIn)},
                                   {"refresh_token", QString::fromLatin1(s.refreshToken)},
                                   {"token_type", "bearer"},
                                   {"type", r.value.type}}));
}

QCoro::Task<HttpResponse> AuthApi::verifyPost(QJsonObject body) {
    QString token = body.value("token_hash").toString();
    if (token.isEmpty())
        token = body.value("token").toString();
    const QString type = body.value("type").toString();
    const QByteArray tokenBytes = token.toUtf8();
    AuthResult<VerifiedLink> r = co_await m_service.verify(type, tokenBytes);
    if (!r.ok()) {
        // An expired token gets a 403 with a fixed text on this route; other errors keep the
        // response the service gave them.
        if (r.error->code == QLatin1String("otp_expired"))
            co_return AuthError{403, "otp_expired", "Token has expired or is invalid", {}}
                .toResponse();
        co_return r.error->toResponse();
    }
    co_return sessionResponse(r.value.session);
}

QCoro::Task<HttpResponse> AuthApi::user(HttpRequest request, QJsonObject body) {
    const QByteArray token = bearer(request);
    // The account comes from the token and not from the request, so a caller can read or change
    // only their own. who.value may be used only after the check below.
    AuthResult<TokenUser> who = co_await m_service.userFromToken(token);
    if (!who.ok())
        co_return who.error->toResponse();
    const QString userId = who.value.userId;
    AuthResult<QJsonObject> r;
    // handle() lets only GET and PUT through, so the else branch is a GET. An update also passes
    // the caller's session id to the service.
    if (request.method == "PUT") {
        const QString client = clientAddress(request);
        r = co_await m_service.updateUser(userId, who.value.sessionId, body, client);
    } else
        r = co_await m_service.getUser(userId);
    if (!r.ok())
        co_return r.error->toResponse();
    co_return HttpResponse::json(200, r.value);
}

QCoro::Task<HttpResponse> AuthApi::logout(HttpRequest request) {
    const QByteArray token = bearer(request);
    AuthResult<TokenUser> who = co_await m_service.userFromToken(token);
    if (!who.ok()) {
        // A session that is gone already is what the caller asked for.
        if (who.error->code == QLatin1String("session_not_found"))
            co_return HttpResponse::empty(204);
        co_return who.error->toResponse();
    }
    // Without a scope the logout is "local". The value is checked only after the token, so a
    // caller with a bad token gets the token's error first.
    QString scope = request.queryValue(QStringLiteral("scope"));
    if (scope.isEmpty())
        scope = QStringLiteral("local");
    // The error text repeats at most 40 characters of the unknown scope, which bounds the size of
    // the response.
    if (scope != QLatin1String("local") && scope != QLatin1String("global") &&
        scope != QLatin1String("others"))
        co_return AuthError::validation(
            QStringLiteral("Unsupported logout scope \"%1\"").arg(scope.left(40)))
            .toResponse();
    const QString userId = who.value.userId;
    const QString sessionId = who.value.sessionId;
    co_await m_service.logout(userId, sessionId, scope);
    co_return HttpResponse::empty(204);
}

QCoro::Task<HttpResponse> AuthApi::admin(HttpRequest request, QString path, QJsonObject body) {
    // The API key accepted in handle() is not enough here: the bearer token itself must be
    // present, verify against the JWT secret and carry the service role. Each of the three
    // failures has its own error, and nothing below runs before all have passed.
    const QByteArray token = bearer(request);
    if (token.isEmpty())
        co_return AuthError::noAuthorization().toResponse();
    QString error;
    const auto claims = verifyJwt(token, m_backend.secrets().jwtSecret, &error);
    if (!claims)
        co_return AuthError::badJwt(error).toResponse();
    if (claims->value("role").toString() != QLatin1String("service_role"))
        co_return AuthError::notAdmin().toResponse();

    const QByteArray &m = request.method;
    if (path == QLatin1String("/invite") && m == "POST") {
        const QString redirectTo = redirectOf(request, body);
        const QString email = body.value("email").toString();
        const QJsonObject data = body.value("data").toObject();
        AuthResult<GeneratedLink> r = co_await m_service.sendInvite(email, redirectTo, data);
        if (!r.ok())
            co_return r.error->toResponse();
        // Returns only the user part of the generated link. The generate_link route below returns
        // the whole result, for callers that deliver the link themselves.
        co_return HttpResponse::json(200, r.value.user);
    }
    if (path == QLatin1String("/admin/generate_link") && m == "POST") {
        const QString type = body.value("type").toString();
        const QString email = body.value("email").toString();
        // Read from the body only, whereas the invite above also accepts it in the query and
        // prefers it there.
        const QString redirectTo = body.value("redirect_to").toString();
        const QString password = body.value("password").toString();
        const QJsonObject data = body.value("data").toObject();
        AuthResult<GeneratedLink> r =
            co_await m_service.generateLink(type, email, redirectTo, password, data);
        if (!r.ok())
            co_return r.error->toResponse();
        co_return HttpResponse::json(200, r.value.toJson());
    }
    if (path == QLatin1String("/admin/users")) {
        if (m == "GET") {
            // toInt() gives 0 for a missing or non-numeric value. For per_page that means 50
            // entries; a page of 0 is passed to the service as it is.
            const int page = request.queryValue(QStringLiteral("page")).toInt();
            const int perPage = request.queryValue(QStringLiteral("per_page")).toInt();
            const int size = perPage ? perPage : 50;
            AuthResult<QJsonArray> r = co_await m_service.listUsers(page, size);
            if (!r.ok())
                co_return r.error->toResponse();
            co_return HttpResponse::json(200,
                                         QJsonObject{{"users", r.value}, {"aud", "authenticated"}});
        }
        if (m == "POST") {
            NewUser nu;
            nu.email = body.value("email").toString();
            nu.password = body.value("password").toString();
            nu.emailConfirm = body.value("email_confirm").toBool();
            nu.userMetadata = body.value("user_metadata").toObject();
            // "data" stands in when user_metadata is missing or an empty object; the two are not
            // merged.
            if (nu.userMetadata.isEmpty())
                nu.userMetadata = body.value("data").toObject();
            nu.appMetadata = body.value("app_metadata").toObject();
            AuthResult<QJsonObject> r = co_await m_service.createUser(nu);
            if (!r.ok())
                co_return r.error->toResponse();
            co_return HttpResponse::json(200, r.value);
        }
    }
    const QString usersPrefix = QStringLiteral("/admin/users/");
    // Something must follow the prefix, so "/admin/users/" with no id falls through to the 404 at
    // the end.
    if (path.startsWith(usersPrefix) && path.size() > usersPrefix.size()) {
        const QString id = path.mid(usersPrefix.size());
        // An id is a single path part; a deeper path such as "/admin/users/x/y" is unknown here
        // and does not reach the service.
        if (id.contains('/'))
            co_return AuthError{404, "not_found", "Not Found", {}}.toResponse();
        AuthResult<QJsonObject> r;
        if (m == "GET") {
            r = co_await m_service.getUser(id);
        } else if (m == "PUT") {
            r = co_await m_service.adminUpdateUser(id, body);
        } else if (m == "DELETE") {
            // Deletion yields no user to show, so this branch answers by itself with an empty
            // object and skips the shared ending below.
            AuthResult<bool> d = co_await m_service.deleteUser(id);
            if (!d.ok())
                co_return d.error->toResponse();
            co_return HttpResponse::json(200, QJsonObject{});
        } else {
            co_return AuthError{405, "method_not_allowed", "Method Not Allowed", {}}.toResponse();
        }
        if (!r.ok())
            co_return r.error->toResponse();
        co_return HttpResponse::json(200, r.value);
    }
    // Catches unknown administrative paths as well as other methods on "/admin/users" and
    // "/invite". Only the single-user path above answers a wrong method with 405.
    co_return AuthError{404, "not_found", "Not Found", {}}.toResponse();
}

} // namespace kelmar::backend
