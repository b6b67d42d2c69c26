/*
 * Gives refusals of the REST layer and failed PostgreSQL statements the same HTTP answer shape,
 * built by restError(). A RestError carries its status and body fields until response() is called
 * on it. A database error goes through pgErrorResponse(), which asks databaseFault() first and
 * otherwise derives the status from the SQLSTATE.
 */
#include "rest/rest_error.h"

#include "http/http_server.h"

namespace kelmar::backend {

// The base class is initialised before the members, so what() gets its copy of the text before
// message_ is moved from.
RestError::RestError(int status_, QString code_, QString message_, QString details_, QString hint_)
    : std::runtime_error(message_.toStdString())
    , status(status_)
    , code(std::move(code_))
    , message(std::move(message_))
    , details(std::move(details_))
    , hint(std::move(hint_)) {}

RestError RestError::missing(int status, QString code, QString message, QString details,
                             QString hint) {
    RestError e(status, std::move(code), std::move(message), std::move(details), std::move(hint));
    e.catalogMiss = true;
    return e;
}

HttpResponse RestError::response() const {
    return restError(status, code, message, details, hint);
}

RestError parseError(const QString &what, const QString &text, const QString &details) {
    return RestError(400, QStringLiteral("PGRST100"),
                     QStringLiteral("\"failed to parse %1 (%2)\"").arg(what, text), details);
}

namespace {

// Single states are tested before their class, because they differ from it: 25006 gives 405 while
// the rest of class 25 gives 500, and P0001 gives 400 although P0 is a server class. Moving the
// class test up would hide them.
int statusFor(const QString &state, bool anonymous) {
    if (state == QLatin1String("42501"))
        return anonymous ? 401 : 403;
    if (state == QLatin1String("23503") || state == QLatin1String("23505") ||
        state == QLatin1String("23P01"))
        return 409;
    if (state == QLatin1String("42883") || state == QLatin1String("42P01"))
        return 404;
    if (state == QLatin1String("25006"))
        return 405;
    if (state == QLatin1String("P0001"))
        return 400;
    if (state == QLatin1String("42P17"))
        return 500;
    const QString cls = state.left(2);
    if (cls == QLatin1String("0L") || cls == QLatin1String("0P") || cls == QLatin1String("28"))
        return 403;
    // Statement limits (too many columns, arguments or nesting) are the request's own: class 54
    // falls through to 400.
    static const QStringList serverClasses{"09", "25", "2D", "38", "39", "3B", "40",
                                           "55", "57", "58", "F0", "HV", "P0", "XX"};
    if (serverClasses.contains(cls))
        return 500;
    // A custom status raised by a function: SQLSTATE PT<status>.
    if (state.startsWith(QLatin1String("PT"))) {
        // PT402 becomes status 402; PTabc and PT700 fail the check and end as 400.
        bool ok = false;
        const int s = state.mid(2).toInt(&ok);
        if (ok && s >= 100 && s < 600)
            return s;
    }
    return 400;
}

} // namespace

HttpResponse pgErrorResponse(const PgError &error, bool anonymous) {
    // A recognised fault brings its own status and text, so PostgreSQL's message, detail and hint
    // stay out of the answer.
    if (const auto fault = databaseFault(error))
        return restError(fault->status, error.sqlState, fault->text);
    const int status = statusFor(error.sqlState, anonymous);
    HttpResponse r = restError(status, error.sqlState, error.message,
                               error.detail.isEmpty() ? QString() : error.detail,
                               error.hint.isEmpty() ? QString() : error.hint);
    // Reached for a privilege refused to an anonymous caller, and also when a function raises
    // PT401.
    if (status == 401)
        r.setHeader("WWW-Authenticate", "Bearer");
    return r;
}

} // namespace kelmar::backend
