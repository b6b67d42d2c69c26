/*
 * Maps function names to handlers and runs the one a request path names. handle() looks up the
 * entry, authenticates the caller under the key rule its options give, decodes the JSON body and
 * then awaits the handler. Each check that fails answers with an error before the handler is
 * called.
 */
#include "functions/function_registry.h"

namespace kelmar::backend {

void FunctionRegistry::add(const QString &name, FunctionHandler handler, FunctionOptions options) {
    // Adding a name again replaces its earlier entry.
    m_entries.insert(name, Entry{std::move(handler), options});
}

HttpResponse functionError(int status, const QString &message) {
    QJsonObject o;
    o.insert("error", message);
    return HttpResponse::json(status, o);
}

QCoro::Task<HttpResponse> FunctionRegistry::handle(Backend &backend, HttpRequest request) {
    static const QString prefix = QStringLiteral("/functions/v1/");
    // The prefix is cut by length alone, so the path must already start with it. For
    // /functions/v1/pay/extra the name is pay and subPath becomes /extra.
    QString rest = request.path.mid(prefix.size());
    const qsizetype slash = rest.indexOf('/');
    const QString name = slash < 0 ? rest : rest.left(slash);
    const auto it = m_entries.constFind(name);
    if (it == m_entries.constEnd())
        co_return functionError(404, QStringLiteral("Function not found"));
    // A copy in the coroutine's frame keeps the handler alive while its task is suspended.
    const Entry entry = *it;
    const KeyRule rule =
        (entry.options.keyless || (entry.options.browserGet && request.method == "GET"))
            ? KeyRule::Optional
            : KeyRule::Required;
    auto who = authenticate(backend, request, rule);
    if (auto *resp = std::get_if<HttpResponse>(&who))
        co_return *resp;
    FunctionCall call;
    call.backend = &backend;
    call.caller = std::get<Caller>(who);
    if (entry.options.requireUser && !entry.options.keyless &&
        !(entry.options.browserGet && request.method == "GET") && !call.caller.hasUser() &&
        !call.caller.isService())
        co_return functionError(401, QStringLiteral("Missing or invalid authorization"));
    if (!request.body.isEmpty()) {
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &pe);
        if (pe.error != QJsonParseError::NoError)
            co_return functionError(400, QStringLiteral("Invalid JSON body"));
        call.body = doc.object();
    }
    call.subPath = slash < 0 ? QString() : rest.mid(slash);
    // Moved last, after the method and body have been read.
    call.request = std::move(request);
    auto handlerTask = entry.handler(std::move(call));
    co_return co_await handlerTask;
}

} // namespace kelmar::backend
