// Values of the auth service: the user, the session with its tokens, and the replies of sign-in
// and sign-up.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

namespace kelmar::core {

struct User {
    QString id;
    QString email;
    QString phone;
    QString role;
    // None while the e-mail address is unconfirmed.
    std::optional<QDateTime> emailConfirmedAt;
    std::optional<QDateTime> lastSignInAt;
    QDateTime createdAt;
    QJsonObject userMetadata;
    QJsonObject appMetadata;
    QJsonObject raw; // the whole user object as the service sent it

    static User fromJson(const QJsonObject &json);
};

struct Session {
    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    qint64 expiresIn = 0; // seconds
    qint64 expiresAt = 0; // seconds since the epoch
    User user;

    bool isExpired(qint64 nowSecs) const { return expiresAt > 0 && nowSecs >= expiresAt; }

    static Session fromJson(const QJsonObject &json);
};

// Sign-in and sign-up replies. A sign-up that waits for e-mail confirmation has a user and no
// session.
struct AuthResponse {
    std::optional<Session> session;
    std::optional<User> user;
};

struct UserAttributes {
    std::optional<QString> email;
    std::optional<QString> password;
    // The password the change replaces; the server asks for it when a password session sets a
    // new one.
    std::optional<QString> currentPassword;
    std::optional<QJsonObject> data; // user metadata

    QJsonObject toJson() const;
};

enum class AuthChangeEvent {
    InitialSession,
    SignedIn,
    SignedOut,
    TokenRefreshed,
    UserUpdated,
    PasswordRecovery,
};

} // namespace kelmar::core

Q_DECLARE_METATYPE(kelmar::core::AuthChangeEvent)
