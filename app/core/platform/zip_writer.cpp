/*
 * Makes archive writers through a plugin table that is looked up once and shared by later calls.
 */
#include "core/platform/zip_writer.h"

#include "core/platform/plugin_library.h"

#include <QDebug>

namespace kelmar::platform {

namespace {

// Loaded with the first archive; a failure is said once and not tried again.
const ZipPluginApi *zipPlugin() {
    // Concurrent first calls wait here until one of them has run the lambda.
    static const ZipPluginApi *const loaded = [] {
        QStringList reasons;
        // The test on createWriter lets createZipWriter call it without a null check of its own.
        const auto *api = loadPlugin<ZipPluginApi>(
            kZipPluginName, kZipPluginEntrySymbol, kZipPluginApiVersion, "ZIP plugin",
            [](const ZipPluginApi &table) { return table.createWriter != nullptr; }, reasons);
        if (!api)
            qWarning().noquote() << "ZIP archives unavailable:" << reasons.join(u"; ");
        return api;
    }();
    return loaded;
}

} // namespace

std::unique_ptr<ZipWriter> createZipWriter(QIODevice *device) {
    if (const ZipPluginApi *plugin = zipPlugin())
        return std::unique_ptr<ZipWriter>(plugin->createWriter(device));
    return nullptr;
}

} // namespace kelmar::platform
