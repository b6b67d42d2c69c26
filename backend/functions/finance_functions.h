// Online member payments and the association's payout account on the server:
//   stripe-create-association-connect-account-link    the payout onboarding page, or the
//                                                      dashboard once payouts are enabled;
//   stripe-create-association-dashboard-link          the payout dashboard page;
//   stripe-sync-association-connect-account           the account row as recorded;
//   stripe-delete-association-connect-account         removes an account without online
//                                                      payments;
//   stripe-create-association-payment-checkout-session a checkout of the caller's own invoice.
// The first four are for the association's finance managers and concern the caller's own
// association. The hosted pages are local stand-ins under /_fake/stripe/ addressed by one-use
// tokens; they alone complete a payment or a setup.
#pragma once

#include "functions/function_registry.h"

namespace kelmar::backend {

class Backend;

void registerFinanceFunctions(FunctionRegistry &registry);

// GET /_fake/stripe/{invoice,connect,dashboard}/<token> and their POST steps.
void installFinanceProviderPages(Backend &backend);

} // namespace kelmar::backend
