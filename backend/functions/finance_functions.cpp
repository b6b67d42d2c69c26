/*
 * Opens the payment and payout pages for signed-in users and serves those pages, while the amounts
 * and states live behind SQL procedures. A signed-in call goes through callProcedure, whose reply
 * may hold a page token that withAddresses turns into an address. The browser opens that address
 * without a sign-in check, so the token alone tells the procedures which page is meant. A GET
 * shows the page through pageView; a POST runs one step through runStep and redirects to
 * billing-return. When the procedure does not accept the token, the browser gets closedPage.
 */
#include "functions/finance_functions.h"

#include "core/backend.h"
#include "functions/function_support.h"
#include "site/html_text.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace kelmar::backend {

namespace {

// Used both for the addresses handed out and for the routes that serve them, so the two stay in
// step. The code that appends to it relies on the final slash.
const QString kPagesPrefix = QStringLiteral("/_fake/stripe/");

// `kind` is a path segment and must be one of the names routed in installFinanceProviderPages, or
// the address leads nowhere.
QString pageAddress(const Backend &backend, const char *kind, const QString &token) {
    return backend.url() + kPagesPrefix + QLatin1String(kind) + QLatin1Char('/') + token;
}

// Both values enter the query unescaped, so they must be plain words. "stripe" marks a member's
// payment and "stripe_connect" the payout pages.
QString returnAddress(const Backend &backend, const char *provider, const char *status) {
    return backend.url() + QStringLiteral("/functions/v1/billing-return?provider=") +
           QLatin1String(provider) + QStringLiteral("&status=") + QLatin1String(status);
}

// One page serves the different refusals, because pageView and runStep report that they failed and
// not why.
HttpResponse closedPage() {
    return htmlResponse(404, QStringLiteral("Page closed"),
                        QStringLiteral("<div class=\"card\"><h1>This page is no longer "
                                       "available</h1><p>Start again from Kelmar.</p></div>"));
}

// The procedures answer hosted pages by their kind and token; the caller gets their addresses.
QJsonObject withAddresses(const Backend &backend, QJsonObject reply) {
    // Each entry holds the procedure's key, the path segment and the key the client reads. Key and
    // path can differ: a reply {"checkout": "abc"} becomes {"checkoutUrl": ...} with an address
    // ending in /invoice/abc.
    const QList<std::tuple<const char *, const char *, const char *>> pages{
        {"onboarding", "connect", "onboardingUrl"},
        {"dashboard", "dashboard", "dashboardUrl"},
        {"checkout", "invoice", "checkoutUrl"}};
    for (const auto &[key, path, address] : pages) {
        if (!reply.contains(QLatin1String(key)))
            continue;
        // Taking the key out removes the bare token from the reply; fields not listed above pass
        // through unchanged.
        const QString token = reply.take(QLatin1String(key)).toString();
        reply.insert(QLatin1String(address), pageAddress(backend, path, token));
    }
    return reply;
}

// One procedure of the signed-in caller (and `invoice`, when given) under the server's identity.
QCoro::Task<HttpResponse> callProcedure(FunctionCall call, const char *sql, QString signIn,
                                        QString fallback, QString invoice = {}) {
    // No role is tested here: the procedure gets the caller's id as $1 and has to decide what that
    // user may do.
    if (auto refused = refuseUnlessUserPost(call, signIn))
        co_return *refused;
    QList<PgParam> params{call.caller.userId};
    // A null text, the default, means the statement has $1 alone. An empty text that is not null
    // would still be sent as $2, so the number of placeholders in `sql` must fit what the caller
    // passes.
    if (!invoice.isNull())
        params << invoice;
    auto runTask = call.backend->pool().run(serverIdentityFor(call), sql, params);
    PgResult r = co_await runTask;
    if (!r.ok())
        co_return procedureFailure(r, fallback);
    co_return HttpResponse::json(
        200, withAddresses(*call.backend, QJsonDocument::fromJson(r.value(0, 0)).object()));
}

const QString kPayoutSignIn = QStringLiteral("Sign in to manage payouts.");

QCoro::Task<HttpResponse> createCheckout(FunctionCall call) {
    // Only the invoice is read from the request: the amount, member and association are the
    // server's.
    const QJsonValue invoice = call.body.value(QLatin1String("invoiceId"));
    // callProcedure makes this check too. Making it before the invoice is examined gives a visitor
    // without a session the 401 and not a 400 about invoiceId.
    if (auto refused = refuseUnlessUserPost(call, QStringLiteral("Sign in to pay.")))
        co_return *refused;
    if (!invoice.isString() || !isUuid(invoice.toString()))
        co_return failure(400, QStringLiteral("invoiceId is required."));
    // `invoice` is a copy taken from the body, so it can still be read in the same argument list
    // that moves the call away.
    auto callProcedureTask = callProcedure(
        std::move(call), "select kelmar.finance_create_checkout($1::uuid, $2::uuid)::text",
        QStringLiteral("Sign in to pay."),
        QStringLiteral("We could not open your secure payment right now."), invoice.toString());
    co_return co_await callProcedureTask;
}

// Gives a text for display, such as "EUR 12.50" for EUR and 12.5. QString::number ignores the
// locale, so the decimal sign is a point and thousands are not grouped. The pay step sends the
// token and not this amount.
QString moneyText(const QJsonObject &view) {
    const QJsonValue amount = view.value(QLatin1String("amount"));
    return view.value(QLatin1String("currency")).toString() + QLatin1Char(' ') +
           QString::number(amount.toDouble(), 'f', 2);
}

// A step is a POST form and not a link, because the router refuses steps by GET. `id` and `label`
// go in unescaped and must stay literals from the code; a text from the database would need
// htmlEscape first.
QString form(const QString &action, const char *id, const char *label) {
    return QStringLiteral("<form method=\"post\" action=\"%1\"><button id=\"%2\" "
                          "type=\"submit\">%3</button></form>")
        .arg(htmlEscape(action), QLatin1String(id), QLatin1String(label));
}

QCoro::Task<std::optional<QJsonObject>> pageView(Backend &backend, const QString &token,
                                                 const char *kind) {
    // `kind` is the procedures' word for the page, not the path segment: the page under invoice/
    // is viewed as "checkout" and the one under connect/ as "onboarding".
    const QList<PgParam> params{token, QString::fromLatin1(kind)};
    auto runTask = backend.pool().run(serviceIdentity(),
                                      "select kelmar.finance_page_view($1, $2)::text", params);
    PgResult r = co_await runTask;
    // A failed statement, a missing row and a SQL null all count as no page.
    if (!r.ok() || r.rowCount() != 1 || r.isNull(0, 0))
        co_return std::nullopt;
    co_return QJsonDocument::fromJson(r.value(0, 0)).object();
}

// The statement must give one row reading "true". That is why the callers cast to ::text:
// PostgreSQL writes a boolean cast this way as "true", but a plain boolean column as "t". Any
// other result counts as not done.
QCoro::Task<bool> runStep(Backend &backend, const char *sql, QString token, QString flag = {}) {
    QList<PgParam> params{token};
    if (!flag.isNull())
        params << flag;
    auto runTask = backend.pool().run(serviceIdentity(), sql, params);
    PgResult r = co_await runTask;
    co_return r.ok() && r.rowCount() == 1 && r.text(0, 0) == QLatin1String("true");
}

QCoro::Task<HttpResponse> invoicePage(Backend &backend, QString token, QString step) {
    // A path without a host, so the forms post back to whichever address the browser used.
    const QString self = kPagesPrefix + QStringLiteral("invoice/") + token;
    if (step.isEmpty()) {
        auto pageViewTask = pageView(backend, token, "checkout");
        const auto view = co_await pageViewTask;
        if (!view)
            co_return closedPage();
        // The four texts go into one arg call, which replaces the markers in a single pass: an
        // invoice title like "Part %4" stays as typed. Chained calls would put the amount into it.
        co_return htmlResponse(
            200, QStringLiteral("Checkout"),
            QStringLiteral("<div class=\"card\"><h1>Pay %1</h1><p>Invoice <strong "
                           "id=\"invoice\">%2</strong>: <span id=\"title\">%3</span></p>"
                           "<p>Amount: <strong id=\"amount\">%4</strong></p>")
                    .arg(htmlEscape(view->value(QLatin1String("association")).toString()),
                         htmlEscape(view->value(QLatin1String("invoice_number")).toString()),
                         htmlEscape(view->value(QLatin1String("title")).toString()),
                         htmlEscape(moneyText(*view))) +
                form(self + QStringLiteral("/pay"), "pay", "Pay") +
                form(self + QStringLiteral("/cancel"), "cancel", "Cancel") +
                QStringLiteral("</div>"));
    }
    if (step == QLatin1String("pay")) {
        auto runStepTask =
            runStep(backend, "select kelmar.finance_complete_checkout($1)::text", token);
        // The success redirect waits for this answer, so the browser is not told of a payment that
        // the procedure did not confirm.
        const bool paid = co_await runStepTask;
        co_return paid ? redirect(returnAddress(backend, "stripe", "success")) : closedPage();
    }
    // "cancel" is the one step left, as the router admits no other. Testing the returned row's
    // token for null turns the row into the "true" that runStep looks for.
    auto runStepTask2 = runStep(backend,
                                "select ((kelmar.finance_use_page($1, 'checkout')).token is "
                                "not null)::text",
                                token);
    const bool used = co_await runStepTask2;
    co_return used ? redirect(returnAddress(backend, "stripe", "cancelled")) : closedPage();
}

QCoro::Task<HttpResponse> connectPage(Backend &backend, QString token, QString step) {
    const QString self = kPagesPrefix + QStringLiteral("connect/") + token;
    if (step.isEmpty()) {
        auto pageViewTask = pageView(backend, token, "onboarding");
        const auto view = co_await pageViewTask;
        if (!view)
            co_return closedPage();
        co_return htmlResponse(
            200, QStringLiteral("Payout setup"),
            QStringLiteral("<div class=\"card\"><h1>Payout setup for %1</h1>")
                    .arg(htmlEscape(view->value(QLatin1String("association")).toString())) +
                form(self + QStringLiteral("/finish"), "finish", "Finish setup") +
                form(self + QStringLiteral("/later"), "later", "Finish later") +
                QStringLiteral("</div>"));
    }
    // Both steps call the same procedure and differ in the flag alone: "finish" sends "true" and
    // "later" sends "false".
    const bool complete = step == QLatin1String("finish");
    // Temporaries stay out of the awaited call: the compiler mishandles conditional ones there.
    const QString flag = complete ? QStringLiteral("true") : QStringLiteral("false");
    auto runStepTask =
        runStep(backend, "select kelmar.finance_finish_onboarding($1, $2)::text", token, flag);
    const bool done = co_await runStepTask;
    if (!done)
        co_return closedPage();
    // The status follows the button pressed. Postponing is a normal outcome, so "later" also
    // redirects, with "incomplete", and closedPage is kept for a step that was not accepted.
    co_return redirect(
        returnAddress(backend, "stripe_connect", complete ? "success" : "incomplete"));
}

QCoro::Task<HttpResponse> dashboardPage(Backend &backend, QString token, QString step) {
    const QString self = kPagesPrefix + QStringLiteral("dashboard/") + token;
    if (step.isEmpty()) {
        auto pageViewTask = pageView(backend, token, "dashboard");
        const auto view = co_await pageViewTask;
        if (!view)
            co_return closedPage();
        co_return htmlResponse(
            200, QStringLiteral("Payouts"),
            QStringLiteral("<div class=\"card\"><h1>Payouts of %1</h1>")
                    .arg(htmlEscape(view->value(QLatin1String("association")).toString())) +
                form(self + QStringLiteral("/return"), "return", "Return to Kelmar") +
                QStringLiteral("</div>"));
    }
    // "return" is the one step the router admits for this page, so `step` is not compared.
    auto runStepTask = runStep(
        backend, "select ((kelmar.finance_use_page($1, 'dashboard')).token is not null)::text",
        token);
    const bool used = co_await runStepTask;
    co_return used ? redirect(returnAddress(backend, "stripe_connect", "success")) : closedPage();
}

} // namespace

