/*
 * Answers GET and HEAD requests under /staff with plain HTML pages. The installer registers one
 * route whose handler passes on just the request path. That path, stripped of its prefix and outer
 * slashes, decides between the landing page and a page that names the requested address. Both are
 * built by one helper, so they share status and headers, and nothing is kept between requests.
 */
#include "site/staff_pages.h"

#include "core/backend.h"
#include "http/http_server.h"
#include "site/html_text.h"

namespace kelmar::backend {

namespace {

// Off the site on purpose: a domain reserved for examples, never anybody's real page.
constexpr char kElsewhere[] = "https://example.com/";

HttpResponse staffPage(const QString &title, const QString &body) {
    HttpResponse r = HttpResponse::text(200, htmlPage(title, body), "text/html; charset=utf-8");
    r.setHeader("Cache-Control", "no-store");
    // Following the link to the other site sends no Referer, so that site does not learn the
    // address of this page.
    r.setHeader("Referrer-Policy", "no-referrer");
    r.setHeader("X-Frame-Options", "DENY");
    return r;
}

QCoro::Task<HttpResponse> staffAnswer(QString path) {
    // "/staff/articles/" becomes "/articles/" and then "articles", while "/staff" and "/staff//"
    // both end up empty and get the landing page.
    QString rest = path.mid(int(qstrlen("/staff")));
    while (rest.startsWith('/'))
        rest.remove(0, 1);
    while (rest.endsWith('/'))
        rest.chop(1);
    if (rest.isEmpty()) {
        // One arg() call fills both places, because QString replaces each occurrence of the
        // lowest-numbered marker.
        co_return staffPage(
            QStringLiteral("Staff"),
            QStringLiteral(
                "<h1>Staff</h1><div class=\"card\"><p>This is the local stand-in for the staff "
                "area of the Kelmar support site.</p><ul>"
                "<li><a id=\"within\" href=\"/staff/articles\">Articles</a> (on this site)</li>"
                "<li><a id=\"elsewhere\" href=\"%1\">%1</a> (elsewhere)</li></ul>"
                "<p class=\"muted\">The real support site is not part of the local "
                "set-up.</p></div>")
                .arg(htmlEscape(QString::fromLatin1(kElsewhere))));
    }
    // The path comes from the request, so it is escaped before it goes into the markup.
    co_return staffPage(
        QStringLiteral("Staff"),
        QStringLiteral("<h1>Staff</h1><div class=\"card\"><p>This is a placeholder page of the "
                       "local backend for <code>%1</code>.</p><p><a href=\"/staff\">Back to the "
                       "staff area</a></p></div>")
            .arg(htmlEscape(path)));
}

} // namespace

void installStaffPages(Backend &backend) {
    backend.http().route(
        {"GET", "HEAD"}, QStringLiteral("/staff/"),
        [](HttpRequest r) { return staffAnswer(r.path); }, sameOrigin());
}

} // namespace kelmar::backend
