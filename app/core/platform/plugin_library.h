// Loading the app's own plugins (the web engine, live meeting media, voice notes): libraries that
// link a heavy part of Qt or the system, so that a start-up maps none of it.
//
// A plugin lives next to the app library, in the `data` folder beside the executable, and exports
// one `extern "C"` function that returns its table, whose first member is its version. Both are
// built from the same sources with the same compiler, so the table may carry C++ types.
#pragma once

#include <QString>
#include <QStringList>

namespace kelmar::platform {

// Where the plugin `name` is looked for, in this order (without the platform's prefix and
// suffix): the `data` folder beside the program (the host), then beside it (tests, benchmarks).
QStringList pluginCandidates(const char *name);

namespace detail {
QString notThisVersion(const QString &fileName, const char *what);
// The table of the first candidate that loads (never unloaded) and answers `entrySymbol`, or null
// with each candidate's reason added to `reasons`. `fileName` names the library it came from.
const void *loadPluginTable(const char *name, const char *entrySymbol, const char *what,
                            QStringList &reasons, QString &fileName);
} // namespace detail

// The plugin's table when its version is `version` and `usable` accepts it; otherwise null, with
// what went wrong (`what` names the plugin in it) added to `reasons`.
template<class Api, class Usable>
const Api *loadPlugin(const char *name, const char *entrySymbol, int version, const char *what,
                      Usable usable, QStringList &reasons) {
    QString fileName;
    const auto *api = static_cast<const Api *>(
        detail::loadPluginTable(name, entrySymbol, what, reasons, fileName));
    if (api && (api->version != version || !usable(*api))) {
        reasons.append(detail::notThisVersion(fileName, what));
        return nullptr;
    }
    return api;
}

} // namespace kelmar::platform
