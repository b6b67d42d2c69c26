// Named server-side functions behind /functions/v1/<name>. The frame checks the caller (a user
// token, or only the publishable key for public functions) and hands the handler the caller and
// the backend, whose pool runs statements under the service role.
#pragma once

#include "core/caller.h"

#include <QHash>

namespace kelmar::backend {

struct FunctionCall {
    Backend *backend = nullptr;
    Caller caller;
    HttpRequest request;
    QJsonObject body; // the decoded JSON body (empty for GET or a non-object body)
    QString subPath;  // what follows /functions/v1/<name>, e.g. "/extra"
};

using FunctionHandler = std::function<QCoro::Task<HttpResponse>(FunctionCall)>;

struct FunctionOptions {
    bool requireUser = true; // false: the publishable key alone is enough
    bool browserGet = false; // GET without any key (an address a browser opens)
    bool keyless = false;    // no key at all: the handler checks the sender's own signature
};

class FunctionRegistry {
public:
    void add(const QString &name, FunctionHandler handler, FunctionOptions options = {});
    bool contains(const QString &name) const { return m_entries.contains(name); }
    QCoro::Task<HttpResponse> handle(Backend &backend, HttpRequest request);

private:
    struct Entry {
        FunctionHandler handler;
        FunctionOptions options;
    };
    QHash<QString, Entry> m_entries;
};

// A JSON answer in the shape functions use: {"error": message} with the status.
HttpResponse functionError(int status, const QString &message);

// Every feature's functions; each feature adds its own register call in register_all.cpp.
void registerAllFunctions(FunctionRegistry &registry);

} // namespace kelmar::backend
