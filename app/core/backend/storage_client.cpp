/*
 * Holds the configuration, HTTP client pointer and bearer callback in one environment for its
 * buckets.
 */
#include "core/backend/storage_client.h"

namespace kelmar::core {

StorageClient::StorageClient(BackendConfig config, RetryHttpClient *http,
                             std::function<QCoro::Task<QString>()> bearer)
    : m_env{std::move(config), http, std::move(bearer)} {}

} // namespace kelmar::core
