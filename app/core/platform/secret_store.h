// Secrets kept between runs (the refresh token of the backend session) in the operating system's
// credential store. The seam is the backend client's own store interface; this header adds the
// process-wide instance that other code reaches through `secretStore()`.
#pragma once

#include "core/backend/keychain_secret_store.h"
#include "core/backend/secret_store.h"

#include <memory>

namespace kelmar::platform {

using kelmar::core::KeychainSecretStore;
using kelmar::core::SecretStore;

// The process-wide store; a KeychainSecretStore until replaced.
SecretStore &secretStore();
std::unique_ptr<SecretStore> replaceSecretStore(std::unique_ptr<SecretStore> next);

} // namespace kelmar::platform
