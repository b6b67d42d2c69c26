// Writing ZIP archives. The writer lives in the plugin `kelmar_zip`, the only library that links
// QuaZip (and through it Qt's compatibility module); the app loads it with the first archive, so
// that a start-up maps none of them.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

class QIODevice;

namespace kelmar::platform {

// One archive written entry by entry into a device that is open for writing.
class ZipWriter {
public:
    virtual ~ZipWriter() = default;
    // Starts the entry `name` (stored as UTF-8, deflated, stamped `time`, mode 0644); false when
    // it cannot be started.
    virtual bool beginEntry(const QString &name, const QDateTime &time) = 0;
    virtual bool write(const QByteArray &bytes) = 0;
    // Ends the entry begun last; false when it could not be completed.
    virtual bool endEntry() = 0;
    // Writes the archive's directory; false when the archive could not be completed.
    virtual bool finish() = 0;
};

inline constexpr int kZipPluginApiVersion = 1;
inline constexpr char kZipPluginEntrySymbol[] = "kelmar_zip_plugin";
inline constexpr char kZipPluginName[] = "kelmar_zip";

struct ZipPluginApi {
    int version; // kZipPluginApiVersion
    // A new archive over `device`, which outlives it, or null when the archive cannot be begun;
    // the caller owns it.
    ZipWriter *(*createWriter)(QIODevice *device);
};

// An archive over `device` (open for writing; it must outlive the writer), or null when the
// plugin cannot be loaded (said once, and not tried again) or the archive cannot be begun.
std::unique_ptr<ZipWriter> createZipWriter(QIODevice *device);

} // namespace kelmar::platform
