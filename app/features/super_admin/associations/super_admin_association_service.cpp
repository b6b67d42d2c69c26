/*
 * Loads and changes associations through the backend client. fetchAssociations reads the
 * association list first, since the sliced reads filter on its ids, then runs those reads beside
 * the balance procedure and hands the rows to buildAssociationSummaries. fetchAssociationDetails
 * repeats that list load and adds four limited reads for one association. Status changes and flags
 * go out as procedures after a look-up of the signed-in staff row, while the permanent deletion
 * goes through a server function whose reply is checked here. The providers at the end wrap the
 * service and its two loads.
 */
#include "features/super_admin/associations/super_admin_association_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/backend/functions_client.h"
#include "core/backend/postgrest_query.h"
#include "features/super_admin/admins/super_admin_directory_service.h"

#include <QJsonDocument>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

namespace kelmar::super_admin {

namespace {

const QString kAssociationId = QStringLiteral("association_id");
const QString kCreatedAt = QStringLiteral("created_at");

// The procedure's result; none when it fails, which never fails the load.
QCoro::Task<std::optional<QJsonValue>> callBalances(core::BackendClient &backend) {
    // Failure becomes none, which fetchAssociations takes as the signal to read the money tables
    // itself.
    try {
        const auto call = backend.rpc(QStringLiteral("super_admin_association_balances"));
        const QJsonValue result = co_await call.execute();
        co_return result;
    } catch (const std::exception &) {
    }
    co_return std::nullopt;
}

} // namespace

SuperAdminAssociationService::SuperAdminAssociationService(core::BackendClient *client)
    : m_client(client) {}

core::BackendClient &SuperAdminAssociationService::client() const {
    // A null client means the shared instance, looked up on each call and not stored at
    // construction.
    return m_client ? *m_client : core::BackendClient::instance();
}

QCoro::Task<QList<SuperAdminAssociationSummary>>
SuperAdminAssociationService::fetchAssociations() const {
    core::BackendClient &backend = client();
    // The id is a second sort key, so that associations created at the same moment keep a fixed
    // order; the summaries follow this order.
    const auto associationsQuery =
        backend.from(QStringLiteral("associations"))
            .select(QStringLiteral("id, name, type, state, country, currency, status, is_active, "
                                   "platform_status, avatar_url, created_at, updated_at"))
            .order(kCreatedAt, false)
            .order(QStringLiteral("id"));
    const QJsonArray associations = co_await associationsQuery.rows();
    QStringList ids;
    for (const QJsonValue &v : associations) {
        const QString id = assoc_read::text(v.toObject().value(QLatin1String("id")));
        // Blank ids stay out of the filters, though their rows remain in the list passed to
        // buildAssociationSummaries.
        if (!id.isEmpty())
            ids << id;
    }
    // Stops before any further request is started, the balance procedure included.
    if (ids.isEmpty())
        co_return {};

    // A read naming many associations goes in slices of ids, so that no request grows with the
    // platform (the backend refuses a request head over 64 KiB); the slices of one read are
    // started side by side and joined again in order.
    constexpr qsizetype kSlice = 250;
    const auto of = [&](const char *table, const char *columns) {
        return backend.from(QString::fromLatin1(table)).select(QString::fromLatin1(columns));
    };
    // Appending in slice order keeps the query's sorting within each association: slices are cut
    // by association id, so the rows of one association all come from one slice.
    const auto joined = [](const QList<QJsonArray> &parts) {
        QJsonArray all;
        for (const QJsonArray &part : parts)
            for (const QJsonValue &row : part)
                all.append(row);
        return all;
    };
    const auto sliced = [&](const core::PostgrestQuery &query) {
        // With 600 ids this starts three requests, for ids 0 to 249, 250 to 499 and 500 to 599;
        // mid stops at the end of the list. Each slice adds its id filter to its own copy of the
        // query.
        std::vector<QCoro::Task<QJsonArray>> parts;
        for (qsizetype from = 0; from < ids.size(); from += kSlice)
            parts.push_back(
                core::PostgrestQuery(query).in(kAssociationId, ids.mid(from, kSlice)).rows());
        return core::awaitEveryRead(std::move(parts));
    };
    const QString approved = QStringLiteral("approved");
    // The balance procedure runs beside the other reads; the three money tables, which only the
    // client's own fallback needs, are read when it fails.
    QCoro::Task<std::optional<QJsonValue>> balanceCall = callBalances(backend);
    // The users, by far the largest read, come in slices too, so that the backend builds their
    // rows on several connections at once.
    std::vector<QCoro::Task<QList<QJsonArray>>> reads;
    // The order of these push_back calls fixes the positions read back from results further down;
    // a read added or moved here must be matched there.
    reads.push_back(sliced(of("users", "id, association_id, first_name, last_name, email, "
                                       "role_slug, is_active, avatar_url, created_at")
                               .order(kCreatedAt)
                               .order(QStringLiteral("id"))));
    // The plan row is embedded under the key "plan", where buildAssociationSummaries looks for it.
    reads.push_back(
        sliced(of("subscriptions", "association_id, status, billing_interval, cancelled_at, "
                                   "purchase_price, purchase_price_yearly, plan:plan_id(id, name, "
                                   "display_name, price, price_yearly)")));
    reads.push_back(sliced(of("association_payment_accounts",
                              "association_id, onboarding_status, charges_enabled, "
                              "payouts_enabled, details_submitted")));
    reads.push_back(sliced(of("meetings", "id, association_id")));
    reads.push_back(sliced(of("live_meetings", "id, association_id")));
    reads.push_back(sliced(of("super_admin_association_flags", "association_id, status")));
    // The window covers the whole platform: only its newest entries are seen, whatever the
    // association.
    const auto activityQuery = of("activity_logs", "association_id, created_at")
                                   .order(kCreatedAt, false)
                                   .order(QStringLiteral("id"))
                                   .limit(1000);
    QCoro::Task<QJsonArray> activityRead = activityQuery.rows();
    // The procedure is awaited whatever the reads gave, so that nothing is left running.
    QList<QJsonArray> results;
    // Holds the first exception. It is stored because co_await is not allowed inside a catch
    // block, and the remaining tasks still have to be awaited before it is thrown on.
    std::exception_ptr failure;
    // Awaiting in turn costs no parallelism, as the reads are already under way.
    for (QCoro::Task<QList<QJsonArray>> &read : reads) {
        try {
            const QList<QJsonArray> parts = co_await std::move(read);
            results << joined(parts);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    try {
        const QJsonArray activity = co_await std::move(activityRead);
        // Appended after the six looped reads, which makes it results[6].
        results << activity;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    const std::optional<QJsonValue> balanceResult = co_await std::move(balanceCall);
    // Has to come before results is indexed: a failed read appended nothing, so the list would be
    // short and later entries shifted.
    if (failure)
        std::rethrow_exception(failure);

    SuperAdminAssociationReads grouped;
    grouped.users = results[0];
    grouped.subscriptions = results[1];
    grouped.paymentAccounts = results[2];
    grouped.meetings = results[3];
    grouped.liveMeetings = results[4];
    grouped.flags = results[5];
    grouped.activityLogs = results[6];

    std::optional<QHash<QString, qint64>> balances;
    // Stays none both when the procedure failed and when its result has the wrong shape; either
    // way the money tables are read.
    if (balanceResult)
        balances = balancesFromResult(*balanceResult, ids);
    // When balances are present the three money lists stay empty, so an association the procedure
    // left out gets a balance of 0.
    if (!balances) {
        // The status filter in these queries is what limits fallbackBalance to approved amounts.
        // All three reads are created before the first is awaited, so they overlap.
        auto memberPayments =
            sliced(of("member_payments", "association_id, gross_amount, "
                                         "platform_fee, net_amount_to_association")
                       .eq(QStringLiteral("status"), approved));
        auto offlinePayments = sliced(of("offline_payments", "association_id, amount")
                                          .eq(QStringLiteral("status"), approved));
        auto expenses =
            sliced(of("expenses", "association_id, amount").eq(QStringLiteral("status"), approved));
        const QList<QJsonArray> memberParts = co_await memberPayments;
        const QList<QJsonArray> offlineParts = co_await offlinePayments;
        const QList<QJsonArray> expenseParts = co_await expenses;
        grouped.memberPayments = joined(memberParts);
        grouped.offlinePayments = joined(offlineParts);
        grouped.expenses = joined(expenseParts);
    }
    co_return buildAssociationSummaries(associations, grouped, balances);
}

QCoro::Task<SuperAdminAssociationDetails>
SuperAdminAssociationService::fetchAssociationDetails(QString associationId) const {
    core::BackendClient &backend = client();
    // Runs the whole list load to get one summary, so its figures are computed exactly as in the
    // list; the price is a full list load for each details request.
    const QList<SuperAdminAssociationSummary> all = co_await fetchAssociations();
    const auto found = std::find_if(
        all.begin(), all.end(), [&associationId](const auto &s) { return s.id == associationId; });
    // An id that is not in the list ends in an exception before the detail reads start.
    if (found == all.end())
        throw SuperAdminStateError(QStringLiteral("No element"));
    const SuperAdminAssociationSummary summary = *found;

    // Confines a read to one association, newest first, and cuts it at the limit. The summary's
    // counts come from the list load instead, so memberCount can be 250 while members holds 100.
    const auto of = [&](const char *table, const char *columns, int limit) {
        return backend.from(QString::fromLatin1(table))
            .select(QString::fromLatin1(columns))
            .eq(kAssociationId, associationId)
            .order(kCreatedAt, false)
            .order(QStringLiteral("id"))
            .limit(limit);
    };
    // Users, activity, flags, actions: the order of buildAssociationDetails' parameters, which
    // take the results by position. They share the type QJsonArray, so a swap would still compile.
    std::vector<QCoro::Task<QJsonArray>> reads;
    reads.push_back(of("users",
                       "id, first_name, last_name, email, role_slug, is_active, "
                       "avatar_url, created_at",
                       100)
                        .rows());
    reads.push_back(of("activity_logs",
                       "id, action, entity_type, entity_name, "
                       "description, severity, created_at",
                       30)
                        .rows());
    reads.push_back(of("super_admin_association_flags",
                       "id, summary, flag_type, status, risk_level, created_at", 30)
                        .rows());
    reads.push_back(
        of("super_admin_association_actions", "id, action, reason, severity, created_at", 30)
            .rows());
    auto awaitEveryReadTask = core::awaitEveryRead(std::move(reads));
    const QList<QJsonArray> results = co_await awaitEveryReadTask;
    co_return buildAssociationDetails(summary, results[0], results[1], results[2], results[3]);
}

QCoro::Task<> SuperAdminAssociationService::updateAssociationStatus(QString associationId,
                                                                    QString status,
                                                                    QString reason) const {
    // Refuses without a staff session before anything is sent; the server checks the caller
    // again and takes the actor from the token.
    const QJsonObject staff = co_await _currentSuperAdmin();
    // The row is fetched for the check alone; nothing from it is sent.
    Q_UNUSED(staff);
    const QJsonObject args{{QStringLiteral("p_association_id"), associationId},
                           {QStringLiteral("p_status"), status},
                           {QStringLiteral("p_reason"), reason}};
    // The procedure's result is dropped. An exception from it reaches the caller, since nothing
    // here catches it.
    const auto call = client().rpc(QStringLiteral("super_admin_update_association_status"), args);
    co_await call.execute();
}

QCoro::Task<> SuperAdminAssociationService::flagAssociation(QString associationId,
                                                            QString summary) const {
    // The same gate as in updateAssociationStatus: an exception here ends the call before the flag
    // is sent.
    const QJsonObject staff = co_await _currentSuperAdmin();
    Q_UNUSED(staff);
    const QJsonObject args{{QStringLiteral("p_association_id"), associationId},
                           {QStringLiteral("p_summary"), summary}};
    const auto call = client().rpc(QStringLiteral("super_admin_flag_association"), args);
    co_await call.execute();
}

std::optional<QString>
SuperAdminAssociationService::_messageFromPayload(const QJsonValue &payload) {
    // An object speaks through its "error" field alone; when that is missing, blank or itself an
    // object, the answer is none and the caller's fallback text applies.
    if (payload.isObject()) {
        const QString error = assoc_read::text(payload.toObject().value(QLatin1String("error")));
        if (error.isEmpty())
            return std::nullopt;
        return error;
    }
    if (!payload.isString())
        return std::nullopt;
    const QString text = payload.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // The string may itself hold JSON: {"error":"Name differs"} gives "Name differs", while Not
    // found does not parse and is returned as it is.
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error == QJsonParseError::NoError) {
        // Anything but an object becomes null, so the recursion goes one level deep at most.
        // Parsed text without a usable error is returned whole: {} gives "{}".
        const QJsonValue decoded = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue();
        if (const std::optional<QString> inner = _messageFromPayload(decoded))
            return inner;
    }
    return text;
}

QCoro::Task<> SuperAdminAssociationService::deleteFreeAssociation(QString associationId,
                                                                  QString confirmationName,
                                                                  QString reason) const {
    static const QString fallback = QStringLiteral("Unable to permanently delete the association.");
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("delete_free_association")},
                           {QStringLiteral("associationId"), associationId},
                           {QStringLiteral("confirmationName"), confirmationName},
                           {QStringLiteral("reason"), reason.trimmed()}};
    // Declared outside the try block because the reply is examined after it.
    core::FunctionResponse reply;
    try {
        const QString name = QLatin1String(kManagementFunction);
        QCoro::Task<core::FunctionResponse> call = client().functions().invoke(name, body);
        reply = co_await call;
    } catch (const core::FunctionException &e) {
        // Translates a FunctionException alone, using the message in its details when there is
        // one; other exceptions pass through unchanged.
        throw SuperAdminAssociationManagementException(
            _messageFromPayload(e.details()).value_or(fallback));
    }
    // Success needs an object whose ok is the JSON value true. A missing ok, the number 1 or the
    // text "true" counts as failure, so a reply in an unexpected form is not taken for a completed
    // deletion.
    const QJsonValue ok = reply.data.toObject().value(QLatin1String("ok"));
    if (reply.data.isObject() && ok.isBool() && ok.toBool())
        co_return;
    throw SuperAdminAssociationManagementException(
        _messageFromPayload(reply.data).value_or(fallback));
}

QCoro::Task<QJsonObject> SuperAdminAssociationService::_currentSuperAdmin() const {
    core::BackendClient &backend = client();
    // Without a signed-in user no request is made, and the exception surfaces at the caller's
    // co_await.
    const std::optional<core::User> user = backend.auth().currentUser();
    if (!user)
        throw SuperAdminStateError(QStringLiteral("Super Admin session unavailable."));
    // The staff row is matched by the session's user id, held in auth_user_id, not by the row's
    // own id.
    const auto query = backend.from(QStringLiteral("super_admins"))
                           .select(QStringLiteral("id, display_name, email"))
                           .eq(QStringLiteral("auth_user_id"), user->id);
    co_return co_await query.single();
}

const core::Provider<std::shared_ptr<SuperAdminAssociationService>>
    superAdminAssociationServiceProvider{
        [](core::Ref) { return std::make_shared<SuperAdminAssociationService>(); },
        core::ProviderOptions{false, QStringLiteral("superAdminAssociationServiceProvider")}};

const core::FutureProvider<QList<SuperAdminAssociationSummary>> superAdminAssociationsProvider{
    [](core::Ref ref) -> QCoro::Task<QList<SuperAdminAssociationSummary>> {
        // The local shared_ptr keeps the service alive while this coroutine is suspended in the
        // load.
        const std::shared_ptr<SuperAdminAssociationService> service =
            ref.read(superAdminAssociationServiceProvider);
        co_return co_await service->fetchAssociations();
    },
    core::ProviderOptions::autoDisposed(QStringLiteral("superAdminAssociationsProvider"))};

// Keyed by association id, so each id has a load of its own, and each of them fetches the full
// list again inside fetchAssociationDetails.
const core::ProviderFamily<core::FutureProvider<SuperAdminAssociationDetails>, QString>
    superAdminAssociationDetailsProvider{
        [](core::Ref ref, QString associationId) -> QCoro::Task<SuperAdminAssociationDetails> {
            const std::shared_ptr<SuperAdminAssociationService> service =
                ref.read(superAdminAssociationServiceProvider);
            co_return co_await service->fetchAssociationDetails(associationId);
        },
        core::ProviderOptions::autoDisposed(
            QStringLiteral("superAdminAssociationDetailsProvider"))};

} // namespace kelmar::super_admin
