/*
 * Builds a ZIP archive in a temporary file and then puts it in place at its target. open() has to
 * succeed first, because the add methods and close() return false while there is no ZIP writer.
 * close() writes the archive's end and closes the file, so it belongs between the last entry and
 * moveTo().
 */
#include "features/associations/services/export_archive_writer.h"

#include "core/platform/zip_writer.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace kelmar {

namespace {
constexpr qint64 kCopyChunk = 1 << 20;
}

ExportArchiveWriter::ExportArchiveWriter(QDateTime stamp)
    : m_stamp(std::move(stamp))
    , m_file(QDir::tempPath() + QStringLiteral("/kelmar_export_XXXXXX.zip")) {}

// The archive ends (if it was not finished) before its file closes.
ExportArchiveWriter::~ExportArchiveWriter() = default;

bool ExportArchiveWriter::open() {
    if (!m_file.open())
        return false;
    m_zip = platform::createZipWriter(&m_file);
    return m_zip != nullptr;
}

bool ExportArchiveWriter::addText(const QString &name, const QString &text) {
    return addBytes(name, text.toUtf8());
}

bool ExportArchiveWriter::addBytes(const QString &name, const QByteArray &bytes) {
    if (!m_zip || !m_zip->beginEntry(name, m_stamp))
        return false;
    const bool written = m_zip->write(bytes);
    // The entry is ended even after a failed write, so that a later entry does not begin inside
    // it.
    const bool ended = m_zip->endEntry();
    return written && ended;
}

bool ExportArchiveWriter::addFile(const QString &name, const QString &path) {
    if (!m_zip)
        return false;
    QFile source(path);
    // The source is opened first, so an unreadable file leaves no empty entry in the archive.
    if (!source.open(QIODevice::ReadOnly) || !m_zip->beginEntry(name, m_stamp))
        return false;
    bool ok = true;
    while (ok && !source.atEnd()) {
        const QByteArray chunk = source.read(kCopyChunk);
        // An empty chunk before the end means a read error; without this test the loop would go on
        // reading for ever.
        ok = !chunk.isEmpty() || source.atEnd();
        if (ok && !chunk.isEmpty())
            ok = m_zip->write(chunk);
    }
    const bool ended = m_zip->endEntry();
    return ok && ended;
}

bool ExportArchiveWriter::close() {
    if (!m_zip)
        return false;
    const bool ok = m_zip->finish();
    m_file.close();
    return ok;
}

QString ExportArchiveWriter::temporaryPath() const {
    return m_file.fileName();
}

bool ExportArchiveWriter::moveTo(const QString &target) {
    m_file.close();
    // A rename replaces the target in one step on the same file system; across file systems the
    // archive is copied in chunks through a save file, which also replaces the target whole.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(m_file.fileName().toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), error);
    if (!error) {
        // The file has left its temporary path, so nothing there is left to remove.
        m_file.setAutoRemove(false);
        return true;
    }
    QFile source(m_file.fileName());
    QSaveFile out(target);
    if (!source.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kCopyChunk);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            // Dropping the save file leaves the old target as it was.
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

} // namespace kelmar
