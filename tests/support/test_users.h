// Users for tests, made through the auth service's public protocol: an account created with
// the admin API (service key, address confirmed) and then signed in with its password.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace kelmar::test {

struct TestUser {
    QString id, email, password;
    QByteArray accessToken, refreshToken;
};

// A confirmed account with a fresh address (or `email`) and `metadata` as its user metadata,
// signed in. Fails the current test when the backend refuses.
TestUser createUser(const QJsonObject &metadata = {}, QString email = {});
// Password sign-in; the tokens are empty (and the test failed) when it is refused.
TestUser signIn(const QString &email, const QString &password);
// The link of the newest outbox mail to `email` (needs --mail-page), or empty.
QString latestMailLink(const QString &email);
// An absolute address on the test backend as the target http() takes ("/auth/v1/...").
QString backendTarget(const QString &url);

} // namespace kelmar::test
