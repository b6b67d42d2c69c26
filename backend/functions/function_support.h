// Shared pieces of the server functions that act through SQL procedures: their failure
// answers, the check that a signed-in user posts, the id check of request fields and the identity
// their statements run under.
#pragma once

#include "core/caller.h"
#include "db/pg_result.h"
#include "functions/function_registry.h"

#include <QJsonArray>

#include <optional>

namespace kelmar::backend {

// {ok: false, error: <message for the user>} with the status.
HttpResponse failure(int status, const QString &message);

// The refusal of a call that is not a POST (405) or has no signed-in user (401, with
// `signInMessage`); nothing when the call may go on.
std::optional<HttpResponse> refuseUnlessUserPost(const FunctionCall &call,
                                                 const QString &signInMessage);

// The procedures tell their refusals by SQLSTATE (P0400, P0403, P0404, P0409, P0429) with a message
// meant for the user; a database that cannot be reached is 503 and a full disk 507; anything
// else is an internal fault whose details stay in the server.
HttpResponse procedureFailure(const PgResult &r, const QString &fallback);

bool isUuid(const QString &s);

// A page of the backend's own (never cached), and a browser redirect to `location`.
HttpResponse htmlResponse(int status, const QString &title, const QString &body);
HttpResponse redirect(const QString &location);

// Statements run as the service role in the caller's time zone, so that dates worked out on the
// server (a renewal at local midnight) are the caller's dates.
DbIdentity serverIdentityFor(const FunctionCall &call);

// Removes the files of stored objects whose rows a committed transaction deleted (the
// `object_ids` of a procedure's reply). A file left behind by a failure here is an orphan the
// storage sweep removes at the next start.
void removeCommittedFiles(Backend &backend, const QJsonArray &objectIds);

} // namespace kelmar::backend
