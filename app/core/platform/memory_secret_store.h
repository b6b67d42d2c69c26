// Test double of the secret store: values in memory for the life of the object.
#pragma once

#include "core/backend/memory_secret_store.h"
#include "core/platform/secret_store.h"

namespace kelmar::platform {
using kelmar::core::MemorySecretStore;
} // namespace kelmar::platform
