// The REST front under /rest/v1: tables and views in the public schema, read and written in
// the PostgREST dialect, and remote procedure calls under /rest/v1/rpc/<name>. Each request is
// one transaction under the caller's role and claims, so that row security decides what is seen.
#pragma once

#include "core/caller.h"
#include "http/http_types.h"
#include "rest/rest_catalog.h"
#include "rest/rest_plan.h"

#include <QHash>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace kelmar::backend {

class Backend;
class PgPool;

class RestApi {
public:
    // Runs its statements on `pool`, which is the calling thread's own.
    RestApi(Backend &backend, PgPool &pool);

    QCoro::Task<HttpResponse> handle(HttpRequest request);
    // Reads the catalogue ahead of the first request, which would otherwise wait for it.
    static QCoro::Task<> warmUp(std::shared_ptr<RestApi> api);

private:
    // The statement for a request; it does not depend on the caller, so reads can be cached.
    static RestPlan plan(const RestSchema &schema, const HttpRequest &request);

    // The caller of a request, or the 401 answer to send.
    std::optional<HttpResponse> identify(const HttpRequest &request, Caller &caller);

    struct CachedCaller {
        Caller caller;
        qint64 expiresAt; // seconds since the epoch
    };
    struct CachedPlan {
        std::shared_ptr<const RestSchema> schema;
        RestPlan plan;
    };

    Backend &m_backend;
    PgPool &m_pool;
    RestCatalog m_catalog;
    QHash<QByteArray, CachedPlan> m_plans;
    QHash<QByteArray, CachedCaller> m_callers;
};

// Installs the /rest routes on the backend's HTTP front, served on the backend's REST threads
// (BackendConfig::restThreads), each with a RestApi and database connections of its own.
void installRest(Backend &backend);

} // namespace kelmar::backend
