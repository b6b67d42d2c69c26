/*
 * Shows the outbox table in two forms: an HTML list of recent mails and a JSON object for the
 * newest mail to one address. One route handler picks the form by the exact path, and each form
 * runs a single query under the service identity. Mail content is escaped on its way into the HTML
 * list, while the JSON answer carries the stored values unescaped. Successful answers pass through
 * a helper that adds the caching and referrer headers.
 */
#include "site/mail_page.h"

#include "core/backend.h"
#include "site/html_text.h"

namespace kelmar::backend {

namespace {

constexpr int kListedMails = 200;

// Only web addresses become clickable; any other text in a link column stays plain text.
QString linkHtml(const QString &link) {
    if (link.isEmpty())
        return {};
    const bool web = link.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                     link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if (!web)
        return htmlEscape(link);
    // The one escaped value fills both places; as quotes are escaped too, the link cannot end the
    // href attribute early.
    return QStringLiteral("<a href=\"%1\">%1</a>").arg(htmlEscape(link));
}

// Mails can hold one-time links, so browsers must not store the answer, and following a link must
// not pass on this page's address.
HttpResponse noStore(HttpResponse r) {
    r.setHeader("Cache-Control", "no-store");
    r.setHeader("Referrer-Policy", "no-referrer");
    return r;
}

QCoro::Task<HttpResponse> mailIndex(Backend *backend) {
    const DbIdentity identity = serviceIdentity();
    // A null link becomes an empty string here, and the row builder then leaves out the link line.
    const QByteArray sql =
        "select id, to_email, subject, body, coalesce(link, ''), kind, "
        "  to_char(created_at at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS') || ' UTC' "
        "from kelmar_meta.mail_outbox order by id desc limit $1::int";
    const QList<PgParam> params{kListedMails};
    auto runTask = backend->pool().run(identity, sql, params);
    PgResult r = co_await runTask;
    if (!r.ok())
        co_return HttpResponse::text(500, "cannot read the outbox\n");

    QString rows;
    for (int i = 0; i < r.rowCount(); ++i) {
        // All seven values go in with one call, so a mail that contains "%1" is shown literally.
        // The last value is ready-made HTML from linkHtml and must not be escaped again.
        rows +=
            QStringLiteral("<div class=\"card\"><div class=\"muted\">#%1 &middot; %2 &middot; "
                           "%3</div><h3>%4</h3><div>To: %5</div><pre>%6</pre>%7</div>\n")
                .arg(htmlEscape(r.text(i, 0)), htmlEscape(r.text(i, 6)), htmlEscape(r.text(i, 5)),
                     htmlEscape(r.text(i, 2)), htmlEscape(r.text(i, 1)), htmlEscape(r.text(i, 3)),
                     r.text(i, 4).isEmpty()
                         ? QString()
                         : QStringLiteral("<div>Link: %1</div>").arg(linkHtml(r.text(i, 4))));
    }
    if (rows.isEmpty())
        rows = QStringLiteral("<p class=\"muted\">No mail has been sent yet.</p>");
    // The rows go in last, because a further arg() call would take a "%1" inside a mail for a
    // placeholder.
    const QString body =
        QStringLiteral("<h1>Outbox</h1><p class=\"muted\">Mails the local backend has sent, newest "
                       "first (at most %1).</p>%2")
            .arg(kListedMails)
            .arg(rows);
    co_return noStore(HttpResponse::text(200, htmlPage(QStringLiteral("Outbox"), body),
                                         "text/html; charset=utf-8"));
}

QCoro::Task<HttpResponse> latestMail(Backend *backend, QString to) {
    if (to.trimmed().isEmpty())
        co_return HttpResponse::json(400,
                                     QJsonObject{{"error", "the query parameter to is needed"}});
    const DbIdentity identity = serviceIdentity();
    const QByteArray sql =
        "select id, to_email, subject, body, link, kind, "
        "  to_char(created_at at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') "
        "from kelmar_meta.mail_outbox where lower(to_email) = lower($1) "
        "order by id desc limit 1";
    const QList<PgParam> params{to.trimmed()};
    auto runTask = backend->pool().run(identity, sql, params);
    PgResult r = co_await runTask;
    if (!r.ok())
        co_return HttpResponse::json(500, QJsonObject{{"error", "cannot read the outbox"}});
    // A 404 means that the query worked but found no mail, which a polling test can tell apart
    // from the 500 above.
    if (r.rowCount() == 0)
        co_return HttpResponse::json(404, QJsonObject{{"error", "no mail to that address"}});
    // Unlike the list, this keeps a null link as JSON null.
    QJsonObject o{{"id", r.text(0, 0).toLongLong()},
                  {"to", r.text(0, 1)},
                  {"subject", r.text(0, 2)},
                  {"body", r.text(0, 3)},
                  {"link", r.isNull(0, 4) ? QJsonValue() : QJsonValue(r.text(0, 4))},
                  {"kind", r.text(0, 5)},
                  {"created_at", r.text(0, 6)}};
    co_return noStore(HttpResponse::json(200, o));
}

// A coroutine although it awaits nothing: the route lambda's branches must all return the same
// type.
QCoro::Task<HttpResponse> notFound() {
    co_return HttpResponse::text(404, "not found\n");
}

} // namespace

void installMailPage(Backend &backend) {
    // The route keeps this raw pointer, so the backend must outlive its registered handlers.
    Backend *b = &backend;
    backend.http().route(
        {"GET", "HEAD"}, QStringLiteral("/_mail/"),
        [b](HttpRequest r) {
            if (r.path == QLatin1String("/_mail") || r.path == QLatin1String("/_mail/"))
                return mailIndex(b);
            if (r.path == QLatin1String("/_mail/latest"))
                return latestMail(b, r.queryValue(QStringLiteral("to")));
            return notFound();
        },
        sameOrigin());
}

} // namespace kelmar::backend
