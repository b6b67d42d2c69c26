// A refusal of the REST layer before or after the database ran: the HTTP status and the
// {code, message, details, hint} body the service sends, and the mapping of PostgreSQL errors
// onto that shape.
#pragma once

#include "db/pg_result.h"
#include "http/http_types.h"

#include <QString>

#include <stdexcept>

namespace kelmar::backend {

class RestError : public std::runtime_error {
public:
    RestError(int status, QString code, QString message, QString details = {}, QString hint = {});

    // A name (table, column, relationship, function) missing from the cached catalogue. The
    // request is tried once more after the catalogue has been read again, because tables may
    // be created while the server runs.
    static RestError missing(int status, QString code, QString message, QString details = {},
                             QString hint = {});

    HttpResponse response() const;

    int status;
    QString code;
    QString message;
    QString details;
    QString hint;
    bool catalogMiss = false;
};

// The answer for a failed statement. `anonymous` decides between 401 and 403 for a refused
// privilege, as an anonymous caller may still sign in.
HttpResponse pgErrorResponse(const PgError &error, bool anonymous);

// 400 PGRST100 for a query string that does not parse.
RestError parseError(const QString &what, const QString &text, const QString &details);

} // namespace kelmar::backend
