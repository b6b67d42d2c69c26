// The auth part of the backend client: password sign-in, sign-up with metadata, password-reset
// e-mail, reading and updating the user, sign-out, and the current session.
//
// The session's refresh token is kept in the SecretStore (never in a file or preference); at
// start `restoreSession` turns it into a new session. The access token is refreshed in the
// background `refreshMargin` before it expires; a refresh the service refuses ends the session
// (SignedOut), one that fails in transport is tried again after `refreshRetryDelay`. A refresh
// is repeated with the same token even when it failed after it was sent: the service answers
// the token it just rotated with the current session instead of ending it.
#pragma once

#include "core/backend/auth_types.h"
#include "core/backend/backend_config.h"
#include "core/backend/http_types.h"

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace kelmar::core {

class RetryHttpClient;
class SecretStore;

class AuthClient : public QObject {
    Q_OBJECT
public:
    static constexpr auto sessionKey = "backend.refresh_token";

    AuthClient(BackendConfig config, RetryHttpClient *http, std::shared_ptr<SecretStore> store,
               QObject *parent = nullptr);
    ~AuthClient() override;

    // Named intervals, shortened by tests.
    std::chrono::seconds refreshMargin{60};
    std::chrono::milliseconds refreshRetryDelay{10000};
    // A deadline for each auth request, so that a refresh that never gets an answer cannot hold
    // every request that waits for the token.
    std::chrono::milliseconds requestTimeout{30000};

    const std::optional<Session> &currentSession() const { return m_session; }
    std::optional<User> currentUser() const;
    // The bearer for REST, storage, functions and realtime: the access token, else the key.
    QString bearerToken() const;
    // The same for a request about to be sent: an access token that is about to expire (a
    // machine waking from sleep) is refreshed first.
    QCoro::Task<QString> bearerForRequest();

    // Reads the stored refresh token and refreshes it into a session; emits InitialSession in
    // every case (with or without a session). Never throws.
    QCoro::Task<> restoreSession();

    // Throws AuthException with the service's message ("Invalid login credentials",
    // "Email not confirmed") and status.
    QCoro::Task<AuthResponse> signInWithPassword(QString email, QString password);
    QCoro::Task<AuthResponse> signUp(QString email, QString password, QJsonObject data = {},
                                     QString emailRedirectTo = {});
    QCoro::Task<> resetPasswordForEmail(QString email, QString redirectTo);
    QCoro::Task<> resetPasswordForEmail(QString email) {
        return resetPasswordForEmail(std::move(email), QString());
    }
    // Uses up a mailed one-time token by its hash (`type` "invite" or "recovery") and signs its
    // user in. Throws AuthException when the token is unknown, used or expired.
    QCoro::Task<AuthResponse> verifyOtp(QString tokenHash, QString type);
    // The user as the service knows it now (with the current access token).
    QCoro::Task<User> getUser();
    QCoro::Task<User> updateUser(UserAttributes attributes);
    // Ends the session on the service (best effort) and locally; never throws.
    QCoro::Task<> signOut();
    // False where no credential store keeps the session: it then ends with the run.
    bool keepsSessionBetweenRuns() const;
    // Refreshes the access token now with the current refresh token.
    QCoro::Task<Session> refreshSession();

    // Installs a session without the service (tests of later features); emits SignedIn.
    void setSessionForTesting(const Session &session);

signals:
    void authStateChanged(kelmar::core::AuthChangeEvent event);
    // A refresh finished (either way); concurrent callers wait for it instead of spending the
    // same refresh token twice.
    void refreshFinished();

private:
    // Sends with the usual timeout; a refusal is thrown as an AuthException.
    QCoro::Task<HttpResponse> sendChecked(HttpRequest request);
    // POST /token with `grant_type=<grant>`.
    QCoro::Task<HttpResponse> grantToken(QString grant, QJsonObject body);
    QCoro::Task<Session> refreshWith(QString refreshToken);
    void setSession(const Session &session, AuthChangeEvent event);
    void clearSession();
    void scheduleRefresh();
    void onRefreshTimer();
    QCoro::Task<> persistRefreshToken(QString token);

    BackendConfig m_config;
    RetryHttpClient *m_http;
    std::shared_ptr<SecretStore> m_store;
    std::optional<Session> m_session;
    QTimer m_refreshTimer;
    bool m_refreshing = false;
    // A stored refresh token that could not be used yet because the service was unreachable.
    QString m_pendingRefreshToken;
    // Changes whenever the session ends, so that a refresh in flight can tell.
    quint64 m_generation = 0;
};

} // namespace kelmar::core
