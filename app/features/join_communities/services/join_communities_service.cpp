/*
 * Lists the associations open to discovery and files membership requests through the backend
 * client. Listing reads the active rows, then looks up a member count for each one. Submitting
 * asks the backend four yes/no questions in a fixed order and inserts a row only when each answer
 * is no. The two paths report failure differently: listing logs it and returns an empty list,
 * while submitting logs it and rethrows, so the caller learns the reason.
 */
#include "features/join_communities/services/join_communities_service.h"

#include "core/backend/backend_client.h"
#include "core/services/service_support.h"

#include <QDebug>
#include <QJsonArray>

namespace kelmar::join_communities {

namespace {
// The join page chooses its error text by phrases found in these messages, so a change of wording
// here can change what the applicant sees.
constexpr char kAlreadyRegistered[] =
    "This email is already registered as a member of an association.";
constexpr char kPendingHere[] =
    "You already have a pending request for this association. Please wait for approval.";
constexpr char kAlreadyMember[] = "You are already a member of this association.";
// An absent value becomes an explicit JSON null, so its key still appears in the row; an empty
// string that is present stays an empty string.
QJsonValue orNull(const std::optional<QString> &v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonObject emailArgs(const QString &email) {
    return QJsonObject{{QStringLiteral("p_email"), email}};
}

QJsonObject emailAndAssociationArgs(const QString &email, const QString &associationId) {
    return QJsonObject{{QStringLiteral("p_email"), email},
                       {QStringLiteral("p_association_id"), associationId}};
}

// The insert of submitRequest: names trimmed, the address trimmed and lower-cased, phone and
// message as the page passes them.
QJsonObject requestRow(const JoinRequestModel &request, const QString &email) {
    return QJsonObject{{QStringLiteral("association_id"), request.associationId()},
                       {QStringLiteral("first_name"), request.firstName().trimmed()},
                       {QStringLiteral("last_name"), request.lastName().trimmed()},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("phone"), orNull(request.phone())},
                       {QStringLiteral("message"), orNull(request.message())},
                       {QStringLiteral("status"), QStringLiteral("pending")}};
}

} // namespace

JoinCommunitiesService::JoinCommunitiesService(core::BackendClient *client)
    : m_client(client) {}

QCoro::Task<QList<AssociationModel>> JoinCommunitiesService::fetchAssociations() const {
    try {
        // Awaiting inside the try block is what lets the catch see a failure of the inner
        // coroutine. Callers get an empty list both on failure and when no association is active.
        co_return co_await fetchAssociationsOrThrow();
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error fetching associations: "),
                                      std::current_exception());
    }
    co_return QList<AssociationModel>{};
}

QCoro::Task<QList<AssociationModel>> JoinCommunitiesService::fetchAssociationsOrThrow() const {
    core::BackendClient &backend = service_support::resolveClient(m_client);
    // Outsiders may not read the association table itself: the discovery view carries the
    // listed columns, the count view the number of active members.
    const core::PostgrestQuery list =
        backend.from("public_associations").select("*").eq("status", "active");
    const QJsonArray rows = co_await list.rows();
    QList<AssociationModel> associations;
    associations.reserve(rows.size());
    // The counts are awaited one after another, so 30 associations take 31 requests, and the
    // result keeps the order of the rows.
    for (const QJsonValue &value : rows) {
        QJsonObject row = value.toObject();
        const QJsonValue id = row.value(QLatin1String("id"));
        // One row whose id is missing or not a string, a number for instance, abandons the whole
        // list, including the entries already built.
        if (!id.isString())
            throw std::runtime_error("association row without id");
        const core::PostgrestQuery count = backend.from("association_member_counts")
                                               .select("member_count")
                                               .eq("association_id", id.toString());
        const std::optional<QJsonObject> counted = co_await count.maybeSingle();
        // The count must be in the row before fromJson reads it. It replaces a member_count
        // already there, and is 0 when the count view has no row or holds something other than a
        // number.
        row.insert(QStringLiteral("member_count"),
                   counted ? counted->value(QStringLiteral("member_count")).toInt() : 0);
        associations.append(AssociationModel::fromJson(row));
    }
    co_return associations;
}

// The arguments are taken by value because the coroutine frame must own them across its
// suspension.
QCoro::Task<bool> JoinCommunitiesService::check(QString procedure, QJsonObject args) const {
    core::BackendClient &backend = service_support::resolveClient(m_client);
    auto executeTask = backend.rpc(procedure, args).execute();
    const QJsonValue answer = co_await executeTask;
    // Only a JSON true is a hit; null, a number or the string "true" gives false. A failed call
    // throws instead of answering.
    const bool hit = answer.isBool() && answer.toBool();
    qCDebug(service_support::debugConsole).noquote() << procedure << "->" << hit;
    co_return hit;
}

QCoro::Task<void> JoinCommunitiesService::submitRequest(JoinRequestModel request) const {
    try {
        auto submitOrThrowTask = submitOrThrow(std::move(request));
        co_await submitOrThrowTask;
    } catch (...) {
        service_support::printFailure(QStringLiteral("❌ ERROR in submitRequest: "),
                                      std::current_exception());
        // The bare throw passes on the original exception, so a JoinRequestException keeps its
        // type and text. Refusals by the checks are logged here just like backend failures.
        throw;
    }
}

QCoro::Task<void> JoinCommunitiesService::submitOrThrow(JoinRequestModel request) const {
    const QString email = request.email().trimmed().toLower();
    qCDebug(service_support::debugConsole).noquote()
        << "submitRequest:" << email << request.associationId();
    const QJsonObject both = emailAndAssociationArgs(email, request.associationId());

    const QJsonObject emailOnly = emailArgs(email);
    // This check takes the address alone, so it is not tied to the requested association. The
    // order of the checks decides the message: with requests pending both here and elsewhere, the
    // applicant is told about the one here.
    auto registered = check(QStringLiteral("check_email_exists"), emailOnly);
    if (co_await registered)
        throw JoinRequestException(QString::fromUtf8(kAlreadyRegistered));
    qCDebug(service_support::debugConsole) << "passed: not a member";
    auto pendingHere = check(QStringLiteral("check_pending_request"), both);
    if (co_await pendingHere)
        throw JoinRequestException(QString::fromUtf8(kPendingHere));
    qCDebug(service_support::debugConsole) << "passed: no pending request here";
    auto pendingElsewhere = check(QStringLiteral("check_pending_request_other"), both);
    // This text is a marker rather than a message: the page answers it by opening the pending
    // request dialog.
    if (co_await pendingElsewhere)
        throw JoinRequestException(QString::fromLatin1(kPendingRequestOther));
    qCDebug(service_support::debugConsole) << "passed: no pending request elsewhere";
    auto acceptedHere = check(QStringLiteral("check_approved_request"), both);
    if (co_await acceptedHere)
        throw JoinRequestException(QString::fromUtf8(kAlreadyMember));
    qCDebug(service_support::debugConsole) << "passed: not accepted here";

    const QJsonObject row = requestRow(request, email);
    core::BackendClient &backend = service_support::resolveClient(m_client);
    // Reached only after all four checks answered false. An insert that fails throws, so a normal
    // return means the backend call completed.
    auto executeTask = backend.from("association_join_requests").insert(row).execute();
    co_await executeTask;
    qCDebug(service_support::debugConsole) << "join request inserted";
}

} // namespace kelmar::join_communities
