// Access tokens for test users minted with the shared backend's signing secret, for tests that
// need a caller with a given id without going through sign-in (fixture tables, realtime).
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace kelmar::test {

QByteArray jwtSecret();
// An `authenticated` token for `userId` valid for an hour; `extra` claims are merged in.
QByteArray mintUserToken(const QString &userId, const QString &email = {},
                         const QJsonObject &extra = {});
// A fresh random UUID as text.
QString newUuid();

} // namespace kelmar::test
