// Outside text is refused at decoding when it holds U+0000. libpq passes parameters as C
// strings, so the database would see such a value only up to the NUL while every check in
// front of it saw the whole; the hosted REST layer refuses these values with 400 as well.
#pragma once

#include "http/http_types.h"

namespace kelmar::backend {

// True when the JSON text has a `\u0000` escape inside a string (or a raw NUL byte anywhere).
// An escaped backslash followed by "u0000" is ordinary text and does not count.
bool jsonHasNul(const QByteArray &json);

// True when any decoded text of the request line or headers holds U+0000.
bool requestLineHasNul(const HttpRequest &request);

// The 400 answers, in the REST error shape.
HttpResponse nulInJsonRefused();
HttpResponse nulInTextRefused();

} // namespace kelmar::backend
