/*
 * Holds the signed-in user's profile and fetches it from the backend. The three public loads
 * differ only in when they call `_fetchProfile`, which reads the user's row, then the
 * association's name, and stores both in one step. States carry the id of the user they were
 * fetched for, and `current` compares it with the signed-in one, so readers should use it rather
 * than the raw state. A failed query throws through to the caller and leaves the held state as it
 * was.
 */
#include "features/profile/providers/profile_controller.h"

#include "core/backend/auth_client.h"
#include "core/backend/backend_client.h"
#include "core/services/service_support.h"

#include <QPointer>

namespace kelmar::profile {

ProfileState ProfileState::copyWith(ProfileMap nextProfile,
                                    std::optional<QString> nextAssociationName,
                                    QString nextUserId) const {
    ProfileState next;
    next.profile = std::move(nextProfile);
    // A fetch for another user never keeps the previous user's association name.
    next.associationName = nextAssociationName
                               ? nextAssociationName
                               : (nextUserId == userId ? associationName : std::nullopt);
    // An empty profile counts as loaded too, so `ensureLoaded` does not fetch again for a user
    // without a row.
    next.isLoaded = true;
    // The move comes last because the comparison above still reads `nextUserId`.
    next.userId = std::move(nextUserId);
    return next;
}

ProfileController::ProfileController(core::BackendClient *client, QObject *parent)
    : core::StateNotifier<ProfileState>(ProfileState{}, parent)
    , m_client(client) {
    // What a user loaded ends with their session.
    core::BackendClient *backend = client ? client
                                   : core::BackendClient::hasInstance()
                                       ? &core::BackendClient::instance()
                                       : nullptr;
    // Without a backend at construction there is nothing to connect to; `current` still screens
    // out another user's state by its id.
    if (backend)
        connect(&backend->auth(), &core::AuthClient::authStateChanged, this,
                [this](core::AuthChangeEvent event) {
                    if (event == core::AuthChangeEvent::SignedOut)
                        setState(ProfileState{});
                });
}

std::optional<QString> ProfileController::signedInUserId() const {
    return service_support::signedInUserId(m_client);
}

ProfileState ProfileController::current() const {
    const ProfileState &held = state();
    // Signed out, the id compares as an empty string: a state held for "u1" is then refused, while
    // one fetched without a user matches.
    if (held.isLoaded && held.userId != signedInUserId().value_or(QString()))
        return ProfileState{};
    return held;
}

QCoro::Task<> ProfileController::ensureLoaded() {
    if (!current().isLoaded)
        co_await _fetchProfile();
}

// Does nothing when the held map is empty; `refreshManually` fetches even then.
QCoro::Task<> ProfileController::refreshInBackground() {
    const ProfileState held = current();
    if (held.isLoaded && !held.profile->isEmpty())
        co_await _fetchProfile();
}

QCoro::Task<> ProfileController::refreshManually() {
    co_await _fetchProfile();
}

QCoro::Task<> ProfileController::_fetchProfile() {
    ++m_fetches;
    // The controller may be destroyed during either query, so this is checked after both waits
    // before any member is used.
    QPointer<ProfileController> self(this);
    core::BackendClient &backend = service_support::resolveClient(m_client);
    const std::optional<QString> userId = signedInUserId();
    if (!userId) {
        setState(state().copyWith(std::make_shared<QJsonObject>(), std::nullopt, QString()));
        co_return;
    }
    // The id is fixed before the first wait. If the user changes meanwhile, the result is still
    // stored under the id it was fetched for, and `current` hides it from the new user.
    const QString id = *userId;
    core::PostgrestQuery rowQuery = backend.from(QStringLiteral("users"));
    rowQuery.select(QStringLiteral("*")).eq(QStringLiteral("id"), id);
    const std::optional<QJsonObject> row = co_await rowQuery.maybeSingle();
    if (!self)
        co_return;
    if (!row) {
        setState(state().copyWith(std::make_shared<QJsonObject>(), std::nullopt, id));
        co_return;
    }
    std::optional<QString> associationName;
    const QJsonValue associationId = row->value(QStringLiteral("association_id"));
    // Without an association id as a string, the second query is skipped.
    if (associationId.isString()) {
        core::PostgrestQuery nameQuery = backend.from(QStringLiteral("associations"));
        nameQuery.select(QStringLiteral("name")).eq(QStringLiteral("id"), associationId.toString());
        const std::optional<QJsonObject> association = co_await nameQuery.maybeSingle();
        if (!self)
            co_return;
        if (association) {
            const QJsonValue name = association->value(QStringLiteral("name"));
            // A null or absent name counts as none; a name that is not a string is converted, so
            // the number 42 becomes "42".
            if (!name.isNull() && !name.isUndefined())
                associationName = name.isString() ? name.toString() : name.toVariant().toString();
        }
    }
    // A new map is made, so whoever still has the old pointer keeps the old content.
    setState(state().copyWith(std::make_shared<QJsonObject>(*row), associationName, id));
}

const core::NotifierProvider<ProfileController> profileProvider{
    [](core::Ref) { return std::make_unique<ProfileController>(); },
    core::ProviderOptions{false, QStringLiteral("profileProvider")}};

} // namespace kelmar::profile
