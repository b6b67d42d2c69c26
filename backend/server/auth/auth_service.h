// The auth service: accounts, password sign-in, sessions with rotating refresh tokens, mailed
// single-use links and the outbox. The HTTP routes under /auth/v1 translate to these calls, and
// server-side functions use them directly (AuthService::of(backend)) to create, invite and
// delete users or to mail someone.
//
// Secrets never leave this class in the clear except to their owner: passwords are hashed by
// the database (bcrypt), refresh tokens and link tokens are stored as SHA-256 digests, and none
// of them is ever logged.
#pragma once

#include "auth/auth_error.h"
#include "auth/redirect_policy.h"
#include "db/pg_result.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <qcoro/qcorotask.h>

namespace kelmar::backend {

class Backend;

struct AuthSession {
    QByteArray accessToken;
    QByteArray refreshToken;
    qint64 expiresIn = 0;
    qint64 expiresAt = 0; // seconds since the epoch
    QJsonObject user;

    QJsonObject toJson() const;
};

struct NewUser {
    QString email;
    QString password; // empty: none yet (an invited user sets it through the link)
    bool emailConfirm = false;
    QJsonObject userMetadata;
    QJsonObject appMetadata;
};

// A mailed link's values, as the admin generate_link call answers them.
struct GeneratedLink {
    QJsonObject user;
    QString actionLink;
    QString hashedToken; // what the link carries; the database keeps only its digest
    QString redirectTo;
    QString type;

    QJsonObject toJson() const;
};

// What opening a link did.
struct VerifiedLink {
    AuthSession session;
    QString type;
    QString redirectTo; // as stored with the token (may be empty)
};

// The signed-in user behind an access token.
struct TokenUser {
    QString userId;
    QString sessionId; // empty for tokens minted without a session
    QJsonObject claims;
};

class AuthService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kAccessTokenSecs = 3600;
    static constexpr qint64 kSignupLinkSecs = 24 * 3600;
    static constexpr qint64 kInviteLinkSecs = 24 * 3600;
    static constexpr qint64 kRecoveryLinkSecs = 3600; // what the forgot-password page promises
    static constexpr qint64 kMagicLinkSecs = 3600;

    explicit AuthService(Backend &backend);

    // The service installed on `backend`, or null before installAuth().
    static AuthService *of(Backend &backend);

    const RedirectPolicy &redirects() const { return m_redirects; }
    QString resetPasswordUrl() const;

    // Sign-up: the session JSON when addresses are confirmed at once, else the user JSON (and a
    // confirmation mail in the outbox).
    // A repeated sign-up of an unconfirmed address waits for its own link and answers with a
    // stand-in user that tells nothing about the account. Confirmation mails are limited per
    // address and per `client` (the caller's network address): past the limit 429, and no
    // account or link is made.
    QCoro::Task<AuthResult<QJsonObject>> signUp(QString email, QString password, QJsonObject data,
                                                QString redirectTo, QString client);
    // Throttled per address and `client` (the caller's network address) with growing waits.
    QCoro::Task<AuthResult<AuthSession>> signInWithPassword(QString email, QString password,
                                                            QString client);
    // Rotates the refresh token. The token just rotated answers with the session's current one
    // (its reply may have been lost); any older token of the session ends the session.
    QCoro::Task<AuthResult<AuthSession>> refresh(QByteArray refreshToken);
    // Mails a recovery link when the address has an account; answers the same either way.
    // Fails only when `client` asked too often.
    QCoro::Task<AuthResult<bool>> recover(QString email, QString redirectTo, QString client);
    // Uses up a mailed link's token. `type` is what the link or caller says it is.
    QCoro::Task<AuthResult<VerifiedLink>> verify(QString type, QByteArray token);

    QCoro::Task<AuthResult<TokenUser>> userFromToken(QByteArray bearer);
    QCoro::Task<AuthResult<QJsonObject>> getUser(QString userId);
    // The user's own change ({email, password, current_password, data}) through the session
    // `sessionId` (empty for a token minted without one); an address change is confirmed by
    // mail. A new password from a session opened with a password needs a matching
    // `current_password`; recovery and invitation sessions set one without it. A wrong one
    // counts in the sign-in throttle of the account's address and `client`, as a failed
    // sign-in does; past it the change is refused with 429. A changed password ends the
    // user's other sessions.
    QCoro::Task<AuthResult<QJsonObject>> updateUser(QString userId, QString sessionId,
                                                    QJsonObject changes, QString client);
    // scope: "local" (this session), "global" (every session of the user), "others".
    QCoro::Task<void> logout(QString userId, QString sessionId, QString scope);

