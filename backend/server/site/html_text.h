// Text that goes into the backend's own HTML pages: escaping, and values embedded in scripts.
#pragma once

#include <QByteArray>
#include <QString>

namespace kelmar::backend {

// Escapes & < > " ' so that any text is inert inside an element or a quoted attribute.
QString htmlEscape(const QString &text);
// A JavaScript string literal (JSON) that cannot close the <script> element it sits in.
QString scriptString(const QString &text);
// A whole page: the shared head and style around `body`.
QByteArray htmlPage(const QString &title, const QString &body);

} // namespace kelmar::backend
