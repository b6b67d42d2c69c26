// The payout account and online checkout calls of FinanceService.
#include "features/finance/services/finance_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/backend/functions_client.h"

#include <QRegularExpression>

namespace kelmar::finance {

namespace {

// Absent, null and blank values all count as empty. So do nested objects and arrays, because their
// variants have no string form; numbers and booleans do have one and count as present.
bool nonEmpty(const QJsonObject &map, const char *key) {
    const QJsonValue v = map.value(QLatin1String(key));
    return !v.isUndefined() && !v.isNull() && !v.toVariant().toString().trimmed().isEmpty();
}

// An absent key gives an empty string, which lets refuse test its candidates with isEmpty alone.
QString textOf(const QJsonObject &map, const char *key) {
    return map.value(QLatin1String(key)).toVariant().toString().trimmed();
}

// The refusal of a reply without what the call needs: its details, else its error, else
// `missing`.
[[noreturn]] void refuse(const QJsonObject &reply, const QString &missing) {
    const QString details = textOf(reply, "details"), error = textOf(reply, "error");
    throw FinanceException(!details.isEmpty() ? details : !error.isEmpty() ? error : missing);
}

} // namespace

// A reply that is not an object turns into an empty one, so the key checks that follow fail in the
// ordinary way and end in the caller's message.
QJsonObject FinanceService::_functionResponseMap(const QJsonValue &data) {
    return data.isObject() ? data.toObject() : QJsonObject();
}

// Digs the readable part out of an exception text. The patterns run from most to least specific
// and the first non-blank capture wins; if none matches, the text itself is used, and the fallback
// only when that is blank.
QString FinanceService::_functionErrorMessage(const QString &errorText, const QString &fallback) {
    // The two nested forms must stay ahead of the flat ones. For "details: {error: Card declined,
    // code: x}" the second pattern yields "Card declined", whereas the third would have captured
    // "{error: Card declined" with the brace. Each capture stops at the first comma.
    static const QList<QRegularExpression> patterns{
        QRegularExpression(QStringLiteral("details:\\s*\\{[^}]*details:\\s*([^,}]+)"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("details:\\s*\\{[^}]*error:\\s*([^,}]+)"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("details:\\s*([^,\\)]+)")),
        QRegularExpression(QStringLiteral("error:\\s*([^,\\)]+)"))};
    for (const QRegularExpression &p : patterns) {
        const QString group = p.match(errorText).captured(1).trimmed();
        if (!group.isEmpty())
            return group;
    }
    QString rest = errorText;
    const qsizetype at = rest.indexOf(QLatin1String("Exception: "));
    // 11 is the length of "Exception: ", so "Exception: Timed out" becomes "Timed out". The two
    // numbers have to change together.
    if (at >= 0)
        rest.remove(at, 11);
    rest = rest.trimmed();
    return rest.isEmpty() ? fallback : rest;
}

// Separates two kinds of failure: a call that throws is reported through failureMessage, and a
// call that answers without expectedKey through missingMessage. A null expectedKey skips the
// second check and leaves it to the caller to judge the reply. The key is a plain pointer read
// after the await, so it must stay valid until then; the callers here pass string literals.
QCoro::Task<QJsonObject> FinanceService::_invokeStripe(QString function, QJsonObject body,
                                                       const char *expectedKey,
                                                       QString missingMessage,
                                                       QString failureMessage) const {
    QJsonObject reply;
    std::optional<QString> failed;
    try {
        auto invokeTask = db().functions().invoke(function, body);
        const core::FunctionResponse r = co_await invokeTask;
        reply = _functionResponseMap(r.data);
    } catch (const FinanceException &) {
        // A FinanceException keeps its own message. Other standard exceptions have their text
        // parsed by _functionErrorMessage after the try block.
        throw;
    } catch (const std::exception &e) {
        failed = QString::fromUtf8(e.what());
    }
    if (failed)
        throw FinanceException(_functionErrorMessage(*failed, failureMessage));
    if (expectedKey && !nonEmpty(reply, expectedKey))
        refuse(reply, missingMessage);
    co_return reply;
}

// Every argument is named before the await: the compiler mishandles temporaries inside it.

QCoro::Task<QJsonObject> FinanceService::createOrResumeStripeConnectOnboarding() const {
    _ownWrite();
    // The access context is awaited and checked before the function is invoked, so the manager
    // check has to stay ahead of the call. The other payout account methods keep the same order.
    const FinanceAccessContext context = co_await getAccessContext();
    _assertManager(context);
    const QString function = QStringLiteral("stripe-create-association-connect-account-link");
    const QString missing = QStringLiteral("We could not open Stripe Connect setup right now.");
    const QString failure = QStringLiteral(
        "We could not prepare your Stripe Connect setup right now. Please try again.");
    const QJsonObject none;
    // Either address will do: a complete account answers its dashboard only.
    QJsonObject reply = co_await _invokeStripe(function, none, nullptr, missing, failure);
    // This check stands in for expectedKey, which can name only one key. The reply is refused only
    // when both addresses are absent or blank.
    if (!nonEmpty(reply, "onboardingUrl") && !nonEmpty(reply, "dashboardUrl"))
        refuse(reply, missing);
    co_return reply;
}

QCoro::Task<QJsonObject> FinanceService::createStripeConnectDashboardLink() const {
    _ownWrite();
    const FinanceAccessContext context = co_await getAccessContext();
    _assertManager(context);
    const QString function = QStringLiteral("stripe-create-association-dashboard-link");
    // One text serves both for a failed call and for a reply without an address. Here dashboardUrl
    // is mandatory, unlike in the onboarding call.
    const QString message =
        QStringLiteral("We could not open the Stripe payout dashboard right now.");
    const char *key = "dashboardUrl";
    const QJsonObject none;
    co_return co_await _invokeStripe(function, none, key, message, message);
}

QCoro::Task<StripeConnectAccountModel> FinanceService::syncStripeConnectAccountStatus() const {
    _ownWrite();
    const FinanceAccessContext context = co_await getAccessContext();
    _assertManager(context);
    const QString function = QStringLiteral("stripe-sync-association-connect-account");
    const QString failure =
        QStringLiteral("We could not refresh the Stripe Connect status right now.");
    const QJsonObject none;
    // With a null key the missing-reply message is never used, so the failure text simply fills
    // both places.
    const QJsonObject reply = co_await _invokeStripe(function, none, nullptr, failure, failure);
    const QJsonValue account = reply.value(QLatin1String("account"));
    // A reply without an account object is not an error: it yields the empty model, so callers
    // should be ready for an account that has no data.
    co_return account.isObject() ? StripeConnectAccountModel::fromMap(account.toObject())
                                 : StripeConnectAccountModel::empty();
}

QCoro::Task<QJsonObject> FinanceService::deleteStripeConnectAccount() const {
    _ownWrite();
    const FinanceAccessContext context = co_await getAccessContext();
    _assertManager(context);
    const QString function = QStringLiteral("stripe-delete-association-connect-account");
    const QString missing =
        QStringLiteral("We could not remove the Stripe payout account right now.");
    const QString failure = QStringLiteral(
        "We could not remove the Stripe payout account right now. Please try again.");
    const QJsonObject none;
    QJsonObject reply = co_await _invokeStripe(function, none, nullptr, missing, failure);
    // Only the JSON boolean true counts as done. The comparison is strict about type, so a missing
    // key, the text "true" or the number 1 all lead to the refusal.
    if (reply.value(QLatin1String("deleted")) != QJsonValue(true))
        refuse(reply, missing);
    co_return reply;
}

QCoro::Task<QJsonObject>
FinanceService::createStripeAssociationPaymentCheckoutSession(QString invoiceId) const {
    _ownWrite();
    const QString function = QStringLiteral("stripe-create-association-payment-checkout-session");
    const char *key = "checkoutUrl";
    // Only the invoice id is sent; neither an amount nor a currency is passed from here. Unlike
    // the payout account calls, this one does not ask for a manager.
    const QJsonObject body{{QStringLiteral("invoiceId"), invoiceId}};
    const QString missing = QStringLiteral("We could not open your secure payment right now.");
    const QString failure =
        QStringLiteral("We could not prepare your secure payment right now. Please try again.");
    co_return co_await _invokeStripe(function, body, key, missing, failure);
}

} // namespace kelmar::finance
