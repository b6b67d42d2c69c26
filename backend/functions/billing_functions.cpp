/*
 * Answers the billing calls: starting a plan checkout, changing a plan without one, completing a
 * checkout from a signed event, and the page a browser ends on. It also serves a checkout page of
 * its own that plays the payment provider. createCheckout() gets a session id from the database
 * and returns an address under kCheckoutPrefix; pressing Pay there signs an event and passes it to
 * webhook(), which completes the session, and the browser is then redirected to billingReturn().
 * The state of a session lives in the database, and the signing and checking sides share one
 * webhook secret.
 */
#include "functions/billing_functions.h"

#include "auth/jwt.h"
#include "core/backend.h"
#include "functions/function_support.h"
#include "site/html_text.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUuid>

#include <memory>

namespace kelmar::backend {

namespace {

// Shared by the address createCheckout() hands out, the forms' actions and the route. The session
// id is appended directly, so the trailing slash is needed.
const QString kCheckoutPrefix = QStringLiteral("/_fake/stripe/checkout/");

// Matches exactly, so "Monthly" is refused. The output is written only on success.
bool intervalName(const QJsonValue &v, QString *out) {
    if (!v.isString())
        return false;
    const QString s = v.toString();
    if (s != QLatin1String("monthly") && s != QLatin1String("yearly"))
        return false;
    *out = s;
    return true;
}

// The signed text is the time, a dot and the raw body: time 1700000000 with body {} signs
// "1700000000.{}". Because the time is part of it, a signature cannot be reused with another time.
// The hex digits are lower case.
QByteArray hmacHex(const QByteArray &secret, qint64 t, const QByteArray &body) {
    return hmacSha256(secret, QByteArray::number(t) + '.' + body).toHex();
}

struct PlanChoice {
    QString planId;
    QString interval;
};

// The plan and interval a signed-in user's POST asks for, or the answer that refuses the call.
std::optional<HttpResponse> readPlanChoice(const FunctionCall &call, PlanChoice *choice) {
    // The sign-in check comes first, so a call without a user is refused before its body is looked
    // at.
    if (auto refused = refuseUnlessUserPost(call, QStringLiteral("Sign in to change the plan.")))
        return refused;
    // A missing planId, or one that is not a string, reads as an empty string and is left to the
    // uuid check.
    choice->planId = call.body.value(QLatin1String("planId")).toString();
    if (!isUuid(choice->planId) ||
        !intervalName(call.body.value(QLatin1String("billingInterval")), &choice->interval))
        return failure(400, QStringLiteral("planId and billingInterval (monthly or yearly) are "
                                           "required."));
    // An empty result means go on; only then is the choice completely filled in.
    return std::nullopt;
}

// The status is "success", "failed" or "cancelled" in the calls below; billingReturn() tells only
// "success" from the rest.
QString returnAddress(const Backend &backend, const char *status) {
    return backend.url() + QStringLiteral("/functions/v1/billing-return?provider=stripe&status=") +
           QLatin1String(status);
}

} // namespace

// Builds the form that signatureValid() parses, for example "t=1700000000,v1=" followed by the hex
// digest.
QByteArray BillingFunctions::signatureHeader(const QByteArray &secret, qint64 unixSeconds,
                                             const QByteArray &body) {
    return "t=" + QByteArray::number(unixSeconds) + ",v1=" + hmacHex(secret, unixSeconds, body);
}

bool BillingFunctions::signatureValid(const QByteArray &secret, const QByteArray &header,
                                      const QByteArray &body, qint64 nowSeconds) {
    // Anyone can compute an HMAC with an empty key, so an unset secret must refuse every call.
    if (secret.isEmpty())
        return false;
    std::optional<qint64> t;
    QList<QByteArray> signatures;
    // The items may come in any order and unknown ones are skipped. Several v1 items are allowed,
    // but a second t or one that is not a number refuses the whole header, since there must be one
    // signed time.
    for (const QByteArray &part : header.split(',')) {
        const QByteArray item = part.trimmed();
        if (item.startsWith("t=")) {
            bool ok = false;
            const qint64 value = item.mid(2).toLongLong(&ok);
            if (!ok || t)
                return false;
            t = value;
        } else if (item.startsWith("v1=")) {
            // Lower-cased because the expected digest is lower case and the comparison is byte by
            // byte.
            signatures << item.mid(3).toLower();
        }
    }
    if (!t || signatures.isEmpty())
        return false;
    // The limit applies both ways, to old times and to times ahead of this clock. A difference of
    // exactly the tolerance still passes.
    if (nowSeconds - *t > kSignatureToleranceSeconds ||
        *t - nowSeconds > kSignatureToleranceSeconds)
        return false;
    const QByteArray expected = hmacHex(secret, *t, body);
    bool match = false;
    // Goes through all signatures without stopping at a match, so the running time does not show
    // which one matched.
    for (const QByteArray &s : signatures)
        match |= constantTimeEquals(s, expected);
    return match;
}

QCoro::Task<HttpResponse> BillingFunctions::createCheckout(FunctionCall call) {
    PlanChoice choice;
    if (auto refused = readPlanChoice(call, &choice))
        co_return *refused;
    // The association, price and limit are the server's: nothing else of the body is read.
    const QList<PgParam> params{call.caller.userId, choice.planId, choice.interval};
    // The query runs under the server's identity, not the user's, so the user id is passed as the
    // first argument for the procedure to act on.
    auto runTask = call.backend->pool().run(
        serverIdentityFor(call), "select kelmar.create_plan_checkout($1::uuid, $2::uuid, $3)::text",
        params);
    PgResult r = co_await runTask;
    if (!r.ok())
        co_return procedureFailure(r, QStringLiteral("We could not start the checkout."));
    // The procedure returns one JSON object as text, in the first column of the first row.
    const QJsonObject session = QJsonDocument::fromJson(r.value(0, 0)).object();
    const QString id = session.value(QLatin1String("session_id")).toString();
    co_return HttpResponse::json(
        200, QJsonObject{{"checkoutUrl", call.backend->url() + kCheckoutPrefix + id},
                         {"sessionId", id}});
}

// Takes the same input as createCheckout(), but the procedure makes the change at once and no
// payment page is involved. Its JSON result is used both to find the association and as the
// content of the notice.
QCoro::Task<HttpResponse> BillingFunctions::changePlan(FunctionCall call) {
    PlanChoice choice;
    if (auto refused = readPlanChoice(call, &choice))
        co_return *refused;
    const QList<PgParam> params{call.caller.userId, choice.planId, choice.interval};
    const DbIdentity identity = serverIdentityFor(call);
    auto runTask = call.backend->pool().run(
        identity, "select kelmar.change_plan_free($1::uuid, $2::uuid, $3)::text", params);
    PgResult r = co_await runTask;
    if (!r.ok())
        co_return procedureFailure(r, QStringLiteral("We could not change the plan."));
    const QJsonObject notice = QJsonDocument::fromJson(r.value(0, 0)).object();
    // The change is made; a notice that cannot go out is only a warning.
    auto sendNoticeTask =
        m_notices.sendNotice(*call.backend, identity, call.caller.userId,
                             notice.value(QLatin1String("associationId")).toString(), notice);
    const HttpResponse mailed = co_await sendNoticeTask;
    QJsonObject reply{{"ok", true}};
    // A mail answer of 500, for example, still gives status 200 with ok true, plus the warning. An
    // error status here would tell the client that the plan had not changed.
    if (mailed.status >= 300)
        reply.insert("warning", QStringLiteral("The plan changed, but the notice e-mail could not "
                                               "be sent."));
    co_return HttpResponse::json(200, reply);
}

QCoro::Task<HttpResponse> BillingFunctions::webhook(FunctionCall call) {
    if (call.request.method != "POST")
        co_return failure(405, QStringLiteral("Method not allowed"));
    const QByteArray &secret = call.backend->secrets().billingWebhookSecret;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The signature covers the bytes as received, so the raw request body is checked, not the
    // parsed one: the same JSON written out again could differ in spacing or key order. No field
    // of the event is used before this check passes.
    if (!signatureValid(secret, call.request.header(QByteArray(kSignatureHeader)),
                        call.request.body, now))
        co_return failure(400, QStringLiteral("Invalid signature."));
    const QJsonValue eventId = call.body.value(QLatin1String("id"));
    const QString type = call.body.value(QLatin1String("type")).toString();
    // The length is counted in UTF-16 units. A null character is refused here because PostgreSQL
    // text cannot store one.
    if (!eventId.isString() || eventId.toString().isEmpty() || eventId.toString().size() > 200 ||
        eventId.toString().contains(QChar(0)))
        co_return failure(400, QStringLiteral("The event needs an id."));
    // Other event types get a 200 as well, which tells the sender that the event arrived and need
    // not be sent again.
    if (type != QLatin1String("checkout.session.completed"))
        co_return HttpResponse::json(200, QJsonObject{{"received", true}, {"ignored", true}});
    // A missing or wrongly typed level reads as an empty object or string, so the uuid check below
    // catches every malformed shape.
    const QString session = call.body.value(QLatin1String("data"))
                                .toObject()
                                .value(QLatin1String("session"))
                                .toString();
    if (!isUuid(session))
        co_return failure(400, QStringLiteral("The event names no session."));

    // The event comes from a provider, not from a signed-in user, so the work runs under the
    // service identity.
    const DbIdentity identity = serviceIdentity();
    const QList<PgParam> params{eventId.toString(), session};
    auto runTask = call.backend->pool().run(
        identity, "select kelmar.complete_plan_checkout($1, $2::uuid)::text", params);
    PgResult r = co_await runTask;
    if (!r.ok())
        co_return procedureFailure(r, QStringLiteral("The checkout could not be completed."));
    const QJsonObject done = QJsonDocument::fromJson(r.value(0, 0)).object();
    // Returns before the notice is sent, so a repeated event does not mail it again. A result
    // without this field counts as new.
    if (done.value(QLatin1String("duplicate")).toBool())
        co_return HttpResponse::json(200, QJsonObject{{"received", true}, {"duplicate", true}});
    const QJsonObject notice = done.value(QLatin1String("notice")).toObject();
    // No caller exists here, so the procedure's result names the user the notice is sent for,
    // where changePlan() passes the caller.
    auto sendNoticeTask = m_notices.sendNotice(
        *call.backend, identity, done.value(QLatin1String("notifier")).toString(),
        notice.value(QLatin1String("associationId")).toString(), notice);
    const HttpResponse mailed = co_await sendNoticeTask;
    // The checkout is already completed at this point, so a failed notice is only logged and the
    // provider still gets its 200.
    if (mailed.status >= 300)
        qWarning("plan checkout %s completed, but its notice was not sent", qPrintable(session));
    co_return HttpResponse::json(200, QJsonObject{{"received", true}, {"applied", true}});
}

QCoro::Task<HttpResponse> BillingFunctions::billingReturn(FunctionCall call) {
    // Only fixed texts: nothing of the address is written back into the page.
    const QString status = call.request.queryValue(QStringLiteral("status")).trimmed().toLower();
    // Anything else, including a missing status, shows the closed page: "failed" and "cancelled"
    // read the same, while " Success " counts as success after trimming and lower-casing.
    const bool success = status == QLatin1String("success");
    co_return htmlResponse(
        200, success ? QStringLiteral("Payment complete") : QStringLiteral("Checkout closed"),
        success ? QStringLiteral("<div class=\"card\"><h1>Payment complete</h1><p>You can close "
                                 "this window and return to Kelmar.</p></div>")
                : QStringLiteral("<div class=\"card\"><h1>Checkout closed</h1><p>No payment was "
                                 "taken. You can close this window and return to Kelmar.</p>"
                                 "</div>"));
}

void registerBillingFunctions(FunctionRegistry &registry) {
    // Each handler holds a copy of this pointer, so the object lives as long as any of them stays
    // registered.
    auto functions = std::make_shared<BillingFunctions>();
    registry.add(
        QStringLiteral("stripe-create-plan-checkout-session"),
        [functions](FunctionCall call) { return functions->createCheckout(std::move(call)); });
    registry.add(QStringLiteral("subscription-change-plan"),
                 [functions](FunctionCall call) { return functions->changePlan(std::move(call)); });
    // The provider has no user session; the signature check in webhook() is what identifies it.
    FunctionOptions signedBySender;
    signedBySender.requireUser = false;
    signedBySender.keyless = true;
    registry.add(
        QStringLiteral("stripe-webhook"),
        [functions](FunctionCall call) { return functions->webhook(std::move(call)); },
        signedBySender);
    // A browser arrives here by redirect, with a plain GET and no signed-in user.
    FunctionOptions browser;
    browser.requireUser = false;
    browser.browserGet = true;
    registry.add(
        QStringLiteral("billing-return"),
        [functions](FunctionCall call) { return functions->billingReturn(std::move(call)); },
        browser);
}

namespace {

QCoro::Task<HttpResponse> showCheckout(Backend &backend, QString session) {
    const QList<PgParam> params{session};
    auto runTask = backend.pool().run(
        serviceIdentity(),
        "select plan_name, billing_interval, amount_display, state, expired::text from "
        "kelmar.plan_checkout_view($1::uuid)",
        params);
    PgResult r = co_await runTask;
    // A failed query and an unknown session get the same answer.
    if (!r.ok() || r.rowCount() == 0)
        co_return htmlResponse(404, QStringLiteral("Checkout"),
                               QStringLiteral("<div class=\"card\"><h1>Checkout not found</h1>"
                                              "</div>"));
    // Columns are read by position, so the order of the select list matters: 3 is the state, 4 the
    // expiry. The cast to text makes PostgreSQL write "true" or "false". A session still marked
    // open but expired is shown as closed.
    const bool open =
        r.text(0, 3) == QLatin1String("open") && r.text(0, 4) != QLatin1String("true");
    const QString action = kCheckoutPrefix + session;
    // The three values go into one arg() call, which replaces all markers in a single pass. With
    // chained calls a "%2" inside a plan name would be taken for a marker.
    QString body =
        QStringLiteral("<div class=\"card\"><h1>Kelmar plan checkout</h1>"
                       "<p>Plan: <strong id=\"plan\">%1</strong></p>"
                       "<p>Billing: <span id=\"interval\">%2</span></p>"
                       "<p>Amount: <strong id=\"amount\">%3</strong></p>")
            .arg(htmlEscape(r.text(0, 0)), htmlEscape(r.text(0, 1)), htmlEscape(r.text(0, 2)));
    // Both forms use the marker %1, and the single arg() call fills in every occurrence of it.
    if (open)
        body += QStringLiteral("<form method=\"post\" action=\"%1/pay\"><button id=\"pay\" "
                               "type=\"submit\">Pay</button></form>"
                               "<form method=\"post\" action=\"%1/cancel\"><button id=\"cancel\" "
                               "type=\"submit\">Cancel</button></form>")
                    .arg(htmlEscape(action));
    else
        body += QStringLiteral("<p>This checkout is closed.</p>");
    body += QStringLiteral("</div>");
    co_return htmlResponse(200, QStringLiteral("Checkout"), body);
}

// "Pay": the provider's completion event, signed and delivered to the webhook as the provider
// would; the browser then goes back with what the webhook made of it.
QCoro::Task<HttpResponse> pay(Backend &backend, QString session) {
    // Every press makes a new event with a fresh id, "evt_" and 32 hex digits, which is well
    // within the 200 characters webhook() accepts.
    const QJsonObject event{
        {"id", QStringLiteral("evt_") + QUuid::createUuid().toString(QUuid::Id128)},
        {"type", "checkout.session.completed"},
        {"data", QJsonObject{{"session", session}}}};
    HttpRequest delivery;
    delivery.method = "POST";
    delivery.path = QStringLiteral("/functions/v1/stripe-webhook");
    // Serialised once: the signature below is computed over exactly these bytes, and webhook()
    // checks the same ones.
    delivery.body = QJsonDocument(event).toJson(QJsonDocument::Compact);
    delivery.headers.insert("content-type", "application/json");
    delivery.headers.insert(
        QByteArray(BillingFunctions::kSignatureHeader),
        BillingFunctions::signatureHeader(backend.secrets().billingWebhookSecret,
                                          QDateTime::currentSecsSinceEpoch(), delivery.body));
    delivery.peer = QStringLiteral("127.0.0.1");
    // Handled inside the process through the function registry, so the event goes through the
    // registered webhook function and its signature check without a network connection. The
    // signature has to be set before the request is moved away here.
    auto handleTask = backend.functions().handle(backend, std::move(delivery));
    const HttpResponse answer = co_await handleTask;
    if (answer.status == 200)
        co_return redirect(returnAddress(backend, "success"));
    // A session paid before (a second press of "Pay") still reads as paid.
    const QList<PgParam> params{session};
    auto runTask = backend.pool().run(
        serviceIdentity(), "select state from kelmar.plan_checkout_view($1::uuid)", params);
    PgResult state = co_await runTask;
    // Only a single row in the state "paid" turns a refused delivery into success; a failed query
    // or an unknown session ends as "failed".
    const bool paid =
        state.ok() && state.rowCount() == 1 && state.text(0, 0) == QLatin1String("paid");
    co_return redirect(returnAddress(backend, paid ? "success" : "failed"));
}

QCoro::Task<HttpResponse> cancel(Backend &backend, QString session) {
    const QList<PgParam> params{session};
    auto runTask = backend.pool().run(serviceIdentity(),
                                      "select kelmar.cancel_plan_checkout($1::uuid)", params);
    co_await runTask;
    // Leads to the "Checkout closed" page, since the status is not "success".
    co_return redirect(returnAddress(backend, "cancelled"));
}

} // namespace

void installFakeCheckout(Backend &backend) {
    // The handler keeps a plain pointer, so the backend must outlive the route.
    Backend *b = &backend;
    backend.http().route({"GET", "POST"}, kCheckoutPrefix,
                         [b](HttpRequest request) -> QCoro::Task<HttpResponse> {
                             // What follows the prefix is cut at slashes: "ID" gives one part and
                             // shows the page, "ID/pay" gives two and names a step, "ID/pay/x"
                             // gives three and is refused.
                             const QStringList parts =
                                 request.path.mid(kCheckoutPrefix.size()).split(QLatin1Char('/'));
                             const QString session = parts.value(0);
                             // Checked before any step runs, so the id that reaches the queries
                             // and the form's action is a uuid.
                             if (!isUuid(session) || parts.size() > 2)
                                 co_return failure(404, QStringLiteral("Not found"));
                             const QString step = parts.value(1);
                             if (request.method == "GET" && parts.size() == 1)
                                 co_return co_await showCheckout(*b, session);
                             if (request.method == "POST" && step == QLatin1String("pay"))
                                 co_return co_await pay(*b, session);
                             if (request.method == "POST" && step == QLatin1String("cancel"))
                                 co_return co_await cancel(*b, session);
                             // A GET on "ID/pay" ends here, so merely opening that address pays
                             // nothing; only the form's POST does.
                             co_return failure(404, QStringLiteral("Not found"));
                         });
}

} // namespace kelmar::backend
