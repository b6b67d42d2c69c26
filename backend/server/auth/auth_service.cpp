/*
 * Carries out sign-up, sign-in, token refresh, mailed links and user administration as SQL run
 * under the service identity. Calls of query share no transaction, so changes that belong together
 * sit in one statement; refresh instead holds one connection for a real transaction. Sessions are
 * opened by startSession, links are stored by issueLink, repeatSignUp and recover, and verify
 * trades a mailed token for a session. The token tables hold digests, while the plain token goes
 * into the reply or the mail. Failures come back as AuthError values, with the database's own
 * message written to the log by databaseError.
 */
#include "auth/auth_service.h"

#include "auth/jwt.h"
#include "auth/password_policy.h"
#include "core/backend.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

namespace kelmar::backend {

namespace {

// A well-formed bcrypt setting, used when the address has no account so that a sign-in for an
// unknown address costs as much as one with a wrong password.
constexpr char kDummyBcryptSetting[] = "$2a$10$CwTycUXWue0Thq9StjUM0u";

// Text that is not a JSON object gives an empty object, not an error, so callers check the
// statement's result before they parse it.
QJsonObject parseObject(const QByteArray &json) {
    return QJsonDocument::fromJson(json).object();
}

QByteArray toJsonText(const QJsonObject &o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// GoTrue's ban_duration: "none" lifts a ban, "<n>h<n>m<n>s" sets one; anything else is refused.
std::optional<QString> banInterval(const QString &duration) {
    // A missing part is captured as an empty string and counts as 0: "24h" becomes "24 hours 0
    // minutes 0 seconds", which PostgreSQL reads as an interval.
    static const QRegularExpression re(QStringLiteral("^(?:(\\d+)h)?(?:(\\d+)m)?(?:(\\d+)s)?$"));
    const auto m = re.match(duration);
    // All three parts of the pattern are optional, so it also matches an empty string; that case
    // has to be refused separately.
    if (!m.hasMatch() || duration.isEmpty())
        return std::nullopt;
    return QStringLiteral("%1 hours %2 minutes %3 seconds")
        .arg(m.captured(1).toLongLong())
        .arg(m.captured(2).toLongLong())
        .arg(m.captured(3).toLongLong());
}

struct MailText {
    QString subject;
    QString body;
};

// Picks the text by link kind. A kind without a branch of its own gets the sign-up text at the
// end, so a new kind needs a branch here.
MailText mailFor(const QString &type, const QString &siteUrl, const QString &link) {
    // The hour in this text is a literal and does not follow kRecoveryLinkSecs; the two have to be
    // changed together.
    if (type == QLatin1String("recovery"))
        return {QStringLiteral("Reset Your Password"),
                QStringLiteral("Follow this link to reset the password for your user:\n%1\n\n"
                               "The link expires in 1 hour. If you did not ask for it, you can "
                               "ignore this mail.")
                    .arg(link)};
    if (type == QLatin1String("invite"))
        return {QStringLiteral("You have been invited"),
                QStringLiteral("You have been invited to create a user on %1. Follow this link "
                               "to accept the invite:\n%2")
                    .arg(siteUrl, link)};
    if (type == QLatin1String("magiclink"))
        return {QStringLiteral("Your Magic Link"),
                QStringLiteral("Follow this link to sign in:\n%1").arg(link)};
    if (type == QLatin1String("email_change"))
        return {QStringLiteral("Confirm Email Change"),
                QStringLiteral("Follow this link to confirm the change of your e-mail address "
                               "to this one:\n%1")
                    .arg(link)};
    return {QStringLiteral("Confirm Your Signup"),
            QStringLiteral("Follow this link to confirm your user:\n%1").arg(link)};
}

// The notice to the address a confirmed change replaced.
MailText addressChangedMail(const QString &oldAddress, const QString &newAddress) {
    // Both addresses go in with one arg call. normalizeEmail accepts a percent sign, so with two
    // chained calls an old address containing %2 would have that part replaced by the new address.
    return {QStringLiteral("Email Address Changed"),
            QStringLiteral("The e-mail address of your user was changed from %1 to %2, and every "
                           "session signed in before the change was signed out.\n\nIf you did "
                           "not make this change, contact support at once.")
                .arg(oldAddress, newAddress)};
}

} // namespace

QJsonObject AuthSession::toJson() const {
    return QJsonObject{{"access_token", QString::fromLatin1(accessToken)},
                       {"token_type", "bearer"},
                       {"expires_in", expiresIn},
                       {"expires_at", expiresAt},
                       {"refresh_token", QString::fromLatin1(refreshToken)},
                       {"user", user}};
}

// Starts from the user's own members and adds the link's beside them, so a user member of the same
// name is replaced. The nested `properties` object repeats the link values for clients that read
// them there.
QJsonObject GeneratedLink::toJson() const {
    QJsonObject o = user;
    o.insert("action_link", actionLink);
    o.insert("email_otp", QString());
    o.insert("hashed_token", hashedToken);
    o.insert("verification_type", type);
    o.insert("redirect_to", redirectTo);
    o.insert("properties", QJsonObject{{"action_link", actionLink},
                                       {"email_otp", QString()},
                                       {"hashed_token", hashedToken},
                                       {"redirect_to", redirectTo},
                                       {"verification_type", type}});
    return o;
}

// The backend becomes the QObject parent and so deletes the service; nothing else has to own it.
AuthService::AuthService(Backend &backend)
    : QObject(&backend)
    , m_backend(backend)
    , m_redirects(backend.siteUrl(), backend.config().redirectUrls) {
    // AuthService::of finds the service by this name, so the two literals must stay equal.
    setObjectName(QStringLiteral("kelmar-auth-service"));
}

// Gives null as long as no service has been created for this backend. Direct children are enough,
// because the constructor makes the service one.
AuthService *AuthService::of(Backend &backend) {
    return backend.findChild<AuthService *>(QStringLiteral("kelmar-auth-service"),
                                            Qt::FindDirectChildrenOnly);
}

// The landing page for recovery links whose request names no redirect; recover and generateLink
// pass it to the resolver as the fallback. A site URL with or without its closing slash gives the
// same result.
QString AuthService::resetPasswordUrl() const {
    QString site = m_backend.siteUrl();
    if (!site.endsWith('/'))
        site += '/';
    return site + QStringLiteral("reset-password/");
}

// Returns the trimmed, lower-case address, or an empty string if it is not acceptable, so callers
// test for empty. The lower case matters: the queries compare the result with lower(email). The
// domain needs at least one dot, so a bare host name such as localhost is refused, as is an
// address of more than 255 characters.
QString AuthService::normalizeEmail(const QString &email) {
    static const QRegularExpression re(
        QStringLiteral("^[^@\\s\"<>()\\[\\]\\\\,;:]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$"));
    const QString e = email.trimmed().toLower();
    if (e.size() > 255 || !re.match(e).hasMatch())
        return {};
    return e;
}

// SHA-256 as 64 hex digits. Tokens are stored and looked up in this form, so a change here makes
// the stored refresh tokens and open links impossible to find.
QByteArray AuthService::digest(const QByteArray &token) {
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}

// Runs one statement on a pool connection under the service identity. Two calls in a row are
// independent of each other: if the second fails, what the first wrote stays. The named locals
// live in the coroutine frame and so outlast the wait for the result.
QCoro::Task<PgResult> AuthService::query(const char *sql, QList<PgParam> params) {
    const DbIdentity identity = serviceIdentity();
    const QByteArray text(sql);
    auto runTask = m_backend.pool().run(identity, text, params);
    PgResult r = co_await runTask;
    co_return r;
}

// Logs the database's message and returns an error for the client that names the step. Callers
// also come here when a statement succeeded with the wrong number of rows; there is no database
// error to classify then, and the reply is a plain 500.
AuthError AuthService::databaseError(const char *what, const PgResult &r) const {
    qWarning("kelmar-backend: auth: %s failed: %s", what,
             r.error ? qPrintable(r.error->message) : "no result");
    if (!r.error)
        return AuthError::unexpected(QStringLiteral("Database error %1").arg(QLatin1String(what)));
    return AuthError::fromDatabase(*r.error, QLatin1String(what));
}

// Signs an access token and pairs it with a refresh token the caller has already stored; nothing
// is written here.
AuthSession AuthService::makeSession(const QJsonObject &user, const QString &sessionId,
                                     const QByteArray &refreshToken, const QString &method) const {
    // Read once so that all times agree: with now = 1000 and a lifetime of 3600, both the exp
    // claim and expires_at are 4600.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Address and metadata are copied from the user as read just before signing. A later change
    // shows up in the next token, not in one already handed out.
    QJsonObject claims{
        {"iss", m_backend.url() + QStringLiteral("/auth/v1")},
        {"sub", user.value("id")},
        {"aud", "authenticated"},
        {"exp", now + kAccessTokenSecs},
        {"iat", now},
        {"email", user.value("email")},
        {"phone", ""},
        {"app_metadata", user.value("app_metadata")},
        {"user_metadata", user.value("user_metadata")},
        // Whatever auth.users.role says, a user's token never carries more than this.
        {"role", "authenticated"},
        {"aal", "aal1"},
        {"amr", QJsonArray{QJsonObject{{"method", method}, {"timestamp", now}}}},
        {"session_id", sessionId},
        {"is_anonymous", false},
    };
    AuthSession s;
    // userFromToken verifies with the same secret, so replacing it ends the validity of access
    // tokens already issued.
    s.accessToken = signJwt(claims, m_backend.secrets().jwtSecret);
    s.refreshToken = refreshToken;
    s.expiresIn = kAccessTokenSecs;
    s.expiresAt = now + kAccessTokenSecs;
    s.user = user;
    return s;
}

// Opens a session for a user whose identity the caller has established; there is no check of
// password, ban or confirmation here. Session, first refresh token and sign-in time are written by
// one statement, so none of them exists without the others. The database gets the digest and the
// caller gets the token itself.
QCoro::Task<AuthResult<AuthSession>> AuthService::startSession(QString userId, QString method) {
    const QByteArray refreshToken = randomToken(32);
    // The method is kept as opened_by and is more than a record: showsCurrentPassword reads it to
    // let sessions from recovery and invite links set a password without the old one.
    const QList<PgParam> rParams{userId, digest(refreshToken), method};
    auto queryTask =
        query("with s as (insert into auth.sessions (user_id, opened_by) values ($1::uuid, $3) "
              "           returning id), "
              "t as (insert into auth.refresh_tokens (token_hash, session_id, user_id) "
              "      select $2, s.id, $1::uuid from s), "
              "usr as (update auth.users as u set last_sign_in_at = now(), updated_at = now() "
              "        where u.id = $1::uuid returning auth.user_json(u) as j) "
              "select s.id, usr.j from s, usr",
              rParams);
    PgResult r = co_await queryTask;
    // Session and user each give one row, and their join gives one. A user deleted in the meantime
    // yields none, which counts as a failure.
    if (!r.ok() || r.rowCount() != 1)
        co_return databaseError("starting a session", r);
    co_return makeSession(parseObject(r.value(0, 1)), r.text(0, 0), refreshToken, method);
}

// Has three outcomes: a session at once when autoConfirm is on, a new account that waits for its
// mailed link, or a repeated sign-up for an address that is registered but not confirmed. Input is
// checked before the first query, so a malformed request costs no database work.
QCoro::Task<AuthResult<QJsonObject>> AuthService::signUp(QString email, QString password,
                                                         QJsonObject data, QString redirectTo,
                                                         QString client) {
    const QString address = normalizeEmail(email);
    // Tested on the raw input, since normalizeEmail returns an empty string for a missing address
    // and for a malformed one alike, and the two get different messages.
    if (email.trimmed().isEmpty())
        co_return AuthError::validation(QStringLiteral("Signup requires a valid email"));
    if (address.isEmpty())
        co_return AuthError::invalidEmail();
    if (password.isEmpty())
        co_return AuthError::validation(QStringLiteral("Signup requires a valid password"));
    if (auto weak = PasswordPolicy::check(password))
        co_return *weak;

    const bool autoConfirm = m_backend.config().autoConfirm;
    AuthResult<Account> existing = co_await findAccount(address);
    if (!existing.ok())
        co_return *existing.error;

    // With autoConfirm on, no mail would prove who owns the address, so even an unconfirmed
    // account blocks a second sign-up. Without it, an unconfirmed account goes on to repeatSignUp.
    if (existing.value.exists() && (existing.value.confirmed || autoConfirm))
        co_return AuthError::userAlreadyExists();
    if (!autoConfirm) {
        // Every sign-up from here on mails a confirmation link.
        const QList<PgParam> slotParams{address, client};
        auto slotTask = query("select auth.take_signup_mail($1, $2)", slotParams);
        PgResult slot = co_await slotTask;
        if (!slot.ok() || slot.rowCount() != 1)
            co_return databaseError("counting sign-up mails", slot);
        // PostgreSQL sends booleans as "t" and "f". The slot is taken before the account is
        // inserted, so a sign-up over the limit leaves no user behind.
        if (slot.value(0, 0) != "t")
            co_return AuthError::emailRateLimited();
    }

    QString userId;
    QJsonObject user;
    if (existing.value.exists()) {
        // Whoever signs up now has not shown yet that the address is theirs: their password and
        // metadata wait for their own link.
        auto repeatSignUpTask =
            repeatSignUp(existing.value.userId, address, password, data,
                         m_redirects.resolve(redirectTo, m_redirects.siteRoot()));
        AuthResult<QJsonObject> repeated = co_await repeatSignUpTask;
        co_return repeated;
    } else {
        // The password travels as a parameter and is hashed by the database. The `case` has no
        // `else`, so email_confirmed_at stays null unless autoConfirm is on.
        const QList<PgParam> rParams{address, password, toJsonText(data), autoConfirm};
        auto queryTask =
            query("insert into auth.users as u (email, encrypted_password, raw_user_meta_data, "
                  "  email_confirmed_at) "
                  "values ($1, extensions.crypt($2, extensions.gen_salt('bf', 10)), $3::jsonb, "
                  "  case when $4::boolean then now() end) "
                  "returning u.id, auth.user_json(u)",
                  rParams);
        PgResult r = co_await queryTask;
        if (!r.ok()) {
            // 23505 is PostgreSQL's unique violation. Two sign-ups for one address can both pass
            // findAccount; the slower insert then fails here and gets the same answer as the check
            // above.
            if (r.error->sqlState == QLatin1String("23505"))
                co_return AuthError::userAlreadyExists();
            co_return databaseError("saving new user", r);
        }
        userId = r.text(0, 0);
        user = parseObject(r.value(0, 1));
    }

    // The reply is a full session with tokens here, whereas the path through the mailed link
    // answers with the user alone.
    if (autoConfirm) {
        const QString method = QStringLiteral("password");
        AuthResult<AuthSession> s = co_await startSession(userId, method);
        if (!s.ok())
            co_return *s.error;
        co_return s.value.toJson();
    }

    const QString target = m_redirects.resolve(redirectTo, m_redirects.siteRoot());
    const QString kind = QStringLiteral("signup");
    const QString noTarget;
    AuthResult<GeneratedLink> link =
        co_await mailNewLink(address, userId, kind, target, kSignupLinkSecs, noTarget);
    if (!link.ok())
        co_return *link.error;
    // Taken from the link step, which read the user again after setting confirmation_sent_at.
    co_return link.value.user;
}

// Handles a sign-up for an address whose account is still unconfirmed. The account's password and
// metadata stay as they are; the new ones go into auth.pending_signups, tied to the id of this
// link's token, and verify applies them through auth.open_signup_link. Unlike issueLink, this
// leaves earlier sign-up links open, so whichever link is opened first decides.
QCoro::Task<AuthResult<QJsonObject>> AuthService::repeatSignUp(QString userId, QString address,
                                                               QString password, QJsonObject data,
                                                               QString redirectTo) {
    const QByteArray token = randomToken(32);
    // The metadata, $6, is used twice: stored without claim_secret, and passed whole to
    // kelmar.claim_digest, so that the pending row keeps a digest in place of the secret. Token
    // and pending row come from one statement, so no link exists without the data it stands for.
    const QList<PgParam> rParams{userId,          digest(token), redirectTo,
                                 kSignupLinkSecs, password,      toJsonText(data)};
    auto queryTask =
        query("with t as (insert into auth.one_time_tokens "
              "             (user_id, token_type, token_hash, redirect_to, expires_at) "
              "           values ($1::uuid, 'signup', $2, nullif($3, ''), "
              "                   now() + make_interval(secs => $4)) returning id), "
              "p as (insert into auth.pending_signups "
              "        (token_id, user_id, encrypted_password, raw_user_meta_data, claim_digest) "
              "      select t.id, $1::uuid, extensions.crypt($5, extensions.gen_salt('bf', 10)), "
              "        $6::jsonb - 'claim_secret', kelmar.claim_digest($6::jsonb) from t) "
              "update auth.users set confirmation_sent_at = now() where id = $1::uuid",
              rParams);
    PgResult r = co_await queryTask;
    if (!r.ok())
        co_return databaseError("saving a repeated sign-up", r);
    const QString kind = QStringLiteral("signup");
    auto mailLinkTask = mailLink(address, kind, actionLink(token, kind, redirectTo));
    co_await mailLinkTask;

    // The hosted service's answer for an address it will not disclose: a user that exists only
    // in this reply, carrying what the caller sent.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // Removed only after the statement above, which needed the secret to compute its digest. The
    // reply does not send it back.
    data.remove(QStringLiteral("claim_secret"));
    co_return QJsonObject{
        {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {"aud", "authenticated"},
        {"role", ""},
        {"email", address},
        {"phone", ""},
        {"confirmation_sent_at", now},
        {"app_metadata", QJsonObject{{"provider", "email"}, {"providers", QJsonArray{"email"}}}},
        {"user_metadata", data},
        {"identities", QJsonArray{}},
        {"created_at", now},
        {"updated_at", now},
        {"is_anonymous", false},
    };
}

// The order of the steps matters. The throttle comes before the password hash, so refused attempts
// cost little. The password comes before the confirmation and ban checks, so a caller who does not
// know it learns nothing about the state of the account.
QCoro::Task<AuthResult<AuthSession>>
AuthService::signInWithPassword(QString email, QString password, QString client) {
    // The key is the address as the database compares it below.
    const QString address = email.trimmed().toLower();
    // There is no normalizeEmail here: a malformed address finds no account and gets the ordinary
    // answer for wrong credentials.
    if (address.isEmpty())
        co_return AuthError::validation(QStringLiteral("missing email or phone"));
    const QList<PgParam> keyParams{address, client};
    auto queryTask = query("select auth.take_sign_in_attempt($1, $2)", keyParams);
    PgResult wait = co_await queryTask;
    if (!wait.ok() || wait.rowCount() != 1)
        co_return databaseError("throttling sign-ins", wait);
    // A positive number refuses the attempt. The number itself is not passed on to the client.
    if (wait.value(0, 0).toDouble() > 0)
        co_return AuthError::rateLimited();

    // The left join onto a one-row table gives exactly one row even for an unknown address. Its id
    // is null then, and the password is hashed with the dummy setting and compared with an empty
    // string, which a bcrypt hash never equals. An account created without a password takes the
    // same path.
    const QList<PgParam> rParams{address, password, QByteArray(kDummyBcryptSetting)};
    auto queryTask2 = query(
        "select u.id, u.email_confirmed_at is not null, coalesce(u.banned_until > now(), false), "
        "  extensions.crypt($2, coalesce(u.encrypted_password, $3)) "
        "    = coalesce(u.encrypted_password, '') "
        "from (select 1) as one left join auth.users u on lower(u.email) = $1",
        rParams);
    PgResult r = co_await queryTask2;
    if (!r.ok() || r.rowCount() != 1)
        co_return databaseError("checking the password", r);
    // Unknown address, account without a password and wrong password share one error, so the reply
    // does not tell them apart.
    if (r.isNull(0, 0) || r.value(0, 3) != "t")
        co_return AuthError::invalidCredentials();
    // The password was right, so the attempts are reported as successful even if the account turns
    // out to be unconfirmed or banned below.
    auto queryTask3 = query("select auth.sign_in_succeeded($1, $2)", keyParams);
    PgResult cleared = co_await queryTask3;
    if (!cleared.ok())
        co_return databaseError("throttling sign-ins", cleared);
    if (r.value(0, 1) != "t")
        co_return AuthError::emailNotConfirmed();
    if (r.value(0, 2) == "t")
        co_return AuthError::userBanned();
    const QString userId = r.text(0, 0);
    const QString method = QStringLiteral("password");
    AuthResult<AuthSession> s = co_await startSession(userId, method);
    co_return s;
}

// Trades a refresh token for its successor. A live token is rotated; the token rotated last gets
// the same successor once more, which covers a lost reply; an older one ends the session. Example
// with tokens A, B and C issued in that order: while B is live, presenting A returns B again; once
// C is live, presenting A deletes the session.
QCoro::Task<AuthResult<AuthSession>> AuthService::refresh(QByteArray refreshToken) {
    if (refreshToken.isEmpty())
        co_return AuthError::refreshTokenNotFound();
    const QByteArray hash = digest(refreshToken);
    // One connection is held from lookup to commit, because the row locks last only as long as
    // their transaction. The independent calls of query could not keep them.
    auto acquireTask = m_backend.pool().acquire();
    PgLease lease = co_await acquireTask;
    const DbIdentity identity = serviceIdentity();
    PgResult b = co_await lease.begin(identity);
    if (!b.ok())
        co_return databaseError("refreshing", b);
    // The columns are read below by position: 0 token id, 1 revoked, 2 session, 3 user, 4 session
    // revoked, 5 banned, 6 and 7 parent and digest of the session's live token, 8 the user as
    // JSON. `for update` makes another refresh of the same token or session wait. The left join
    // keeps the row even if the session has no live token.
    const QByteArray lookupSql =
        "select rt.id, rt.revoked, rt.session_id, rt.user_id, s.revoked_at is not null, "
        "  coalesce(u.banned_until > now(), false), act.parent_id, act.token_hash, "
        "  auth.user_json(u) "
        "from auth.refresh_tokens rt join auth.sessions s on s.id = rt.session_id "
        "join auth.users u on u.id = rt.user_id "
        "left join lateral (select a.parent_id, a.token_hash from auth.refresh_tokens a "
        "  where a.session_id = rt.session_id and not a.revoked order by a.id desc limit 1) act "
        "  on true "
        "where rt.token_hash = $1 for update of rt, s";
    const QList<PgParam> lookupParams{hash};
    PgResult t = co_await lease.exec(lookupSql, lookupParams);
    if (!t.ok())
        co_return databaseError("refreshing", t);
    // An unknown token and a revoked session get the same answer.
    if (t.rowCount() == 0 || t.value(0, 4) == "t")
        co_return AuthError::refreshTokenNotFound();
    const QString sessionId = t.text(0, 2);
    // The successor is computed from the presented token instead of drawn at random. The table
    // keeps digests only, so this is what allows the same successor to be handed out a second
    // time.
    const QByteArray next = childToken(refreshToken);
    // All three tests are needed: the token is revoked, the live token is its direct child, and
    // the child computed here is the one stored. The last one fails if the secret behind
    // childToken has changed since the rotation; without it the client would get a token the table
    // does not know.
    if (t.value(0, 1) == "t" && t.value(0, 6) == t.value(0, 0) && t.value(0, 7) == digest(next)) {
        // The token just rotated: its reply never reached the client. Answer with the current
        // token again rather than rotating once more.
        co_await lease.commit();
        if (t.value(0, 5) == "t")
            co_return AuthError::userBanned();
        co_return makeSession(parseObject(t.value(0, 8)), sessionId, next,
                              QStringLiteral("password"));
    }
    if (t.value(0, 1) == "t") {
        // An older token came back: someone holds a copy. End the session for every holder.
        const QByteArray endSql = "delete from auth.sessions where id = $1::uuid";
        const QList<PgParam> endParams{sessionId};
        // The delete runs in the open transaction and takes effect with the commit below.
        PgResult d = co_await lease.exec(endSql, endParams);
        if (!d.ok())
            co_return databaseError("revoking a session", d);
        co_await lease.commit();
        co_return AuthError::refreshTokenAlreadyUsed();
    }
    // Tested before the rotation, so a banned user's token is not used up and can work again once
    // the ban is over.
    if (t.value(0, 5) == "t")
        co_return AuthError::userBanned();
    // The old token is marked revoked, not deleted, and the new one records it as its parent. The
    // replay checks above depend on both.
    const QByteArray rotateSql =
        "with old as (update auth.refresh_tokens set revoked = true where id = $1::bigint), "
        "fresh as (insert into auth.refresh_tokens (token_hash, session_id, user_id, parent_id) "
        "          values ($2, $3::uuid, $4::uuid, $1::bigint)) "
        "select auth.user_json(u) from auth.users u where u.id = $4::uuid";
    const QList<PgParam> rotateParams{t.value(0, 0), digest(next), sessionId, t.value(0, 3)};
    PgResult u = co_await lease.exec(rotateSql, rotateParams);
    if (!u.ok() || u.rowCount() != 1)
        co_return databaseError("rotating the refresh token", u);
    // The new token is handed out only after a successful commit; otherwise the client could hold
    // a token that was never stored.
    PgResult c = co_await lease.commit();
    if (!c.ok())
        co_return databaseError("rotating the refresh token", c);
    co_return makeSession(parseObject(u.value(0, 0)), sessionId, next, QStringLiteral("password"));
}

// Stores a new link of the given type and returns it without mailing; mailNewLink and sendInvite
// do the mailing, and generateLink hands it back. `target` is the address to be confirmed by an
// email_change link and is empty for the other kinds.
QCoro::Task<AuthResult<GeneratedLink>> AuthService::issueLink(QString userId, QString type,
                                                              QString redirectTo, qint64 ttlSecs,
                                                              QString target) {
    const QByteArray token = randomToken(32);
    // A new link of a kind replaces the older ones of that kind.
    const QList<PgParam> rParams{userId, type, digest(token), redirectTo, qint64(ttlSecs), target};
    auto queryTask = query(
        "with old as (update auth.one_time_tokens set used_at = now() "
        "             where user_id = $1::uuid and token_type = $2 and used_at is null), "
        "ins as (insert into auth.one_time_tokens "
        "          (user_id, token_type, token_hash, redirect_to, expires_at, email) "
        "        values ($1::uuid, $2, $3, nullif($4, ''), now() + make_interval(secs => $5), "
        "          nullif($6, ''))), "
        "usr as (update auth.users as u set "
        "        confirmation_sent_at = case when $2 = 'signup' then now() "
        "                               else u.confirmation_sent_at end, "
        "        recovery_sent_at = case when $2 = 'recovery' then now() "
        "                           else u.recovery_sent_at end, "
        "        invited_at = case when $2 = 'invite' then now() else u.invited_at end "
        "      where u.id = $1::uuid returning auth.user_json(u) as j) "
        "select j from usr",
        rParams);
    PgResult r = co_await queryTask;
    // A user id without an account gives no row and is reported as a failed step.
    if (!r.ok() || r.rowCount() != 1)
        co_return databaseError("saving a link", r);

    GeneratedLink g;
    g.user = parseObject(r.value(0, 0));
    g.actionLink = actionLink(token, type, redirectTo);
    // This member carries the token itself, the same value as in the link; its digest is what the
    // table holds.
    g.hashedToken = QString::fromLatin1(token);
    g.redirectTo = redirectTo;
    g.type = type;
    co_return g;
}

// Builds the address that goes into mails. It leads to /auth/v1/verify, which receives the token,
// the kind and, if there is one, the redirect.
QString AuthService::actionLink(const QByteArray &token, const QString &type,
                                const QString &redirectTo) const {
    QUrl link(m_backend.url() + QStringLiteral("/auth/v1/verify"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("token"), QString::fromLatin1(token));
    q.addQueryItem(QStringLiteral("type"), type);
    // Encoded beforehand because QUrlQuery takes a percent sequence in a value as already encoded:
    // a %26 inside the target would otherwise arrive decoded as "&". With this step it is sent as
    // %2526 and arrives unchanged.
    if (!redirectTo.isEmpty())
        q.addQueryItem(QStringLiteral("redirect_to"),
                       QString::fromLatin1(QUrl::toPercentEncoding(redirectTo)));
    link.setQuery(q);
    return link.toString(QUrl::FullyEncoded);
}

// The same parent gives the same child, which refresh relies on to repeat a lost reply. The key is
// itself derived from the JWT secret with a fixed label, so refresh tokens and access tokens are
// not made with the same key. Changing the secret or the label changes the children of all tokens.
QByteArray AuthService::childToken(const QByteArray &parent) const {
    const QByteArray key = hmacSha256(m_backend.secrets().jwtSecret, "kelmar refresh tokens");
    return base64Url(hmacSha256(key, parent));
}

// Expects an address already passed through normalizeEmail. An unknown address is not an error:
// the result is ok and holds a default Account, so callers ask exists() after ok().
QCoro::Task<AuthResult<AuthService::Account>> AuthService::findAccount(QString address) {
    const QList<PgParam> rParams{address};
    auto queryTask = query("select u.id, u.email_confirmed_at is not null from auth.users u "
                           "where lower(u.email) = $1",
                           rParams);
    PgResult r = co_await queryTask;
    if (!r.ok())
        co_return databaseError("looking up the address", r);
    Account account;
    if (r.rowCount() > 0) {
        account.userId = r.text(0, 0);
        account.confirmed = r.value(0, 1) == "t";
    }
    co_return account;
}

// Stores the link first and mails it second, so a mail does not carry a token the table lacks.
// `to` need not be the account's present address: for an address change it is the new one.
QCoro::Task<AuthResult<GeneratedLink>> AuthService::mailNewLink(QString to, QString userId,
                                                                QString type, QString redirectTo,
                                                                qint64 ttlSecs, QString target) {
    AuthResult<GeneratedLink> link = co_await issueLink(userId, type, redirectTo, ttlSecs, target);
    if (!link.ok())
        co_return link;
    const QString actionLink = link.value.actionLink;
    // A mail that cannot be queued is logged by queueMail; the caller still gets the stored link.
    co_await mailLink(to, type, actionLink);
    co_return link;
}

QCoro::Task<bool> AuthService::mailLink(QString to, QString kind, QString actionLink) {
    const MailText mail = mailFor(kind, m_backend.siteUrl(), actionLink);
    const bool queued = co_await queueMail(to, mail.subject, mail.body, actionLink, kind);
    co_return queued;
}

// Does not go through issueLink, which needs a user id: looking one up first would make known and
// unknown addresses take different paths.
QCoro::Task<AuthResult<bool>> AuthService::recover(QString email, QString redirectTo,
                                                   QString client) {
    const QString address = normalizeEmail(email);
    if (address.isEmpty())
        co_return AuthError::invalidEmail();
    // Token, link and mail are made for every address and handed to one statement that stores
    // them only for an account, so that the work and the answer are the same either way.
    const QByteArray token = randomToken(32);
    const QString target = m_redirects.resolve(redirectTo, resetPasswordUrl());
    const QString kind = QStringLiteral("recovery");
    const QString link = actionLink(token, kind, target);
    const MailText mail = mailFor(kind, m_backend.siteUrl(), link);
    // The digest is meant for the token table, while subject, body and link carry the plain token
    // to the mail.
    const QList<PgParam> rParams{client,       address,   digest(token), target, kRecoveryLinkSecs,
                                 mail.subject, mail.body, link};
    auto queryTask =
        query("select auth.request_recovery($1, $2, $3, $4, $5::bigint, $6, $7, $8)", rParams);
    PgResult r = co_await queryTask;
    if (!r.ok() || r.rowCount() != 1)
        co_return databaseError("requesting a recovery link", r);
    if (r.value(0, 0) != "t")
        co_return AuthError::rateLimited();
    co_return true;
}

// Claims the token, applies what its kind stands for, and opens a session. A sign-up link brings
// its pending password and metadata into force, an address change moves the account to the new
// address, and the other kinds confirm the address. The session comes last, after any older ones
// have been ended.
QCoro::Task<AuthResult<VerifiedLink>> AuthService::verify(QString type, QByteArray token) {
    QStringList kinds;
    // The general type "email" stands for either kind. Which one it was is read from the claimed
    // row, so the code below goes by `kind` and not by `type`.
    if (type == QLatin1String("email"))
        kinds = {QStringLiteral("signup"), QStringLiteral("magiclink")};
    else if (type == QLatin1String("signup") || type == QLatin1String("recovery") ||
             type == QLatin1String("invite") || type == QLatin1String("magiclink") ||
             type == QLatin1String("email_change"))
        kinds = {type};
    else
        co_return AuthError::validation(QStringLiteral("Verify requires a verification type"));
    if (token.isEmpty())
        co_return AuthError::otpExpired();

    // Claiming the token and checking it is one statement, so a link works exactly once.
    const QList<PgParam> tParams{digest(token), kinds.join(',')};
    auto queryTask =
        query("update auth.one_time_tokens set used_at = now() "
              "where token_hash = $1 and used_at is null and expires_at > now() "
              "  and token_type = any (string_to_array($2, ',')) "
              "returning user_id, token_type, coalesce(redirect_to, ''), coalesce(email, ''), id",
              tParams);
    PgResult t = co_await queryTask;
    if (!t.ok())
        co_return databaseError("verifying a link", t);
    // Unknown, used, expired and presented under the wrong type all look the same to the client.
    if (t.rowCount() == 0)
        co_return AuthError::otpExpired();
    const QString userId = t.text(0, 0);
    const QString kind = t.text(0, 1);
    if (kind == QLatin1String("signup")) {
        // A repeated sign-up's password and metadata take over now; the other links are void.
        const QList<PgParam> sParams{t.value(0, 4)};
        auto queryTask2 = query("select auth.open_signup_link($1::uuid)", sParams);
        PgResult opened = co_await queryTask2;
        if (!opened.ok() || opened.rowCount() != 1)
            co_return databaseError("opening a sign-up link", opened);
        if (opened.value(0, 0) != "t")
            co_return AuthError::otpExpired();
    }

    PgResult u;
    if (kind == QLatin1String("email_change")) {
        // The address stored with the link must still be the one the account is waiting for: if
        // the user has asked for another since, email_change differs and no row is updated. `old`
        // reads the previous address under a lock, because `returning` on the updated row would
        // give the new one.
        const QList<PgParam> uParams{userId, t.text(0, 3)};
        auto queryTask3 =
            query("with old as (select x.email from auth.users x where x.id = $1::uuid for update) "
                  "update auth.users as u set email = u.email_change, email_change = null, "
                  "  updated_at = now() from old where u.id = $1::uuid and u.email_change = $2 "
                  "returning u.id, old.email",
                  uParams);
        u = co_await queryTask3;
        // Another account took the address between the request and this click.
        if (!u.ok() && u.error->sqlState == QLatin1String("23505"))
            co_return AuthError::emailExists();
        if (u.ok() && u.rowCount() == 1) {
            // Whoever held a session of the account held it under the old address; its owner
            // hears of the change there.
            const QList<PgParam> endParams{userId};
            // Has to run before startSession below, or it would delete the session this link is
            // about to open.
            PgResult ended =
                co_await query("delete from auth.sessions where user_id = $1::uuid", endParams);
            if (!ended.ok())
                co_return databaseError("ending the other sessions", ended);
            const QString oldAddress = u.text(0, 1);
            const QString newAddress = t.text(0, 3);
            const MailText notice = addressChangedMail(oldAddress, newAddress);
            const QString noLink;
            const QString noticeKind = QStringLiteral("email_changed");
            co_await queueMail(oldAddress, notice.subject, notice.body, noLink, noticeKind);
        }
    } else {
        // Opening any mailed link shows that the address is the user's.
        const QList<PgParam> uParams{userId};
        // coalesce keeps the time of the first confirmation when a later link is opened.
        auto queryTask4 =
            query("update auth.users as u set email_confirmed_at = coalesce(u.email_confirmed_at, "
                  "  now()), updated_at = now() where u.id = $1::uuid returning u.id",
                  uParams);
        u = co_await queryTask4;
    }
    if (!u.ok())
        co_return databaseError("confirming the user", u);
    // The account is gone, or it no longer waits for this address.
    if (u.rowCount() == 0)
        co_return AuthError::otpExpired();

    // Sign-up and magic links count as "otp"; the other kinds keep their name. startSession stores
    // it, and "recovery" and "invite" are the two values that later allow a new password without
    // the current one.
    const QString method = kind == QLatin1String("signup") || kind == QLatin1String("magiclink")
                               ? QStringLiteral("otp")
                               : kind;
    AuthResult<AuthSession> s = co_await startSession(userId, method);
    if (!s.ok())
        co_return *s.error;
    // The redirect comes from the token row, where it was stored after being resolved, and not
    // from the request that opened the link.
    co_return VerifiedLink{s.value, kind, t.text(0, 2)};
}

// Checks a bearer token in three stages: signature, form of the claims, then the database. The
// last stage is why a sign-out works at once: the access token may still be within its lifetime,
// but its session row is gone.
QCoro::Task<AuthResult<TokenUser>> AuthService::userFromToken(QByteArray bearer) {
    if (bearer.isEmpty())
        co_return AuthError::noAuthorization();
    QString error;
    const auto claims = verifyJwt(bearer, m_backend.secrets().jwtSecret, &error);
    if (!claims)
        co_return AuthError::badJwt(error);
    TokenUser user;
    user.claims = *claims;
    user.userId = claims->value("sub").toString();
    user.sessionId = claims->value("session_id").toString();
    // Tokens of another role, such as a service token, are turned away here even if their
    // signature is good.
    if (claims->value("role").toString() != QLatin1String("authenticated") || user.userId.isEmpty())
        co_return AuthError::badJwt(QStringLiteral("invalid claim: missing sub claim"));
    // The ids are cast to uuid in the statement below. Checking their form first gives the client
    // a 401 for a malformed claim instead of a database error.
    static const QRegularExpression uuidRe(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-"
                       "[0-9a-fA-F]{12}$"));
    if (!uuidRe.match(user.userId).hasMatch() ||
        (!user.sessionId.isEmpty() && !uuidRe.match(user.sessionId).hasMatch()))
        co_return AuthError::badJwt(QStringLiteral("invalid claim: sub claim must be a UUID"));

    // An empty session id skips the session test. nullif keeps the cast valid in that case, since
    // SQL does not promise to evaluate the two sides of `or` in order.
    const QList<PgParam> rParams{user.userId, user.sessionId};
    auto queryTask =
        query("select exists (select 1 from auth.users where id = $1::uuid), "
              "  $2 = '' or exists (select 1 from auth.sessions "
              "    where id = nullif($2, '')::uuid and user_id = $1::uuid and revoked_at is null)",
              rParams);
    PgResult r = co_await queryTask;
    if (!r.ok())
        co_return databaseError("checking the session", r);
    // Same error code as userNotFound but with 403 instead of 404, because it concerns the
    // caller's own token and not a user being looked up.
    if (r.value(0, 0) != "t")
        co_return AuthError{403, "user_not_found", "User from sub claim in JWT does not exist", {}};
    if (r.value(0, 1) != "t")
        co_return AuthError::sessionNotFound();
    co_return user;
}

QCoro::Task<AuthResult<QJsonObject>> AuthService::getUser(QString userId) {
    const QList<PgParam> rParams{userId};
    auto queryTask =
        query("select auth.user_json(u) from auth.users u where u.id = $1::uuid", rParams);
    PgResult r = co_await queryTask;
    if (!r.ok()) {
        // 22P02 is PostgreSQL's error for text that does not fit a type. An id that is no UUID is
        // thus answered like one that matches nobody.
        if (r.error->sqlState == QLatin1String("22P02"))
            co_return AuthError::userNotFound();
        co_return databaseError("reading the user", r);
    }
    if (r.rowCount() == 0)
        co_return AuthError::userNotFound();
    co_return parseObject(r.value(0, 0));
}

// The user's own change: applyUpdate asks for the current password where needed and ignores the
// members reserved for administrators.
QCoro::Task<AuthResult<QJsonObject>> AuthService::updateUser(QString userId, QString sessionId,
                                                             QJsonObject changes, QString client) {
    AuthResult<QJsonObject> r = co_await applyUpdate(userId, sessionId, changes, false, client);
    co_return r;
}

// The empty session id is deliberate input for applyUpdate: with no session to spare, a new
// password ends all sessions of the user.
QCoro::Task<AuthResult<QJsonObject>> AuthService::adminUpdateUser(QString userId,
                                                                  QJsonObject changes) {
    const QString noSession;
    const QString noClient;
    AuthResult<QJsonObject> r = co_await applyUpdate(userId, noSession, changes, true, noClient);
    co_return r;
}

// Hashing the candidate with the stored hash as its setting reproduces that hash if the password
// is right. An account without a password gives null, which coalesce turns into false.
QCoro::Task<AuthResult<bool>> AuthService::isAccountPassword(QString userId, QString password) {
    const QList<PgParam> rParams{userId, password};
    auto queryTask =
        query("select coalesce(u.encrypted_password = extensions.crypt($2, u.encrypted_password), "
              "  false) from auth.users u where u.id = $1::uuid",
              rParams);
    PgResult r = co_await queryTask;
    if (!r.ok())
        co_return databaseError("checking the password", r);
    if (r.rowCount() != 1)
        co_return AuthError::userNotFound();
    co_return r.value(0, 0) == "t";
}

// Guards changes of password and address. `refusal` is the caller's message and is used for a
// missing and for a wrong password alike. Besides true, the result is always an error, so callers
// need to test ok() only.
QCoro::Task<AuthResult<bool>> AuthService::showsCurrentPassword(QString userId, QString sessionId,
                                                                QJsonObject changes,
                                                                QString refusal, QString client) {
    // A session opened from a mailed reset or invitation link goes on without knowing one; any
    // other session shows the current password first.
    const QList<PgParam> sessionParams{userId, sessionId};
    // opened_by is what startSession stored as its method. An empty or unknown session id finds no
    // row and counts as an ordinary session, which has to show the password.
    auto sessionTask =
        query("select coalesce((select s.opened_by in ('recovery', 'invite') from auth.sessions s "
              "    where s.id = nullif($2, '')::uuid and s.user_id = u.id), false), lower(u.email) "
              "from auth.users u where u.id = $1::uuid",
              sessionParams);
    PgResult session = co_await sessionTask;
    if (!session.ok())
        co_return databaseError("checking the password", session);
    if (session.rowCount() != 1)
        co_return AuthError::userNotFound();
    if (session.value(0, 0) == "t")
        co_return true;
    const QJsonValue currentValue = changes.value("current_password");
    const QString current = currentValue.isString() ? currentValue.toString() : QString();
    // Refused before the throttle, so a request that sends no password does not use up an attempt.
    if (current.isEmpty())
        co_return AuthError{422, "current_password_mismatch", refusal, {}};

    // A guess at the current password is a guess at the sign-in password: it takes an attempt
    // of the same throttle, so that a held session does not guess faster than the sign-in.
    const QList<PgParam> keyParams{session.text(0, 1), client};
    auto attemptTask = query("select auth.take_sign_in_attempt($1, $2)", keyParams);
    PgResult wait = co_await attemptTask;
    if (!wait.ok() || wait.rowCount() != 1)
        co_return databaseError("throttling sign-ins", wait);
    if (wait.value(0, 0).toDouble() > 0)
        co_return AuthError::rateLimited();

    auto checkTask = isAccountPassword(userId, current);
    AuthResult<bool> matches = co_await checkTask;
    if (!matches.ok())
        co_return matches;
    if (!matches.value)
        co_return AuthError{422, "current_password_mismatch", refusal, {}};
    // A right password is reported as a success, just as at sign-in, so honest changes do not add
    // up to a lockout.
    auto clearTask = query("select auth.sign_in_succeeded($1, $2)", keyParams);
    PgResult cleared = co_await clearTask;
    if (!cleared.ok())
        co_return databaseError("throttling sign-ins", cleared);
    co_return true;
}

// Collects the changes as parameters first, writes them with one update, and only then ends
// sessions and sends the mail. A null parameter means "leave as it is". A refusal before the
// update therefore leaves the account's row untouched.
QCoro::Task<AuthResult<QJsonObject>> AuthService::applyUpdate(QString userId, QString sessionId,
                                                              QJsonObject changes, bool admin,
                                                              QString client) {
    AuthResult<QJsonObject> current = co_await getUser(userId);
    if (!current.ok())
        co_return current;

    PgParam password = PgParam::nullValue();
    // A password sent as null counts as not sent. One that is not a string becomes an empty string
    // and goes to the policy check.
    if (changes.contains("password") && !changes.value("password").isNull()) {
        const QString pw = changes.value("password").toString();
        if (auto weak = PasswordPolicy::check(pw))
            co_return *weak;
        if (!admin) {
            const QString refusal =
                QStringLiteral("Current password required when setting new password.");
            auto showsTask = showsCurrentPassword(userId, sessionId, changes, refusal, client);
            AuthResult<bool> shown = co_await showsTask;
            if (!shown.ok())
                co_return *shown.error;
            // Comes after the current password has been shown, so this comparison cannot be used
            // to test guesses without the throttle.
            auto sameTask = isAccountPassword(userId, pw);
            AuthResult<bool> same = co_await sameTask;
            if (!same.ok())
                co_return *same.error;
            if (same.value)
                co_return AuthError{422,
                                    "same_password",
                                    "New password should be different from the old password.",
                                    {}};
        }
        password = PgParam(pw);
    }

    // A changed address: the administrator sets it; a user confirms it from the new mailbox.
    PgParam newEmail = PgParam::nullValue();
    PgParam pendingEmail = PgParam::nullValue();
    QString pendingAddress;
    if (changes.contains("email") && !changes.value("email").isNull()) {
        const QString address = normalizeEmail(changes.value("email").toString());
        if (address.isEmpty())
            co_return AuthError::invalidEmail();
        // Sending the present address again, in whatever case, is no change: no password is asked
        // for and no mail goes out.
        if (address != current.value.value("email").toString().toLower()) {
            if (!admin) {
                // The login address is as much the account's key as its password.
                const QString refusal =
                    QStringLiteral("Current password required when changing the email address.");
                auto showsTask = showsCurrentPassword(userId, sessionId, changes, refusal, client);
                AuthResult<bool> shown = co_await showsTask;
                if (!shown.ok())
                    co_return *shown.error;
            }
            // Gives a clear answer early. An address taken after this check is still caught by the
            // unique violation, at the update below or in verify.
            const QList<PgParam> takenParams{address, userId};
            auto queryTask2 = query(
                "select 1 from auth.users where lower(email) = $1 and id <> $2::uuid", takenParams);
            PgResult taken = co_await queryTask2;
            if (!taken.ok())
                co_return databaseError("looking up the address", taken);
            if (taken.rowCount() > 0)
                co_return AuthError::emailExists();
            if (admin) {
                newEmail = PgParam(address);
            } else {
                // Taken last, after the password and the free address are established, so refused
                // requests do not use up the user's mails.
                const QList<PgParam> slotParams{userId};
                PgResult slot =
                    co_await query("select auth.take_email_change_mail($1::uuid)", slotParams);
                if (!slot.ok() || slot.rowCount() != 1)
                    co_return databaseError("counting address-change mails", slot);
                if (slot.value(0, 0) != "t")
                    co_return AuthError::emailRateLimited();
                // The parameter fills email_change, which verify compares with the link; the
                // string later tells the code below to send that link.
                pendingEmail = PgParam(address);
                pendingAddress = address;
            }
        }
    }

    // Administrators send the metadata as user_metadata, users as data; the other name is ignored
    // in each case.
    const char *dataKey = admin ? "user_metadata" : "data";
    PgParam userMeta = changes.value(QLatin1String(dataKey)).isObject()
                           ? PgParam(toJsonText(changes.value(QLatin1String(dataKey)).toObject()))
                           : PgParam::nullValue();
    // app_metadata, email_confirm and ban_duration take effect for administrators only. From a
    // user they are ignored without an error.
    PgParam appMeta = admin && changes.value("app_metadata").isObject()
                          ? PgParam(toJsonText(changes.value("app_metadata").toObject()))
                          : PgParam::nullValue();
    const bool confirm = admin && changes.value("email_confirm").toBool();
    PgParam ban = PgParam::nullValue();
    if (admin && changes.contains("ban_duration")) {
        const QString d = changes.value("ban_duration").toString();
        if (d == QLatin1String("none")) {
            // Passed on as a word of its own: the statement tests for 'none' before it casts to an
            // interval, and a null parameter would mean that the ban stays as it is.
            ban = PgParam(QByteArray("none"));
        } else if (auto interval = banInterval(d)) {
            ban = PgParam(*interval);
        } else {
            co_return AuthError::validation(QStringLiteral("invalid format for ban duration"));
        }
    }

    const QList<PgParam> rParams{userId,   password,     userMeta, appMeta,
                                 newEmail, pendingEmail, confirm,  ban};
    // The merge covers the top level only; a nested object is replaced whole. Example:
    // {"a":1,"b":2} updated with {"b":null,"c":3} is first joined to {"a":1,"b":null,"c":3} and
    // then loses b, leaving {"a":1,"c":3}. An address set by an administrator counts as confirmed
    // at once, while a user's new one waits in email_change.
    auto queryTask3 = query(
        "update auth.users as u set "
        "  encrypted_password = case when $2::text is null then u.encrypted_password "
        "    else extensions.crypt($2, extensions.gen_salt('bf', 10)) end, "
        // Metadata merges key by key; a key sent as null is removed.
        "  raw_user_meta_data = case when $3::jsonb is null then u.raw_user_meta_data "
        "    else (u.raw_user_meta_data || $3::jsonb) "
        "      - array(select key from jsonb_each($3::jsonb) where value = 'null'::jsonb) end, "
        "  raw_app_meta_data = case when $4::jsonb is null then u.raw_app_meta_data "
        "    else (u.raw_app_meta_data || $4::jsonb) "
        "      - array(select key from jsonb_each($4::jsonb) where value = 'null'::jsonb) end, "
        "  email = coalesce($5, u.email), "
        "  email_change = coalesce($6, u.email_change), "
        "  email_confirmed_at = case when $7::boolean or $5 is not null "
        "    then coalesce(u.email_confirmed_at, now()) else u.email_confirmed_at end, "
        "  banned_until = case when $8::text is null then u.banned_until "
        "    when $8 = 'none' then null else now() + $8::interval end, "
        "  updated_at = now() "
        "where u.id = $1::uuid returning auth.user_json(u)",
        rParams);
    PgResult r = co_await queryTask3;
    if (!r.ok()) {
        if (r.error->sqlState == QLatin1String("23505"))
            co_return AuthError::emailExists();
        co_return databaseError("updating the user", r);
    }
    if (r.rowCount() == 0)
        co_return AuthError::userNotFound();
    QJsonObject user = parseObject(r.value(0, 0));

    if (!password.null) {
        // Whoever else held a session of this account held it under the old password.
        const QList<PgParam> endParams{userId, sessionId};
        auto queryTask4 = query(
            "delete from auth.sessions where user_id = $1::uuid and id::text <> $2", endParams);
        PgResult ended = co_await queryTask4;
        if (!ended.ok())
            co_return databaseError("ending the other sessions", ended);
    }

    if (!pendingAddress.isEmpty()) {
        const QString kind = QStringLiteral("email_change");
        const QString target = m_redirects.siteRoot();
        // Sent after the update, because verify accepts the link only while email_change holds the
        // same address. The address is passed twice: as the recipient and as the one stored with
        // the token.
        AuthResult<GeneratedLink> link = co_await mailNewLink(pendingAddress, userId, kind, target,
                                                              kSignupLinkSecs, pendingAddress);
        if (!link.ok())
            co_return *link.error;
        // Read again by issueLink, so it replaces the copy from the update.
        user = link.value.user;
    }
    co_return user;
}

// "global" ends all sessions of the user and "others" all but the present one; any other scope
// ends the present one. The access tokens of an ended session are refused by userFromToken from
// then on.
QCoro::Task<void> AuthService::logout(QString userId, QString sessionId, QString scope) {
    // Deleting the session takes its refresh tokens with it.
    PgResult r;
    if (scope == QLatin1String("global")) {
        const QList<PgParam> rParams{userId};
        auto queryTask = query("delete from auth.sessions where user_id = $1::uuid", rParams);
        r = co_await queryTask;
    } else if (scope == QLatin1String("others")) {
        const QList<PgParam> rParams{userId, sessionId};
        auto queryTask2 =
            query("delete from auth.sessions where user_id = $1::uuid and id::text <> $2", rParams);
        r = co_await queryTask2;
    } else if (!sessionId.isEmpty()) {
        // The user id is part of the condition, so a session id belonging to someone else deletes
        // nothing.
        const QList<PgParam> rParams{sessionId, userId};
        auto queryTask3 =
            query("delete from auth.sessions where id = $1::uuid and user_id = $2::uuid", rParams);
        r = co_await queryTask3;
    }
    // There is no result for the caller; databaseError is called for its log line.
    if (!r.ok())
        databaseError("signing out", r);
}

// Creates an account without sending a mail; generateLink uses it too, for sign-up and invite
// links to new addresses. The policy applies only to a password that is given.
QCoro::Task<AuthResult<QJsonObject>> AuthService::createUser(NewUser user) {
    const QString address = normalizeEmail(user.email);
    if (address.isEmpty())
        co_return AuthError::invalidEmail();
    if (!user.password.isEmpty()) {
        if (auto weak = PasswordPolicy::check(user.password))
            co_return *weak;
    }
    // The caller's members go in after the defaults, so a `provider` sent with the request
    // replaces "email".
    QJsonObject app{{"provider", "email"}, {"providers", QJsonArray{"email"}}};
    for (auto it = user.appMetadata.begin(); it != user.appMetadata.end(); ++it)
        app.insert(it.key(), it.value());
    // An empty password becomes null, and the account then has none: signInWithPassword refuses it
    // until one is set.
    const QList<PgParam> rParams{
        address, user.password.isEmpty() ? PgParam::nullValue() : PgParam(user.password),
        toJsonText(user.userMetadata), toJsonText(app), user.emailConfirm};
    auto queryTask = query(
        "insert into auth.users as u (email, encrypted_password, raw_user_meta_data, "
        "  raw_app_meta_data, email_confirmed_at) "
        "values ($1, case when $2::text is null then null "
        "  else extensions.crypt($2, extensions.gen_salt('bf', 10)) end, $3::jsonb, $4::jsonb, "
        "  case when $5::boolean then now() end) "
        "returning auth.user_json(u)",
        rParams);
    PgResult r = co_await queryTask;
    if (!r.ok()) {
        if (r.error->sqlState == QLatin1String("23505"))
            co_return AuthError::emailExists();
        co_return databaseError("saving new user", r);
    }
    co_return parseObject(r.value(0, 0));
}

QCoro::Task<AuthResult<bool>> AuthService::deleteUser(QString userId) {
    const QList<PgParam> rParams{userId};
    auto queryTask = query("delete from auth.users where id = $1::uuid", rParams);
    PgResult r = co_await queryTask;
    if (!r.ok()) {
        if (r.error->sqlState == QLatin1String("22P02"))
            co_return AuthError::userNotFound();
        co_return databaseError("deleting the user", r);
    }
    // A delete that matches no row still succeeds in SQL, so the number of affected rows is what
    // tells that the user did not exist.
    if (r.affected == 0)
        co_return AuthError::userNotFound();
    co_return true;
}

QCoro::Task<AuthResult<QJsonArray>> AuthService::listUsers(int page, int perPage) {
    // Values out of range are moved into it, not refused: page 0 becomes page 1, and a page holds
    // between 1 and 1000 users.
    page = qMax(1, page);
    perPage = qBound(1, perPage, 1000);
    // Page 3 with 50 users each skips 100 rows. The id in the sort order keeps the pages stable
    // for users created at the same moment.
    const QList<PgParam> rParams{perPage, (page - 1) * perPage};
    auto queryTask = query("select auth.user_json(u) from auth.users u order by u.created_at, u.id "
                           "limit $1::int offset $2::int",
                           rParams);
    PgResult r = co_await queryTask;
    if (!r.ok())
        co_return databaseError("listing users", r);
    QJsonArray users;
    for (int i = 0; i < r.rowCount(); ++i)
        users.append(parseObject(r.value(i, 0)));
    co_return users;
}

// Makes a link and returns it without sending it. Sign-up and invite links create the account if
// the address is new; magic links and recovery links need an existing one. The type is checked
// before the first query, so an unknown type creates nothing.
QCoro::Task<AuthResult<GeneratedLink>> AuthService::generateLink(QString type, QString email,
                                                                 QString redirectTo,
                                                                 QString password,
                                                                 QJsonObject data) {
    const QString address = normalizeEmail(email);
    if (address.isEmpty())
        co_return AuthError::invalidEmail();
    qint64 ttl = 0;
    QString fallback = m_redirects.siteRoot();
    if (type == QLatin1String("signup")) {
        ttl = kSignupLinkSecs;
    } else if (type == QLatin1String("invite")) {
        ttl = kInviteLinkSecs;
    } else if (type == QLatin1String("magiclink")) {
        ttl = kMagicLinkSecs;
    } else if (type == QLatin1String("recovery")) {
        ttl = kRecoveryLinkSecs;
        fallback = resetPasswordUrl();
    } else {
        co_return AuthError::validation(QStringLiteral("Invalid email action link type requested"));
    }
    const QString target = m_redirects.resolve(redirectTo, fallback);

    AuthResult<Account> existing = co_await findAccount(address);
    if (!existing.ok())
        co_return *existing.error;

    QString userId;
    if (existing.value.exists()) {
        const bool confirmed = existing.value.confirmed;
        // These two kinds exist to confirm an address, so a confirmed account has no use for them.
        // An unconfirmed one is reused and gets a fresh link.
        if ((type == QLatin1String("signup") || type == QLatin1String("invite")) && confirmed)
            co_return AuthError::emailExists();
        userId = existing.value.userId;
    } else if (type == QLatin1String("signup") || type == QLatin1String("invite")) {
        if (type == QLatin1String("signup")) {
            // createUser skips the policy for an empty password, so the sign-up case has to check
            // it here.
            if (auto weak = PasswordPolicy::check(password))
                co_return *weak;
        }
        NewUser nu;
        nu.email = address;
        // An invited user starts without a password. The session opened by the invite link may set
        // one without showing a current password.
        nu.password = type == QLatin1String("signup") ? password : QString();
        nu.userMetadata = data;
        AuthResult<QJsonObject> created = co_await createUser(nu);
        if (!created.ok())
            co_return *created.error;
        userId = created.value.value("id").toString();
    } else {
        co_return AuthError::userNotFound();
    }
    const QString noTarget;
    AuthResult<GeneratedLink> link = co_await issueLink(userId, type, target, ttl, noTarget);
    co_return link;
}

// generateLink plus the mail. The account and the link are stored before the mail is queued, and a
// failure to queue it is logged without changing the result.
QCoro::Task<AuthResult<GeneratedLink>> AuthService::sendInvite(QString email, QString redirectTo,
                                                               QJsonObject metadata) {
    const QString kind = QStringLiteral("invite");
    const QString noPassword;
    AuthResult<GeneratedLink> link =
        co_await generateLink(kind, email, redirectTo, noPassword, metadata);
    if (!link.ok())
        co_return link;
    // Taken from the stored user, so the mail goes to the address as the account has it and not as
    // it was typed.
    const QString to = link.value.user.value("email").toString();
    const QString actionLink = link.value.actionLink;
    co_await mailLink(to, kind, actionLink);
    co_return link;
}

// Puts the mail into the outbox table; nothing is sent from here. An empty link is stored as null,
// and an empty kind becomes 'notice'. A failure is logged and returned as false, so that callers
// can go on without the mail.
QCoro::Task<bool> AuthService::queueMail(QString to, QString subject, QString body, QString link,
                                         QString kind) {
    const QList<PgParam> rParams{to, subject, body, link, kind};
    auto queryTask =
        query("insert into kelmar_meta.mail_outbox (to_email, subject, body, link, kind) "
              "values ($1, $2, $3, nullif($4, ''), coalesce(nullif($5, ''), 'notice'))",
              rParams);
    PgResult r = co_await queryTask;
    if (!r.ok()) {
        databaseError("queueing a mail", r);
        co_return false;
    }
    co_return true;
}

} // namespace kelmar::backend
