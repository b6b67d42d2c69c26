/*
 * Creates accounts and signs them in over HTTP, and looks up the links mailed to them. createUser
 * posts the account with the service key, then passes the same address and password to signIn,
 * which fills in the tokens. A refused request is recorded as a test failure and the test goes on
 * with a partly or wholly empty TestUser.
 */
#include "test_users.h"

#include "test_backend.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace kelmar::test {

TestUser createUser(const QJsonObject &metadata, QString email) {
    if (email.isEmpty())
        email = uniqueEmail();
    const QString password = unique(QStringLiteral("Pw-"));
    const HttpResult created = service("POST", "/auth/v1/admin/users",
                                       toJson(QJsonObject{{"email", email},
                                                          {"password", password},
                                                          {"email_confirm", true},
                                                          {"user_metadata", metadata}}));
    if (created.status != 200) {
        ADD_FAILURE() << "creating " << email.toStdString() << " failed: " << created.status << ' '
                      << created.body.toStdString();
        return {};
    }
    TestUser user = signIn(email, password);
    // When the sign-in was refused, the id still comes from the answer that created the account.
    if (user.id.isEmpty())
        user.id = created.object().value("id").toString();
    return user;
}

TestUser signIn(const QString &email, const QString &password) {
    TestUser user;
    user.email = email;
    user.password = password;
    const HttpResult r = api("POST", "/auth/v1/token?grant_type=password",
                             toJson(QJsonObject{{"email", email}, {"password", password}}));
    if (r.status != 200) {
        ADD_FAILURE() << "signing in " << email.toStdString() << " failed: " << r.status << ' '
                      << r.body.toStdString();
        // The address and password stay filled in here; only the id and the tokens are empty.
        return user;
    }
    const QJsonObject o = r.object();
    user.id = o.value("user").toObject().value("id").toString();
    // The address is replaced by the one the server returned, which may be spelled differently
    // from the argument.
    user.email = o.value("user").toObject().value("email").toString();
    user.accessToken = o.value("access_token").toString().toUtf8();
    user.refreshToken = o.value("refresh_token").toString().toUtf8();
    return user;
}

QString latestMailLink(const QString &email) {
    // The address is percent-encoded because a bare '+' in a query can be read as a space; it goes
    // out as %2B.
    const HttpResult r =
        http("GET", "/_mail/latest?to=" + QString::fromLatin1(QUrl::toPercentEncoding(email)));
    if (r.status != 200)
        return {};
    return r.object().value("link").toString();
}

// Cuts the backend's base off the front and keeps path and query. Text that does not start with
// the base, such as a target that is already relative, comes back unchanged.
QString backendTarget(const QString &url) {
    const QString base = backend().url;
    if (url.startsWith(base))
        return url.mid(base.size());
    return url;
}

} // namespace kelmar::test