void registerFinanceFunctions(FunctionRegistry &registry) {
    // These statements take the caller's id and nothing from the body, so a request cannot name
    // another association.
    const QList<std::tuple<const char *, const char *, const char *>> payouts{
        {"stripe-create-association-connect-account-link",
         "select kelmar.finance_connect_link($1::uuid)::text",
         "We could not open Stripe Connect setup right now."},
        {"stripe-create-association-dashboard-link",
         "select kelmar.finance_dashboard_link($1::uuid)::text",
         "We could not open the Stripe payout dashboard right now."},
        {"stripe-sync-association-connect-account",
         "select kelmar.finance_sync_account($1::uuid)::text",
         "We could not refresh the Stripe Connect status right now."},
        {"stripe-delete-association-connect-account",
         "select kelmar.finance_delete_account($1::uuid)::text",
         "We could not remove the Stripe payout account right now."}};
    for (const auto &[name, sql, fallback] : payouts) {
        const QString message = QLatin1String(fallback);
        // The lambda is not a coroutine: it passes its captures to callProcedure, which keeps its
        // own copies of the texts. `sql` is kept as a bare pointer and must go on pointing at a
        // string literal.
        registry.add(QLatin1String(name), [sql, message](FunctionCall call) {
            return callProcedure(std::move(call), sql, kPayoutSignIn, message);
        });
    }
    registry.add(QStringLiteral("stripe-create-association-payment-checkout-session"),
                 createCheckout);
}

