// The signed-in user's own `users` row, read once for every screen part that asks at the same
// time: a dashboard opens a dozen cards together, each wanting the user's association first, and
// separate reads of one row would queue behind the HTTP client's connection limit. The row the
// sign-in read to choose the first screen serves that screen's first load too, so its cards start
// their own reads at once instead of a round trip later.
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
// While a row kept by keepSignInUserRow holds every column asked for (embeds included, same
// names and aliases), it answers without a request.
QCoro::Task<std::optional<QJsonObject>> readOwnUserRow(BackendClient &client, QString userId,
                                                       QString columns);

// Keeps `row`, read with `columns` (a select list) for `userId` on `client` by the sign-in's
// first-screen resolution, for that first screen's load: until releaseSignInUserRow, a sign-out,
// another kept row, or kSignInUserRowLife, whichever comes first. The screen releases it once
// its parts have loaded, so later reads (a refresh, a page, the plan after an upgrade) see the
// row as it is then.
inline constexpr int kSignInUserRowLifeMs = 10000;
void keepSignInUserRow(BackendClient &client, QString userId, QString columns, QJsonObject row);
void releaseSignInUserRow();

// Whether the select list `wanted` asks for nothing that `held` does not (top-level order and
// spaces aside). Exposed for its tests.
bool selectListCovers(const QString &held, const QString &wanted);

// The same for the signed-in user of the process-wide client; none without a session.
QCoro::Task<std::optional<QJsonObject>> readSignedInUserRow(QString columns);

} // namespace kelmar::core
