/*
 * Reads the member list in two steps, first the association of the signed-in user and then its
 * active users. fetchMembers is the public face, and fetchMembersOrThrow does the work and lets
 * failures through to it.
 */
#include "features/members/services/member_service.h"

#include "core/backend/backend_client.h"
#include "core/services/own_user_row.h"
#include "core/services/service_support.h"

#include <QJsonArray>

namespace kelmar::members {

MemberService::MemberService(core::BackendClient *client)
    : m_client(client) {}

QCoro::Task<QList<MemberModel>> MemberService::fetchMembers() const {
    try {
        // The await has to stay inside the try: a failure of the inner task is thrown here, when
        // its result is taken.
        co_return co_await fetchMembersOrThrow();
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error fetching members: "),
                                      std::current_exception());
    }
    co_return QList<MemberModel>{};
}

QCoro::Task<QList<MemberModel>> MemberService::fetchMembersOrThrow() const {
    const std::optional<QString> uid = service_support::signedInUserId(m_client);
    if (!uid)
        co_return QList<MemberModel>{};
    core::BackendClient &backend = service_support::resolveClient(m_client);
    auto readOwnUserRowTask = core::readOwnUserRow(backend, *uid, QStringLiteral("association_id"));
    const std::optional<QJsonObject> row = co_await readOwnUserRowTask;
    if (!row)
        co_return QList<MemberModel>{};
    // A null association_id also reads as empty text. Returning here keeps a user without an
    // association from running the list query with an empty id.
    const QString associationId = row->value("association_id").toString();
    if (associationId.isEmpty())
        co_return QList<MemberModel>{};

    const core::PostgrestQuery query = backend.from("users")
                                           .select("*")
                                           .eq("association_id", associationId)
                                           .eq("is_active", true)
                                           .order("first_name", false, false);
    // Rows keep the order the query gave them; nothing is sorted again here.
    const QJsonArray rows = co_await query.rows();
    QList<MemberModel> members;
    members.reserve(rows.size());
    for (const QJsonValue &v : rows)
        members.append(MemberModel::fromJson(v.toObject()));
    co_return members;
}

} // namespace kelmar::members