void installFinanceProviderPages(Backend &backend) {
    // The handlers hold this pointer for as long as the routes exist, so the backend must outlive
    // them.
    Backend *b = &backend;
    // Being static, the pattern outlives this call and the handlers can use it without capturing
    // it.
    static const QRegularExpression token(QStringLiteral("^[0-9a-f]{48}$"));
    for (const char *kind : {"invoice", "connect", "dashboard"}) {
        const QString prefix = kPagesPrefix + QLatin1String(kind) + QLatin1Char('/');
        const QString name = QLatin1String(kind);
        // This lambda is itself a coroutine, so its captures stay in the closure and are not
        // copied into the frame. The closure must outlive each request it serves.
        backend.http().route(
            {"GET", "POST"}, prefix,
            [b, prefix, name](HttpRequest request) -> QCoro::Task<HttpResponse> {
                // With the prefix cut off, "abc/pay" splits into the token "abc" and the step
                // "pay". value() gives an empty text for a part that is absent. A trailing slash
                // makes two parts, so a GET of "abc/" is not found.
                const QStringList parts = request.path.mid(prefix.size()).split(QLatin1Char('/'));
                const QString t = parts.value(0);
                const QString step = parts.value(1);
                // The page handlers rely on this list and treat their last step as the remaining
                // case. A step added here needs its own branch there.
                static const QMap<QString, QStringList> steps{
                    {QStringLiteral("invoice"), {QStringLiteral("pay"), QStringLiteral("cancel")}},
                    {QStringLiteral("connect"),
                     {QStringLiteral("finish"), QStringLiteral("later")}},
                    {QStringLiteral("dashboard"), {QStringLiteral("return")}}};
                // Showing and acting exclude each other: a GET that names a step and a POST
                // without one both end in 404, so opening or reloading a link cannot pay.
                const bool show = request.method == "GET" && parts.size() == 1;
                const bool act = request.method == "POST" && parts.size() == 2 &&
                                 steps.value(name).contains(step);
                if (!token.match(t).hasMatch() || !(show || act))
                    co_return failure(404, QStringLiteral("Not found"));
                // An empty action is how the page handlers know that they should show the page.
                const QString action = show ? QString() : step;
                if (name == QLatin1String("invoice"))
                    co_return co_await invoicePage(*b, t, action);
                if (name == QLatin1String("connect"))
                    co_return co_await connectPage(*b, t, action);
                co_return co_await dashboardPage(*b, t, action);
            });
    }
}

} // namespace kelmar::backend
