// The signed-in user's own `users` row, read once for every screen part that asks at the same
// time: a dashboard opens a dozen cards together, each wanting the user's association first, and
// separate reads of one row would queue behind the HTTP client's connection limit.
#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar::core {

class BackendClient;

// The `columns` of `userId`'s `users` row on `client`; none without a row. A caller asking for the
// same columns of the same user while such a read is under way joins it instead of sending
// another. Nothing is kept once the read is over, and a sign-out meanwhile lets later callers
// start afresh, so no answer outlives the request that brought it. Failures pass on to every
// caller that joined.
QCoro::Task<std::optional<QJsonObject>> readOwnUserRow(BackendClient &client, QString userId,
                                                       QString columns);

// The same for the signed-in user of the process-wide client; none without a session.
QCoro::Task<std::optional<QJsonObject>> readSignedInUserRow(QString columns);

} // namespace kelmar::core