    // Administration (service role only).
    QCoro::Task<AuthResult<QJsonObject>> createUser(NewUser user);
    QCoro::Task<AuthResult<QJsonObject>> adminUpdateUser(QString userId, QJsonObject changes);
    QCoro::Task<AuthResult<bool>> deleteUser(QString userId);
    QCoro::Task<AuthResult<QJsonArray>> listUsers(int page, int perPage);
    // type: signup | invite | magiclink | recovery. Creates the user for signup and invite.
    QCoro::Task<AuthResult<GeneratedLink>> generateLink(QString type, QString email,
                                                        QString redirectTo, QString password = {},
                                                        QJsonObject data = {});
    // Creates (or reuses an unconfirmed) user and mails the invitation link.
    QCoro::Task<AuthResult<GeneratedLink>> sendInvite(QString email, QString redirectTo,
                                                      QJsonObject metadata);
    // Puts one mail into the outbox. `link` is the address the mail asks to open (may be empty).
    QCoro::Task<bool> queueMail(QString to, QString subject, QString body, QString link,
                                QString kind);

    // Lower-cased, trimmed address, or an empty text when it is not an address.
    static QString normalizeEmail(const QString &email);
    static QByteArray digest(const QByteArray &token);

private:
    // The account of an address; `userId` is empty when there is none.
    struct Account {
        QString userId;
        bool confirmed = false;
        bool exists() const { return !userId.isEmpty(); }
    };
    QCoro::Task<AuthResult<Account>> findAccount(QString address);
    // Issues a link (see issueLink) and puts its mail for `to` into the outbox.
    QCoro::Task<AuthResult<GeneratedLink>> mailNewLink(QString to, QString userId, QString type,
                                                       QString redirectTo, qint64 ttlSecs,
                                                       QString target);
    // Puts the mail of a `kind` link into the outbox.
    QCoro::Task<bool> mailLink(QString to, QString kind, QString actionLink);
    QCoro::Task<AuthResult<AuthSession>> startSession(QString userId, QString method);
    // `target`: the new address an email_change link confirms.
    QCoro::Task<AuthResult<GeneratedLink>>
    issueLink(QString userId, QString type, QString redirectTo, qint64 ttlSecs, QString target);
    // The address a mailed link of `token` opens.
    QString actionLink(const QByteArray &token, const QString &type,
                       const QString &redirectTo) const;
    QCoro::Task<AuthResult<QJsonObject>> repeatSignUp(QString userId, QString address,
                                                      QString password, QJsonObject data,
                                                      QString redirectTo);
    // The token a refresh hands out for `parent`: derived, so that the parent can be answered
    // with it again without the clear token ever being stored.
    QByteArray childToken(const QByteArray &parent) const;
    // Whether `password` is the account's password.
    QCoro::Task<AuthResult<bool>> isAccountPassword(QString userId, QString password);
    // Whether `changes` carries the account's current password, or the session was opened from
    // a mailed reset or invitation link; otherwise the 422 `refusal`, or 429 while the
    // address's sign-in throttle for `client` holds.
    QCoro::Task<AuthResult<bool>> showsCurrentPassword(QString userId, QString sessionId,
                                                       QJsonObject changes, QString refusal,
                                                       QString client);
    // `client` empty: an administrator's change.
    QCoro::Task<AuthResult<QJsonObject>>
    applyUpdate(QString userId, QString sessionId, QJsonObject changes, bool admin, QString client);
    AuthSession makeSession(const QJsonObject &user, const QString &sessionId,
                            const QByteArray &refreshToken, const QString &method) const;
    // One statement under the service role.
    QCoro::Task<PgResult> query(const char *sql, QList<PgParam> params);
    AuthError databaseError(const char *what, const PgResult &r) const;

    Backend &m_backend;
    RedirectPolicy m_redirects;
};

} // namespace kelmar::backend
