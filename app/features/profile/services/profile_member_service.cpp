/*
 * Runs the backend calls on an association's members and on deleting an account. The two reading
 * methods print a failure and return an empty result, whereas the two changing ones print it and
 * throw it on, so their callers must be ready to catch. The client is resolved anew inside each
 * call's `try`, which puts a failure there under the same handling.
 */
#include "features/profile/services/profile_member_service.h"

#include "core/backend/backend_client.h"
#include "core/services/service_support.h"

#include <QJsonArray>
#include <QJsonObject>

#include <stdexcept>

namespace kelmar::profile {

ProfileMemberService::ProfileMemberService(core::BackendClient *client)
    : m_client(client) {}

// Counts the active admins by fetching their ids. A result of 0 means either none or a failed
// query. The id is taken by value, as in the other coroutines here, so that it lives in the
// coroutine's frame across the wait.
QCoro::Task<int> ProfileMemberService::getAdminCount(QString associationId) {
    try {
        core::BackendClient &backend = service_support::resolveClient(m_client);
        core::PostgrestQuery query = backend.from(QStringLiteral("users"));
        query.select(QStringLiteral("id"))
            .eq(QStringLiteral("association_id"), associationId)
            .eq(QStringLiteral("role_slug"), QStringLiteral("assoc_admin"))
            .eq(QStringLiteral("is_active"), true);
        const QJsonArray rows = co_await query.rows();
        co_return int(rows.size());
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error getting admin count: "),
                                      std::current_exception());
    }
    co_return 0;
}

// Lists the active members with the columns needed to name them, ordered by first name. An empty
// list stands for no members as well as for a failure.
QCoro::Task<QList<QJsonObject>>
ProfileMemberService::fetchAssociationMembers(QString associationId) {
    QList<QJsonObject> members;
    try {
        core::BackendClient &backend = service_support::resolveClient(m_client);
        core::PostgrestQuery query = backend.from(QStringLiteral("users"));
        query.select(QStringLiteral("id, first_name, last_name, email, role_slug"))
            .eq(QStringLiteral("association_id"), associationId)
            .eq(QStringLiteral("is_active"), true)
            .order(QStringLiteral("first_name"), false, false);
        const QJsonArray rows = co_await query.rows();
        for (const QJsonValue &row : rows)
            members.append(row.toObject());
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error fetching members: "),
                                      std::current_exception());
        // Rows gathered before a failure are dropped, so the result is never a partial list.
        members.clear();
    }
    co_return members;
}

// Updates the members one after another and stops at the first failure. With ids a, b and c and b
// refused, a stays appointed and c is not tried. An empty list changes nothing.
QCoro::Task<> ProfileMemberService::appointAdmins(QString associationId, QStringList userIds) {
    try {
        core::BackendClient &backend = service_support::resolveClient(m_client);
        for (const QString &id : userIds) {
            const QJsonObject values{{QStringLiteral("role_slug"), QStringLiteral("assoc_admin")}};
            core::PostgrestQuery update = backend.from(QStringLiteral("users"));
            // Both conditions must hold: an id from another association matches no row, and that
            // ends in the exception below.
            update.update(values)
                .eq(QStringLiteral("id"), id)
                .eq(QStringLiteral("association_id"), associationId);
            // The row rules answer a refused update with no row rather than an error.
            update.select(QStringLiteral("id"));
            const QJsonArray changed = co_await update.rows();
            // Thrown inside the `try`, so it is printed like a backend error and then passed on.
            if (changed.isEmpty())
                throw std::runtime_error("The member could not be appointed.");
        }
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error appointing admins: "),
                                      std::current_exception());
        throw;
    }
}

// Leaves the deletion to the backend function and returns normally only if its answer confirms it.
QCoro::Task<> ProfileMemberService::deleteUserAccount(QString userId, QString email) {
    Q_UNUSED(email);
    try {
        core::BackendClient &backend = service_support::resolveClient(m_client);
        const QJsonObject body{{QStringLiteral("userId"), userId}};
        auto invokeTask = backend.functions().invoke(QStringLiteral("delete-user-account"), body);
        const core::FunctionResponse reply = co_await invokeTask;
        const QJsonObject answer = reply.data.toObject();
        // Success needs an explicit true. An answer that is no object, or has no "ok", reads as
        // false and counts as a failure.
        if (!answer.value(QStringLiteral("ok")).toBool()) {
            const QString error = answer.value(QStringLiteral("error")).toString();
            // The function's own error text becomes the exception's message; the general sentence
            // steps in when that text is missing or empty.
            throw std::runtime_error(
                (error.isEmpty() ? QStringLiteral("The account could not be deleted.") : error)
                    .toStdString());
        }
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error deleting user: "),
                                      std::current_exception());
        // Passed on after printing, so that the caller does not take the account for deleted.
        throw;
    }
}

} // namespace kelmar::profile
