/*
 * Gathers what the support page shows from three reads: the signed-in user's own row, then the
 * association's row and its active users. The user's row comes first because it supplies the
 * association id the other two filter on. Missing names get a general wording, while missing
 * contacts stay empty so that the data's own fallback can choose. Exceptions from the reads are
 * not caught here and reach the caller.
 */
#include "features/inactive_user/services/inactive_user_support_service.h"

#include "core/backend/backend_client.h"
#include "core/navigation/role_dashboard_factory.h"
#include "core/services/own_user_row.h"
#include "core/services/service_support.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kelmar {

namespace {

// A missing key, a null and a value of another type all give an empty string, so callers need only
// one test for "nothing there".
QString trimmedText(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString().trimmed() : QString();
}

// The outer trim removes the joining space when a part is missing: "Ada" with no last name gives
// "Ada", and no names at all give an empty string, which triggers the fallbacks below.
QString displayName(const QJsonObject &row) {
    return (trimmedText(row, "first_name") + QLatin1Char(' ') + trimmedText(row, "last_name"))
        .trimmed();
}

} // namespace

// The client is only stored here and resolved on each fetch, so it may be null at this point.
InactiveUserSupportService::InactiveUserSupportService(core::BackendClient *client)
    : m_client(client) {}

// Gives no value when nobody is signed in, the user's row is not found, or it holds no association
// id as text.
QCoro::Task<std::optional<InactiveUserSupportData>>
InactiveUserSupportService::fetchCurrentSupportData() const {
    core::BackendClient &backend = service_support::resolveClient(m_client);
    const std::optional<core::User> sessionUser = backend.auth().currentUser();
    if (!sessionUser)
        co_return std::nullopt;

    // The sign-in's row answers the user's own columns while it is held.
    auto userRead = core::readOwnUserRow(
        backend, sessionUser->id,
        QStringLiteral("id, association_id, first_name, last_name, email, role_slug, is_active"));
    const std::optional<QJsonObject> user = co_await userRead;
    if (!user || !user->value(QLatin1String("association_id")).isString())
        co_return std::nullopt;
    const QString associationId = user->value(QLatin1String("association_id")).toString();

    // The association's contacts and its active users are read side by side.
    const auto associationQuery = backend.from(QStringLiteral("associations"))
                                      .select(QStringLiteral("name, email, phone"))
                                      .eq(QStringLiteral("id"), associationId);
    // Only active users are asked for, so a paused administrator is never offered as the contact.
    const auto activeUsersQuery =
        backend.from(QStringLiteral("users"))
            .select(QStringLiteral("first_name, last_name, email, phone, role_slug, is_active"))
            .eq(QStringLiteral("association_id"), associationId)
            .eq(QStringLiteral("is_active"), true);
    auto associationRead = associationQuery.maybeSingle();
    auto activeUsersRead = activeUsersQuery.rows();
    const std::optional<QJsonObject> association = co_await associationRead;
    const QJsonArray activeUsers = co_await activeUsersRead;
    std::optional<QJsonObject> admin;
    // The first match wins, in the order the rows arrive. The role is trimmed and lower-cased
    // first, so " Assoc_Admin " matches too.
    for (const QJsonValue &v : activeUsers) {
        const QJsonObject row = v.toObject();
        const QString role = row.value(QLatin1String("role_slug")).toString().trimmed().toLower();
        if (role == QLatin1String("assoc_admin") ||
            role == QLatin1String("association administrator") ||
            role == QLatin1String("association administration")) {
            admin = row;
            break;
        }
    }

    InactiveUserSupportData data;
    data.userName = displayName(*user);
    if (data.userName.isEmpty())
        data.userName = QStringLiteral("Association member");
    data.userEmail = trimmedText(*user, "email");
    // The session's address stands in when the row has none.
    if (data.userEmail.isEmpty())
        data.userEmail = sessionUser->email.trimmed();
    data.roleSlug = user->value(QLatin1String("role_slug")).toString();
    const QJsonValue isActive = user->value(QLatin1String("is_active"));
    // Only a JSON true counts as active; a missing, null or numeric value leaves the account
    // inactive.
    data.isActive = isActive.isBool() && isActive.toBool();
    const QJsonValue associationName =
        association ? association->value(QLatin1String("name")) : QJsonValue();
    data.associationName =
        associationName.isString() ? associationName.toString() : QStringLiteral("Association");
    if (admin)
        data.adminName = displayName(*admin);
    // Covers both cases: no administrator found, and one without a name.
    if (data.adminName.isEmpty())
        data.adminName = QStringLiteral("Association Administrator");
    // Without an administrator these stay empty, and preferredEmail() and preferredPhone() turn to
    // the association's contacts.
    if (admin) {
        data.adminEmail = trimmedText(*admin, "email");
        data.adminPhone = trimmedText(*admin, "phone");
    }
    if (association) {
        data.associationEmail = trimmedText(*association, "email");
        data.associationPhone = trimmedText(*association, "phone");
    }
    co_return data;
}

// Gives the data only for an inactive account whose role the restriction covers. No value
// therefore does not mean the account is active: it also stands for a missing session or row.
QCoro::Task<std::optional<InactiveUserSupportData>>
InactiveUserSupportService::fetchBlockedSupportDataIfAny() const {
    std::optional<InactiveUserSupportData> data = co_await fetchCurrentSupportData();
    if (data && !data->isActive && isRestrictedInactiveUserRole(data->roleSlug))
        co_return data;
    co_return std::nullopt;
}

} // namespace kelmar
