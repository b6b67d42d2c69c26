// Registration as the registration form does it, over the public protocol: the registration
// function (called from a loopback address of the test's own, so that the per-address limit of
// one test never meets another's), the sign-up with the administrator's metadata, and reads of
// what the backend made of it.
#pragma once

#include "support/test_backend.h"

#include <QJsonObject>
#include <QString>

namespace kelmar::test {

// A loopback address no other test uses (127.x.y.z, never 127.0.0.1).
QString uniqueLoopback();

// The body the form sends: the values of its first step, untrimmed.
QJsonObject registrationBody(const QString &name = {});

// A POST of `body` with the publishable key to `path`, sent from `fromAddress`: the backend sees
// that address as the client.
// With `token`, as that user.
HttpResult postFrom(const QString &fromAddress, const QString &path, const QJsonObject &body,
                    const QByteArray &token = {});
// POST /functions/v1/association-registration the same way.
HttpResult registerFrom(const QString &fromAddress, const QJsonObject &body);
// The same from a fresh address; fails the test unless it answers 200. Returns the association.
QJsonObject registerAssociation(const QString &name = {});

// The administrator's sign-up metadata for `associationId` (without a claim secret).
QJsonObject adminMetadata(const QString &associationId, const QString &roleSlug = "assoc_admin");
// The metadata the form sends after `registration` (the function's reply): the association's
// id and the claim secret it handed out.
QJsonObject claimMetadata(const QJsonObject &registration);
// POST /auth/v1/signup with `data` as user metadata.
HttpResult signUp(const QString &email, const QString &password, const QJsonObject &data);

// The `users` row of `userId` as {association_id, role_slug, ...} texts (empty when missing).
QJsonObject userRow(const QString &userId);

inline const QString kSignUpPassword = QStringLiteral("Harbour-Light-42");

} // namespace kelmar::test
