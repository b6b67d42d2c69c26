// Plan billing on the server:
//   stripe-create-plan-checkout-session  a checkout session for a paid plan of the caller's own
//                                        association; answers the hosted page's address;
//   subscription-change-plan             a move that costs nothing, applied at once;
//   stripe-webhook                       the payment provider's signed completion event, which
//                                        alone applies a paid plan, once per session;
//   billing-return                       where the hosted pages send the browser back.
// The hosted checkout page itself is the local stand-in under /_fake/stripe/checkout/.
#pragma once

#include "functions/function_registry.h"
#include "functions/lifecycle_functions.h"

#include <QByteArray>

namespace kelmar::backend {

class Backend;

class BillingFunctions {
public:
    // A completion event signed longer ago than this is refused (a replay).
    static constexpr qint64 kSignatureToleranceSeconds = 5 * 60;
    static constexpr char kSignatureHeader[] = "kelmar-signature";

    QCoro::Task<HttpResponse> createCheckout(FunctionCall call);
    QCoro::Task<HttpResponse> changePlan(FunctionCall call);
    QCoro::Task<HttpResponse> webhook(FunctionCall call);
    QCoro::Task<HttpResponse> billingReturn(FunctionCall call);

    // "t=<unix seconds>,v1=<hex HMAC-SHA256 of "<t>.<body>">".
    static QByteArray signatureHeader(const QByteArray &secret, qint64 unixSeconds,
                                      const QByteArray &body);
    // Whether `header` signs `body` with `secret` within the tolerance of `nowSeconds`.
    static bool signatureValid(const QByteArray &secret, const QByteArray &header,
                               const QByteArray &body, qint64 nowSeconds);

private:
    LifecycleFunctions m_notices;
};

void registerBillingFunctions(FunctionRegistry &registry);

// The hosted checkout stand-in: GET /_fake/stripe/checkout/<session> shows the session with
// "Pay" and "Cancel"; their POSTs complete the session through a signed event to
// stripe-webhook, or close it, and send the browser to billing-return.
void installFakeCheckout(Backend &backend);

} // namespace kelmar::backend
