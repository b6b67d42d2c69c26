/*
 * Prepares text for the backend's pages: one function for HTML content, one for values inside
 * scripts, and one that wraps a finished body in the shared layout. The two escapes are not
 * interchangeable, since a script does not decode HTML entities. The page wrapper escapes its
 * title but inserts the body as it is, so whoever builds the body must escape every value in it
 * first.
 */
#include "site/html_text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kelmar::backend {

QString htmlEscape(const QString &text) {
    QString out;
    // The extra eighth is only a guess to save reallocations: 800 characters reserve 900, and
    // longer results still grow.
    out.reserve(text.size() + text.size() / 8);
    // One pass over the input means that the ampersands of inserted entities are not escaped
    // again: "a<b" gives "a&lt;b".
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString scriptString(const QString &text) {
    // A JSON document holds an array or object at its top, so the string travels in a one-element
    // array: ["a"] has five characters, and the middle three are the quoted literal.
    QString json =
        QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    json = json.mid(1, json.size() - 2); // strip the array brackets
    // These characters can occur only inside the quoted string, so the replacements leave the
    // syntax intact, and the script reads the same text back.
    json.replace(QLatin1String("<"), QLatin1String("\\u003c"));
    json.replace(QLatin1String(">"), QLatin1String("\\u003e"));
    json.replace(QLatin1String("&"), QLatin1String("\\u0026"));
    // U+2028 and U+2029 are legal in JSON strings but ended the line in older JavaScript, which
    // would break the literal.
    json.replace(QChar(0x2028), QLatin1String("\\u2028"));
    json.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return json;
}

QByteArray htmlPage(const QString &title, const QString &body) {
    static const QString style = QStringLiteral(
        "body{margin:0;font-family:Poppins,'DejaVu Sans',sans-serif;background:#F4EDFF;"
        "color:#160D1F}"
        "main{max-width:880px;margin:40px auto;padding:0 20px}"
        "h1{color:#7C3AED;font-size:26px}"
        ".card{background:#fff;border-radius:12px;padding:20px 24px;margin:16px 0;"
        "box-shadow:0 1px 3px rgba(53,19,74,.15)}"
        ".muted{color:#35134A;font-size:13px}"
        "label{display:block;margin:12px 0 4px}"
        "input{width:100%;box-sizing:border-box;padding:10px;border:1px solid #C4A1FF;"
        "border-radius:8px;font-size:15px}"
        "button{margin-top:16px;background:#7C3AED;color:#fff;border:0;border-radius:8px;"
        "padding:12px 20px;font-size:15px;cursor:pointer}"
        "button:disabled{opacity:.6}"
        ".error{color:#B00020;margin-top:12px}.ok{color:#1B7F3B;margin-top:12px}"
        "pre{white-space:pre-wrap;word-break:break-word;font-size:13px}"
        "a{color:#7C3AED;word-break:break-all}"
        "table{width:100%;border-collapse:collapse}"
        "td,th{text-align:left;padding:6px 8px;border-bottom:1px solid #eee;vertical-align:top}");
    // The three values are substituted in a single pass, so a "%1" inside the body stays as
    // written.
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head>"
                                        "<meta charset=\"utf-8\">"
                                        "<meta name=\"viewport\" content=\"width=device-width, "
                                        "initial-scale=1\">"
                                        "<title>%1</title><style>%2</style></head>"
                                        "<body><main>%3</main></body></html>\n")
                             .arg(htmlEscape(title), style, body);
    return html.toUtf8();
}

} // namespace kelmar::backend
