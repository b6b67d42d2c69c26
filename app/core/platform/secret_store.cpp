/*
 * One function-local slot serves both functions: the keychain store is made on first access, and
 * replacing with null makes the next access build a new one.
 */
#include "core/platform/secret_store.h"

#include "core/platform/seam_slot.h"

namespace kelmar::platform {

namespace {
detail::SeamSlot<SecretStore, KeychainSecretStore> &slot() {
    static detail::SeamSlot<SecretStore, KeychainSecretStore> s;
    return s;
}
} // namespace

SecretStore &secretStore() {
    return slot().get();
}

std::unique_ptr<SecretStore> replaceSecretStore(std::unique_ptr<SecretStore> next) {
    return slot().replace(std::move(next));
}

} // namespace kelmar::platform
