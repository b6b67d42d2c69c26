/*
 * Checks the requests of the platform console for changing a plan and for mailing a subscription
 * campaign, then leaves the work to one database procedure each. Both handlers follow the same
 * path: refuse a caller without a session or with the wrong method, test the action and each
 * field, run the procedure with the caller's id as its first argument, and pass its JSON result on
 * through reply(). A field that fails its test ends the call with a 400 before the database is
 * reached.
 */
#include "functions/plan_console_functions.h"

#include "core/backend.h"
#include "functions/function_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace kelmar::backend {

namespace {

const QString kPlanFallback = QStringLiteral("Unable to update the plan.");
const QString kCampaignFallback = QStringLiteral("Unable to send the subscription campaign.");

// A JSON number as the shortest text that reads back as the same double (19.92, not
// 19.920000000000002), so that the procedure sees the decimals the client meant.
std::optional<QString> finiteNumberText(const QJsonValue &v) {
    // JSON strings such as "19.92" are refused here too, since only a real JSON number counts as a
    // double.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    // Fifteen significant digits drop the noise of binary fractions: 0.30000000000000004 becomes
    // "0.3".
    return QString::number(v.toDouble(), 'g', 15);
}

std::optional<QString> uuidField(const QJsonObject &body, const char *key) {
    const QJsonValue v = body.value(QLatin1String(key));
    // Absent, not a string and not a UUID all give the same empty result, so callers need one test
    // and one message.
    if (!v.isString() || !isUuid(v.toString()))
        return std::nullopt;
    return v.toString();
}

// Texts reach the procedures as C strings: a NUL inside one would cut it short unseen.
bool hasNul(const QJsonValue &v) {
    if (v.isString())
        return v.toString().contains(QChar(0));
    if (v.isArray()) {
        const QJsonArray items = v.toArray();
        // Calls itself for each element, so a NUL is also found in arrays nested within the list.
        return std::any_of(items.begin(), items.end(),
                           [](const QJsonValue &e) { return hasNul(e); });
    }
    return false;
}

HttpResponse reply(const PgResult &r, const QString &fallback) {
    // On failure the fallback text goes to procedureFailure along with the result. On success the
    // first column of the first row holds the JSON object to send.
    if (!r.ok())
        return procedureFailure(r, fallback);
    return HttpResponse::json(200, QJsonDocument::fromJson(r.value(0, 0)).object());
}

QCoro::Task<HttpResponse> managePlans(FunctionCall call) {
    // The function is registered without a required user, so this call is what stops requests that
    // have no session. It has to stay ahead of any use of the caller's id.
    if (auto refused = refuseUnlessUserPost(call, QStringLiteral("Sign in to manage plans.")))
        co_return *refused;
    const QJsonObject &b = call.body;
    if (b.value(QLatin1String("action")).toString() != QLatin1String("update"))
        co_return failure(400, QStringLiteral("Unknown plan management action."));
    const std::optional<QString> planId = uuidField(b, "planId");
    if (!planId)
        co_return failure(400, QStringLiteral("planId is required."));
    const QJsonValue name = b.value(QLatin1String("displayName"));
    if (!name.isString() || name.toString().size() > 500 || hasNul(name))
        co_return failure(400, QStringLiteral("displayName must be a text."));
    const QJsonValue limit = b.value(QLatin1String("memberLimit"));
    const double limitValue = limit.toDouble();
    // The value must be whole and in range before it is cast to an integer below. 25 passes, while
    // 25.5, 0 and 2147483648 are refused; the upper bound is the largest signed 32-bit integer.
    if (!limit.isDouble() || !std::isfinite(limitValue) || limitValue != std::floor(limitValue) ||
        limitValue < 1 || limitValue > 2147483647.0)
        co_return failure(400,
                          QStringLiteral("The member limit must be a whole number of at least 1."));
    // Prices travel as decimal text instead of doubles, so 19.92 arrives with the digits the
    // client meant.
    const std::optional<QString> price = finiteNumberText(b.value(QLatin1String("monthlyPrice")));
    const std::optional<QString> yearly =
        finiteNumberText(b.value(QLatin1String("yearlyMonthlyPrice")));
    if (!price || !yearly)
        co_return failure(400, QStringLiteral("Prices must be finite numbers."));
    const QJsonValue active = b.value(QLatin1String("isActive"));
    // The type is tested because toBool() gives false for anything that is not a boolean: the
    // string "true" would otherwise switch the plan off.
    if (!active.isBool())
        co_return failure(400, QStringLiteral("isActive must be true or false."));
    const QJsonValue features = b.value(QLatin1String("features"));
    if (!features.isArray() || hasNul(features))
        co_return failure(400, QStringLiteral("features must be a list of texts."));
    // The limit applies to the encoded bytes, quotes and commas included, and not to the number of
    // features. Exactly 65536 bytes still pass.
    const QByteArray featuresJson =
        QJsonDocument(features.toArray()).toJson(QJsonDocument::Compact);
    if (featuresJson.size() > 64 * 1024)
        co_return failure(400, QStringLiteral("The feature list is too long."));

    // The acting user comes from the caller's session and never from the body, so a request cannot
    // name someone else. The order must match $1 to $8.
    const QList<PgParam> params{call.caller.userId,
                                *planId,
                                name.toString(),
                                static_cast<qint64>(limitValue),
                                *price,
                                *yearly,
                                active.toBool(),
                                featuresJson};
    auto runTask = call.backend->pool().run(
        serverIdentityFor(call),
        "select kelmar.super_admin_update_plan($1::uuid, $2::uuid, $3, $4::bigint, $5, $6, "
        "$7::boolean, $8::jsonb)::text",
        params);
    PgResult r = co_await runTask;
    co_return reply(r, kPlanFallback);
}

QCoro::Task<HttpResponse> manageSubscriptions(FunctionCall call) {
    if (auto refused =
            refuseUnlessUserPost(call, QStringLiteral("Sign in to manage subscriptions.")))
        co_return *refused;
    const QJsonObject &b = call.body;
    if (b.value(QLatin1String("action")).toString() != QLatin1String("send_campaign"))
        co_return failure(400, QStringLiteral("Unknown subscription management action."));
    const std::optional<QString> planId = uuidField(b, "planId");
    if (!planId)
        co_return failure(400, QStringLiteral("planId is required."));
    const QJsonValue subject = b.value(QLatin1String("subject"));
    const QJsonValue message = b.value(QLatin1String("message"));
    const QJsonValue type = b.value(QLatin1String("campaignType"));
    if (!subject.isString() || !message.isString() || !type.isString() ||
        subject.toString().size() > 1000 || message.toString().size() > 20000 || hasNul(subject) ||
        hasNul(message))
        co_return failure(400, QStringLiteral("subject, message and campaignType are required."));
    // Stays an SQL null when associationId is absent, null or blank, so the campaign is not tied
    // to one association.
    PgParam association = PgParam::nullValue();
    const QJsonValue associationValue = b.value(QLatin1String("associationId"));
    if (!associationValue.isUndefined() && !associationValue.isNull()) {
        // A value of another type is replaced by "-", which is neither empty nor a UUID and so
        // ends in the 400 below. Thus 42 is refused, while "   " trims to "" and counts as not
        // given.
        const QString id = associationValue.isString() ? associationValue.toString().trimmed()
                                                       : QStringLiteral("-");
        if (!id.isEmpty() && !isUuid(id))
            co_return failure(400, QStringLiteral("associationId must be an association id."));
        if (!id.isEmpty())
            association = id;
    }
    const QList<PgParam> params{call.caller.userId, *planId,         subject.toString(),
                                message.toString(), type.toString(), association};
    auto runTask = call.backend->pool().run(
        serverIdentityFor(call),
        "select kelmar.super_admin_send_subscription_campaign($1::uuid, $2::uuid, $3, $4, $5, "
        "$6::uuid)::text",
        params);
    PgResult r = co_await runTask;
    co_return reply(r, kCampaignFallback);
}

} // namespace

void registerPlanConsoleFunctions(FunctionRegistry &registry) {
    // The handlers answer a missing session themselves, in the reply shape the client reads.
    const FunctionOptions anyone{.requireUser = false, .browserGet = false};
    registry.add(QStringLiteral("super-admin-plan-management"), managePlans, anyone);
    registry.add(QStringLiteral("super-admin-subscription-management"), manageSubscriptions,
                 anyone);
}

} // namespace kelmar::backend
