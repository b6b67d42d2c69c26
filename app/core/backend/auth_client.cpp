/*
 * Signs users in and out against the auth service and keeps the one current session fresh.
 * Sign-in, verification and sign-up turn the service's reply into a Session and pass it to
 * setSession(), which holds it, arms the refresh timer, starts saving the refresh token and
 * announces the change. A refresh starts from the timer, ahead of a request whose token is about
 * to expire, or on demand, and callers that arrive meanwhile wait for the one under way.
 * m_generation changes whenever a session begins or ends, which lets a late refresh notice that
 * its session is gone.
 */
#include "core/backend/auth_client.h"

#include "core/backend/backend_exception.h"
#include "core/backend/retry_http_client.h"
#include "core/backend/secret_store.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QUrlQuery>

#include <qcoro/qcorosignal.h>

namespace kelmar::core {

namespace {

// A value that is absent or not a string reads as empty text and gives nullopt, as does text that
// neither ISO form can parse.
std::optional<QDateTime> parseTime(const QJsonValue &v) {
    const QString s = v.toString();
    if (s.isEmpty())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(s, Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

qint64 nowSecs() {
    return QDateTime::currentSecsSinceEpoch();
}

// The service's refusal as an AuthException: its message and code from whichever of the
// reply shapes it used.
AuthException authError(const HttpResponse &r) {
    // A body that is not JSON gives an empty object, so the message falls back to the raw body, or
    // to the reason phrase when the body is empty. For the reply error=invalid_grant with
    // error_description=Expired, the message is "Expired" and the code "invalid_grant".
    const QJsonObject o = QJsonDocument::fromJson(r.body).object();
    QString message;
    for (const char *key : {"msg", "message", "error_description", "error"}) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isString() && !v.toString().isEmpty()) {
            message = v.toString();
            break;
        }
    }
    if (message.isEmpty())
        message = r.body.isEmpty() ? QString::fromUtf8(r.reasonPhrase) : QString::fromUtf8(r.body);
    QString code = o.value(QStringLiteral("error_code")).toString();
    // A numeric "code" is passed over; only text counts as an error code.
    if (code.isEmpty() && o.value(QStringLiteral("code")).isString())
        code = o.value(QStringLiteral("code")).toString();
    if (code.isEmpty() && o.contains(QStringLiteral("error_description")))
        code = o.value(QStringLiteral("error")).toString();
    return AuthException(message, r.status, code);
}

AuthException sessionMissing() {
    return AuthException(QStringLiteral("Auth session missing!"), 400,
                         QStringLiteral("session_missing"));
}

QUrlQuery redirectQuery(const QString &redirectTo) {
    QUrlQuery q;
    if (!redirectTo.isEmpty())
        q.addQueryItem(QStringLiteral("redirect_to"), redirectTo);
    return q;
}

} // namespace

User User::fromJson(const QJsonObject &json) {
    User u;
    u.id = json.value(QStringLiteral("id")).toString();
    u.email = json.value(QStringLiteral("email")).toString();
    u.phone = json.value(QStringLiteral("phone")).toString();
    u.role = json.value(QStringLiteral("role")).toString();
    u.emailConfirmedAt = parseTime(json.value(QStringLiteral("email_confirmed_at")));
    u.lastSignInAt = parseTime(json.value(QStringLiteral("last_sign_in_at")));
    u.createdAt = parseTime(json.value(QStringLiteral("created_at"))).value_or(QDateTime());
    u.userMetadata = json.value(QStringLiteral("user_metadata")).toObject();
    u.appMetadata = json.value(QStringLiteral("app_metadata")).toObject();
    u.raw = json;
    return u;
}

// Missing fields become empty values and do not throw, so callers that need a session check
// accessToken themselves.
Session Session::fromJson(const QJsonObject &json) {
    Session s;
    s.accessToken = json.value(QStringLiteral("access_token")).toString();
    s.refreshToken = json.value(QStringLiteral("refresh_token")).toString();
    s.tokenType = json.value(QStringLiteral("token_type")).toString(QStringLiteral("bearer"));
    s.expiresIn = json.value(QStringLiteral("expires_in")).toInteger();
    s.expiresAt = json.value(QStringLiteral("expires_at")).toInteger();
    // A reply may carry only the lifetime: received at second 1000 with expires_in 3600, the token
    // expires at 4600. If both are missing, expiresAt stays 0, which the refresh code reads as
    // "expiry unknown".
    if (s.expiresAt <= 0 && s.expiresIn > 0)
        s.expiresAt = nowSecs() + s.expiresIn;
    s.user = User::fromJson(json.value(QStringLiteral("user")).toObject());
    return s;
}

// Only attributes that are set are sent. An empty text that is set still goes out, which differs
// from leaving the attribute unset.
QJsonObject UserAttributes::toJson() const {
    QJsonObject o;
    if (email)
        o.insert(QStringLiteral("email"), *email);
    if (password)
        o.insert(QStringLiteral("password"), *password);
    if (currentPassword)
        o.insert(QStringLiteral("current_password"), *currentPassword);
    if (data)
        o.insert(QStringLiteral("data"), *data);
    return o;
}

// The HTTP client is held as a plain pointer and not deleted here, so it must outlive this object.
// The store may be null; sessions then last only for the run.
AuthClient::AuthClient(BackendConfig config, RetryHttpClient *http,
                       std::shared_ptr<SecretStore> store, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_http(http)
    , m_store(std::move(store)) {
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &AuthClient::onRefreshTimer);
}

AuthClient::~AuthClient() = default;

std::optional<User> AuthClient::currentUser() const {
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

// Without a session, requests go out under the publishable key.
QString AuthClient::bearerToken() const {
    if (m_session && !m_session->accessToken.isEmpty())
        return m_session->accessToken;
    return m_config.publishableKey;
}

QCoro::Task<QString> AuthClient::bearerForRequest() {
    // A token with less than 10 seconds left could expire on the way, so it is renewed first. A
    // failed refresh does not stop the request: it goes out with whatever bearerToken() returns
    // then, the old token or, if the session was ended, the publishable key.
    if (m_session && m_session->expiresAt > 0 && m_session->expiresAt - nowSecs() < 10) {
        try {
            co_await refreshSession();
        } catch (const std::exception &e) {
            qDebug() << "Token refresh before request failed:" << e.what();
        }
    }
    co_return bearerToken();
}

// A null body means neither content nor a Content-Type header. The body is serialised before the
// function returns, so a pointer to a caller's local is enough.
static HttpRequest authRequest(const BackendConfig &config, const QByteArray &method,
                               const QString &path, const QUrlQuery &query, const QString &bearer,
                               const QJsonObject *body) {
    HttpRequest r;
    r.method = method;
    QUrl url = config.endpoint(QStringLiteral("/auth/v1") + path);
    if (!query.isEmpty())
        url.setQuery(query);
    r.url = url;
    r.setHeader("apikey", config.publishableKey.toUtf8());
    r.setHeader("Authorization", "Bearer " + bearer.toUtf8());
    r.setHeader("Accept", "application/json");
    if (body) {
        r.setHeader("Content-Type", "application/json;charset=UTF-8");
        r.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    return r;
}

// Replies outside the success range become AuthException here, so callers only handle successful
// ones. The request is taken by value because the coroutine still needs it after suspending.
QCoro::Task<HttpResponse> AuthClient::sendChecked(HttpRequest request) {
    request.timeout = requestTimeout;
    const HttpResponse r = co_await m_http->send(request);
    if (!r.isSuccess())
        throw authError(r);
    co_return r;
}

QCoro::Task<HttpResponse> AuthClient::grantToken(QString grant, QJsonObject body) {
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("grant_type"), grant);
    HttpRequest request =
        authRequest(m_config, "POST", QStringLiteral("/token"), q, m_config.publishableKey, &body);
    // The service answers a refresh token that was just rotated with the session it rotated
    // to, so a refresh whose reply was lost may be sent again with the same token.
    request.repeatable = grant == QLatin1String("refresh_token");
    auto sending = sendChecked(request);
    const HttpResponse r = co_await sending;
    co_return r;
}

bool AuthClient::keepsSessionBetweenRuns() const {
    return m_store && m_store->keepsSecrets();
}

// Trades the stored refresh token for a new session at start. InitialSession is announced on each
// handled outcome: by setSession() with a session, or at the end without one, so listeners can
// stop waiting even when the service is unreachable.
QCoro::Task<> AuthClient::restoreSession() {
    std::optional<QString> token;
    if (m_store) {
        auto readTask = m_store->read(QString::fromLatin1(sessionKey));
        token = co_await readTask;
    }
    if (token && !token->isEmpty()) {
        // A catch block cannot contain co_await, so the refusal is noted here and the stored token
        // is removed after the handlers.
        bool refused = false;
        try {
            const Session s = co_await refreshWith(*token);
            setSession(s, AuthChangeEvent::InitialSession);
            co_return;
        } catch (const NetworkException &e) {
            // The service is unreachable: keep the token and try again in the background.
            qDebug() << "Session restore postponed:" << e.what();
            // refreshSession() uses this token while no session is held, so the timer can complete
            // the restore later.
            m_pendingRefreshToken = *token;
            m_refreshTimer.start(refreshRetryDelay);
        } catch (const std::exception &e) {
            qDebug() << "Stored session refused:" << e.what();
            refused = true;
        }
        if (refused && m_store) {
            auto removeTask = m_store->remove(QString::fromLatin1(sessionKey));
            co_await removeTask;
        }
    }
    emit authStateChanged(AuthChangeEvent::InitialSession);
}

QCoro::Task<Session> AuthClient::refreshWith(QString refreshToken) {
    const QJsonObject body{{QStringLiteral("refresh_token"), refreshToken}};
    auto granting = grantToken(QStringLiteral("refresh_token"), body);
    const HttpResponse r = co_await granting;
    co_return Session::fromJson(QJsonDocument::fromJson(r.body).object());
}

QCoro::Task<AuthResponse> AuthClient::signInWithPassword(QString email, QString password) {
    // The address is trimmed, the password is sent exactly as typed.
    const QJsonObject body{{QStringLiteral("email"), email.trimmed()},
                           {QStringLiteral("password"), password}};
    auto granting = grantToken(QStringLiteral("password"), body);
    const HttpResponse r = co_await granting;
    const Session s = Session::fromJson(QJsonDocument::fromJson(r.body).object());
    if (s.accessToken.isEmpty())
        throw AuthException(QStringLiteral("The sign-in reply carried no session"), r.status);
    // The token of a postponed restore belongs to an earlier session and must not be used once
    // this one is in place.
    m_pendingRefreshToken.clear();
    setSession(s, AuthChangeEvent::SignedIn);
    co_return AuthResponse{s, s.user};
}

QCoro::Task<AuthResponse> AuthClient::verifyOtp(QString tokenHash, QString type) {
    const QJsonObject body{{QStringLiteral("token_hash"), tokenHash},
                           {QStringLiteral("type"), type}};
    auto sending = sendChecked(authRequest(m_config, "POST", QStringLiteral("/verify"), {},
                                           m_config.publishableKey, &body));
    const HttpResponse r = co_await sending;
    const Session s = Session::fromJson(QJsonDocument::fromJson(r.body).object());
    if (s.accessToken.isEmpty())
        throw AuthException(QStringLiteral("The verification reply carried no session"), r.status);
    m_pendingRefreshToken.clear();
    setSession(s, AuthChangeEvent::SignedIn);
    co_return AuthResponse{s, s.user};
}

QCoro::Task<AuthResponse> AuthClient::signUp(QString email, QString password, QJsonObject data,
                                             QString emailRedirectTo) {
    QJsonObject body{{QStringLiteral("email"), email.trimmed()},
                     {QStringLiteral("password"), password}};
    if (!data.isEmpty())
        body.insert(QStringLiteral("data"), data);
    auto sending =
        sendChecked(authRequest(m_config, "POST", QStringLiteral("/signup"),
                                redirectQuery(emailRedirectTo), m_config.publishableKey, &body));
    const HttpResponse r = co_await sending;
    const QJsonObject o = QJsonDocument::fromJson(r.body).object();
    AuthResponse result;
    // The reply takes one of three shapes: a full session, a user under "user", or the user as the
    // top-level object. In the last two the account exists without a session, so the held session
    // stays as it is and only result.user is filled.
    if (o.contains(QStringLiteral("access_token"))) {
        const Session s = Session::fromJson(o);
        result.session = s;
        result.user = s.user;
        setSession(s, AuthChangeEvent::SignedIn);
    } else if (o.value(QStringLiteral("user")).isObject()) {
        result.user = User::fromJson(o.value(QStringLiteral("user")).toObject());
    } else if (o.contains(QStringLiteral("id"))) {
        result.user = User::fromJson(o);
    }
    co_return result;
}

QCoro::Task<> AuthClient::resetPasswordForEmail(QString email, QString redirectTo) {
    const QJsonObject body{{QStringLiteral("email"), email.trimmed()}};
    auto sending =
        sendChecked(authRequest(m_config, "POST", QStringLiteral("/recover"),
                                redirectQuery(redirectTo), m_config.publishableKey, &body));
    co_await sending;
}

QCoro::Task<User> AuthClient::getUser() {
    if (!m_session)
        throw sessionMissing();
    const QString bearer = co_await bearerForRequest();
    auto sending =
        sendChecked(authRequest(m_config, "GET", QStringLiteral("/user"), {}, bearer, nullptr));
    const HttpResponse r = co_await sending;
    const User u = User::fromJson(QJsonDocument::fromJson(r.body).object());
    // Another user may have signed in during the request; the answer is stored only if it is about
    // the user now held.
    if (m_session && m_session->user.id == u.id)
        m_session->user = u;
    co_return u;
}

QCoro::Task<User> AuthClient::updateUser(UserAttributes attributes) {
    if (!m_session)
        throw sessionMissing();
    const QString bearer = co_await bearerForRequest();
    const QJsonObject body = attributes.toJson();
    auto sending =
        sendChecked(authRequest(m_config, "PUT", QStringLiteral("/user"), {}, bearer, &body));
    const HttpResponse r = co_await sending;
    const User u = User::fromJson(QJsonDocument::fromJson(r.body).object());
    // The session may have ended while the request was under way; then there is nothing to update
    // or announce, and the caller still gets the user.
    if (m_session) {
        m_session->user = u;
        emit authStateChanged(AuthChangeEvent::UserUpdated);
    }
    co_return u;
}

QCoro::Task<> AuthClient::signOut() {
    // The copy keeps the access token for the logout request, since clearSession() empties the
    // member.
    const std::optional<Session> session = m_session;
    clearSession();
    m_pendingRefreshToken.clear();
    if (m_store) {
        auto removeTask = m_store->remove(QString::fromLatin1(sessionKey));
        co_await removeTask;
    }
    // Announced before the service is contacted, so signing out locally works offline and does not
    // wait for the network.
    emit authStateChanged(AuthChangeEvent::SignedOut);
    if (session) {
        try {
            HttpRequest req = authRequest(m_config, "POST", QStringLiteral("/logout"), {},
                                          session->accessToken, nullptr);
            req.timeout = requestTimeout;
            // Sent without sendChecked(): a refusal by the service changes nothing, as the local
            // session is already gone.
            co_await m_http->send(req);
        } catch (const std::exception &e) {
            qDebug() << "Sign-out on the service failed:" << e.what();
        }
    }
}

// Runs one refresh at a time, because each may rotate the refresh token. Later callers wait for
// refreshFinished and then take the session held at that moment, or get the session-missing error
// if there is none.
QCoro::Task<Session> AuthClient::refreshSession() {
    if (m_refreshing) {
        auto signalTask = qCoro(this, &AuthClient::refreshFinished);
        co_await signalTask;
        if (!m_session)
            throw sessionMissing();
        // A copy: `co_return` moves a non-const lvalue out, which would empty the held session.
        const Session current = *m_session;
        co_return current;
    }
    const QString token = m_session ? m_session->refreshToken : m_pendingRefreshToken;
    if (token.isEmpty())
        throw sessionMissing();
    m_refreshing = true;
    // Compared after the wait: if it was 4 here and a sign-out made it 5, the result belongs to a
    // session that has ended.
    const quint64 generation = m_generation;
    std::optional<Session> fresh;
    try {
        fresh = co_await refreshWith(token);
    } catch (const NetworkException &) {
        // The flag is cleared before the signal, so a waiter that resumes and calls again starts
        // its own refresh and does not wait for a signal already sent. The session and its token
        // are kept, since being offline says nothing about their validity.
        m_refreshing = false;
        emit refreshFinished();
        throw;
    } catch (const AuthException &e) {
        m_refreshing = false;
        // The service no longer accepts the token: the session is over (unless it already
        // ended, or another one began, while the refresh was under way).
        if (e.status() >= 400 && e.status() < 500 && generation == m_generation) {
            const bool hadSession = m_session.has_value();
            clearSession();
            m_pendingRefreshToken.clear();
            if (m_store) {
                // Fire and forget: the caller learns of the failure now.
                m_store->remove(QString::fromLatin1(sessionKey));
            }
            // With only a pending token there was no session to end, so no sign-out is announced.
            if (hadSession)
                emit authStateChanged(AuthChangeEvent::SignedOut);
        }
        emit refreshFinished();
        throw;
    }
    m_refreshing = false;
    if (generation != m_generation) {
        // Signed out (or in again) meanwhile: this refresh must not bring the old session back.
        emit refreshFinished();
        throw sessionMissing();
    }
    // No session was held, so this refresh completed a postponed restore; listeners see it as a
    // sign-in and not as a mere token change.
    const bool restored = !m_session;
    m_pendingRefreshToken.clear();
    setSession(*fresh, restored ? AuthChangeEvent::SignedIn : AuthChangeEvent::TokenRefreshed);
    emit refreshFinished();
    co_return *fresh;
}

void AuthClient::setSessionForTesting(const Session &session) {
    setSession(session, AuthChangeEvent::SignedIn);
}

void AuthClient::setSession(const Session &session, AuthChangeEvent event) {
    if (event != AuthChangeEvent::TokenRefreshed)
        ++m_generation; // a new session: refreshes of the old one are void
    // The session is in place and the timer armed before the signal, so listeners that query the
    // client see the new state. Saving the token is started but not awaited.
    m_session = session;
    scheduleRefresh();
    if (!session.refreshToken.isEmpty())
        persistRefreshToken(session.refreshToken);
    emit authStateChanged(event);
}

void AuthClient::clearSession() {
    // Voids a refresh still under way, which would otherwise put the cleared session back.
    ++m_generation;
    m_session.reset();
    m_refreshTimer.stop();
}

void AuthClient::scheduleRefresh() {
    m_refreshTimer.stop();
    if (!m_session || m_session->expiresAt <= 0 || m_session->refreshToken.isEmpty())
        return;
    // With 3600 seconds left and a margin of, say, 60, the timer is set to 3540 seconds, or
    // 3540000 ms. A due time already past is raised to 0 and fires at once.
    const qint64 dueIn = m_session->expiresAt - nowSecs() - qint64(refreshMargin.count());
    m_refreshTimer.start(std::chrono::milliseconds(std::max<qint64>(0, dueIn) * 1000));
}

// The lambda takes the object as a parameter because captures would die with the temporary lambda
// at the first suspension, while parameters live in the coroutine frame. A network failure arms
// the timer again; other failures are logged without a retry.
void AuthClient::onRefreshTimer() {
    // A plain function that starts the member coroutine; its result is looked at there.
    [](AuthClient *self) -> QCoro::Task<> {
        try {
            co_await self->refreshSession();
        } catch (const NetworkException &e) {
            qDebug() << "Token refresh failed, trying again:" << e.what();
            self->m_refreshTimer.start(self->refreshRetryDelay);
        } catch (const std::exception &e) {
            qDebug() << "Token refresh refused:" << e.what();
        }
    }(this);
}

// The token is taken by value: setSession() does not wait for this coroutine, so a reference could
// dangle before the write ends.
QCoro::Task<> AuthClient::persistRefreshToken(QString token) {
    if (m_store) {
        auto writeTask = m_store->write(QString::fromLatin1(sessionKey), token);
        co_await writeTask;
    }
}

} // namespace kelmar::core
