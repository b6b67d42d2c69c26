// Storage of the backend client: `backend.storage().from("avatars").uploadBinary(...)`.
#pragma once

#include "core/backend/storage_bucket.h"

namespace kelmar::core {

class StorageClient {
public:
    StorageClient(BackendConfig config, RetryHttpClient *http,
                  std::function<QCoro::Task<QString>()> bearer);

    // The bucket gets a pointer to m_env, not a copy, so this client must outlive the buckets it
    // hands out.
    StorageBucket from(const QString &bucket) const { return StorageBucket(&m_env, bucket); }

private:
    StorageEnvironment m_env;
};

} // namespace kelmar::core
