// The entry point of `kelmar_zip`, the only library that links QuaZip: the export archive's
// writer.
#include "core/platform/zip_writer.h"

#include <QFileDevice>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <zlib.h>

namespace kelmar::platform {

namespace {

// Expects open(), then beginEntry(), write() and endEntry() for one entry after another, and
// finish() last.
class QuaZipWriter final : public ZipWriter {
public:
    explicit QuaZipWriter(QIODevice *device)
        : m_zip(device) {
        m_zip.setUtf8Enabled(true);
    }
    ~QuaZipWriter() override {
        // The entry works on m_zip, so it has to go before the archive closes. This also covers a
        // writer dropped halfway.
        m_entry.reset();
        if (m_zip.isOpen())
            m_zip.close();
    }

    bool open() { return m_zip.open(QuaZip::mdCreate); }

    bool beginEntry(const QString &name, const QDateTime &time) override {
        m_entry = std::make_unique<QuaZipFile>(&m_zip);
        QuaZipNewInfo info(name);
        info.dateTime = time;
        // Equals mode 0644 on Unix.
        info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ReadGroup | QFileDevice::ReadOther);
        return m_entry->open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED,
                             Z_DEFAULT_COMPRESSION);
    }

    bool write(const QByteArray &bytes) override {
        // A short write counts as a failure, as does writing with no entry open.
        return m_entry && m_entry->write(bytes) == bytes.size();
    }

    bool endEntry() override {
        if (!m_entry)
            return false;
        m_entry->close();
        // close() returns nothing, so the error is read from the entry before it is destroyed.
        const bool ok = m_entry->getZipError() == ZIP_OK;
        m_entry.reset();
        return ok;
    }

    bool finish() override {
        // Closing writes the archive's central directory; without it the file is not a readable
        // zip.
        m_zip.close();
        return m_zip.getZipError() == ZIP_OK;
    }

private:
    QuaZip m_zip;
    std::unique_ptr<QuaZipFile> m_entry;
};

ZipWriter *createWriter(QIODevice *device) {
    auto writer = std::make_unique<QuaZipWriter>(device);
    // On success the caller takes ownership; on failure the writer is freed here and null
    // returned.
    return writer->open() ? writer.release() : nullptr;
}

} // namespace

} // namespace kelmar::platform

extern "C" Q_DECL_EXPORT const kelmar::platform::ZipPluginApi *kelmar_zip_plugin() {
    static const kelmar::platform::ZipPluginApi api{kelmar::platform::kZipPluginApiVersion,
                                                    &kelmar::platform::createWriter};
    return &api;
}
