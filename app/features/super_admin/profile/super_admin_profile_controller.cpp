/*
 * Caches the signed-in user's super_admins row together with the id it was fetched for, and writes
 * edits, avatars and password stamps back to that row. Loads go through _fetchProfile, which
 * replaces m_state and emits changed(). The writing methods touch neither, so a saved value
 * appears in state() only after another fetch, such as refreshManually.
 */
#include "features/super_admin/profile/super_admin_profile_controller.h"

#include "core/backend/backend_client.h"
#include "core/backend/storage_bucket.h"
#include "core/platform/clock.h"
#include "core/services/time_stamps.h"

namespace kelmar::super_admin {

namespace {

// An empty id means that nobody is signed in or that no client exists yet; hasInstance is asked
// first so that instance() isn't reached too early.
QString signedInUserId() {
    if (!core::BackendClient::hasInstance())
        return {};
    const std::optional<core::User> user = core::BackendClient::instance().auth().currentUser();
    return user ? user->id : QString();
}

// Blank text becomes JSON null, which clears the column: "  " gives null, " Ops " gives "Ops".
QJsonValue orNull(const QString &text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? QJsonValue() : QJsonValue(t);
}

} // namespace

SuperAdminProfileController &SuperAdminProfileController::instance() {
    static SuperAdminProfileController controller;
    return controller;
}

// A row loaded for one user is withheld once the signed-in id differs, so after a switch of
// accounts the earlier profile isn't shown. m_state itself stays until the next fetch overwrites
// it.
SuperAdminProfileState SuperAdminProfileController::state() const {
    if (m_state.isLoaded && m_state.userId != signedInUserId())
        return {};
    return m_state;
}

QCoro::Task<> SuperAdminProfileController::ensureLoaded() {
    if (!state().isLoaded)
        co_await _fetchProfile();
}

// Refetches only when a non-empty profile is already held; that one stays readable until the new
// row arrives.
QCoro::Task<> SuperAdminProfileController::refreshInBackground() {
    const SuperAdminProfileState now = state();
    if (now.isLoaded && !now.profile.isEmpty())
        co_await _fetchProfile();
}

QCoro::Task<> SuperAdminProfileController::refreshManually() {
    co_await _fetchProfile();
}

QCoro::Task<> SuperAdminProfileController::_fetchProfile() {
    const QString userId = signedInUserId();
    if (userId.isEmpty()) {
        // The signed-out state counts as loaded under an empty id. It matches while nobody is
        // signed in and stops matching at the next sign-in.
        m_state = {QJsonObject(), true, QString()};
        emit changed();
        co_return;
    }
    const auto query = core::BackendClient::instance()
                           .from(QStringLiteral("super_admins"))
                           .select(QStringLiteral("*"))
                           .eq(QStringLiteral("auth_user_id"), userId);
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    // The id stored is the one read before the wait, so if the user changes meanwhile, state()
    // still recognises the row as someone else's. A missing row gives a loaded but empty profile.
    m_state = {row.value_or(QJsonObject()), true, userId};
    emit changed();
}

// The names are sent as text even when blank, unlike the three nullable fields. display_name is
// derived from the trimmed parts: "Ann " and " Lee" give "Ann Lee".
QJsonObject SuperAdminProfileController::updateValues(const SuperAdminProfileEdit &edit) {
    const QString first = edit.firstName.trimmed();
    const QString last = edit.lastName.trimmed();
    return {{QStringLiteral("first_name"), first},
            {QStringLiteral("last_name"), last},
            {QStringLiteral("display_name"), first + QLatin1Char(' ') + last},
            {QStringLiteral("phone"), orNull(edit.phone)},
            {QStringLiteral("job_title"), orNull(edit.jobTitle)},
            {QStringLiteral("department"), orNull(edit.department)}};
}

QCoro::Task<> SuperAdminProfileController::updateProfile(SuperAdminProfileEdit edit) {
    const QString userId = signedInUserId();
    if (userId.isEmpty())
        co_return;
    const auto update = core::BackendClient::instance()
                            .from(QStringLiteral("super_admins"))
                            .update(updateValues(edit))
                            .eq(QStringLiteral("auth_user_id"), userId);
    // The auth_user_id filter is what narrows the update to the user's own row.
    co_await update.execute();
}

// For user "u1" at 5000 ms the key is "avatars/super_admin/u1/5000.jpg". The time gives a later
// upload a new address, so a cached older picture isn't served for it.
QString SuperAdminProfileController::avatarKey(const QString &userId, qint64 epochMs) {
    return QStringLiteral("avatars/super_admin/") + userId + QLatin1Char('/') +
           QString::number(epochMs) + QStringLiteral(".jpg");
}

QCoro::Task<std::optional<QString>> SuperAdminProfileController::replaceAvatar(QByteArray jpeg) {
    const QString userId = signedInUserId();
    if (userId.isEmpty())
        co_return std::nullopt;
    core::BackendClient &client = core::BackendClient::instance();
    const QString key = avatarKey(userId, platform::clock().now().toMSecsSinceEpoch());
    core::FileOptions options;
    options.contentType = QStringLiteral("image/jpeg");
    options.cacheControl = QStringLiteral("3600");
    // An object already stored under the key is not to be overwritten.
    options.upsert = false;
    const core::StorageBucket bucket = client.storage().from(QStringLiteral("avatars"));
    QCoro::Task<QString> uploading = bucket.uploadBinary(key, jpeg, options);
    // The upload finishes before avatar_url is written; if it throws, the row keeps its earlier
    // address.
    co_await uploading;
    const QString address = bucket.getPublicUrl(key);
    const auto update = client.from(QStringLiteral("super_admins"))
                            .update({{QStringLiteral("avatar_url"), address}})
                            .eq(QStringLiteral("auth_user_id"), userId);
    co_await update.execute();
    co_return address;
}

// Records only the time and leaves the password alone, so it belongs after a successful change.
QCoro::Task<> SuperAdminProfileController::stampPasswordChange() {
    const QString userId = signedInUserId();
    if (userId.isEmpty())
        co_return;
    const auto update = core::BackendClient::instance()
                            .from(QStringLiteral("super_admins"))
                            .update({{QStringLiteral("password_changed_at"), nowTimestampText()}})
                            .eq(QStringLiteral("auth_user_id"), userId);
    co_await update.execute();
}

} // namespace kelmar::super_admin
