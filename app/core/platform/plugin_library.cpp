/*
 * Tries a plugin's candidate paths in turn and hands back the table of the first that loads and
 * answers. Rejected candidates leave their reasons in the caller's list, which may therefore hold
 * entries even after a success.
 */
#include "core/platform/plugin_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace kelmar::platform {

QStringList pluginCandidates(const char *name) {
    const QDir dir(QCoreApplication::applicationDirPath());
    const QString file = QLatin1String(name);
    return {dir.filePath(QStringLiteral("data/") + file), dir.filePath(file)};
}

namespace detail {

QString notThisVersion(const QString &fileName, const char *what) {
    return QStringLiteral("%1 is not a %2 of this version").arg(fileName, QLatin1String(what));
}

const void *loadPluginTable(const char *name, const char *entrySymbol, const char *what,
                            QStringList &reasons, QString &fileName) {
    using Entry = const void *(*)();
    for (const QString &candidate : pluginCandidates(name)) {
        // Never unloaded: what the plugin made (threads, registries, widgets) outlives any page.
        QLibrary library(candidate);
        // QLibrary's destructor does not unload, so the library stays mapped once this local is
        // gone.
        if (!library.load()) {
            reasons.append(library.errorString());
            continue;
        }
        // Set before the entry is called, as loadPlugin names this file when it rejects the table.
        fileName = library.fileName();
        const auto entry = reinterpret_cast<Entry>(library.resolve(entrySymbol));
        if (const void *table = entry ? entry() : nullptr)
            return table;
        reasons.append(notThisVersion(fileName, what));
    }
    return nullptr;
}

} // namespace detail

} // namespace kelmar::platform
