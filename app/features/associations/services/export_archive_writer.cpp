#include "features/associations/services/export_archive_writer.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <filesystem>
#include <system_error>

#include <zlib.h>

namespace kelmar {

namespace {
constexpr qint64 kCopyChunk = 1 << 20;
}

ExportArchiveWriter::ExportArchiveWriter(QDateTime stamp)
    : m_stamp(std::move(stamp))
    , m_file(QDir::tempPath() + QStringLiteral("/kelmar_export_XXXXXX.zip")) {}

ExportArchiveWriter::~ExportArchiveWriter() {
    if (m_zip && m_zip->isOpen())
        m_zip->close();
}

bool ExportArchiveWriter::open() {
    if (!m_file.open())
        return false;
    m_zip = std::make_unique<QuaZip>(&m_file);
    m_zip->setUtf8Enabled(true);
    return m_zip->open(QuaZip::mdCreate);
}

bool ExportArchiveWriter::beginEntry(QuaZipFile &file, const QString &name) {
    QuaZipNewInfo info(name);
    info.dateTime = m_stamp;
    info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    return file.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
}

bool ExportArchiveWriter::addText(const QString &name, const QString &text) {
    return addBytes(name, text.toUtf8());
}

bool ExportArchiveWriter::addBytes(const QString &name, const QByteArray &bytes) {
    if (!m_zip)
        return false;
    QuaZipFile file(m_zip.get());
    if (!beginEntry(file, name))
        return false;
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.getZipError() == ZIP_OK;
}

bool ExportArchiveWriter::addFile(const QString &name, const QString &path) {
    if (!m_zip)
        return false;
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QuaZipFile file(m_zip.get());
    if (!beginEntry(file, name))
        return false;
    bool ok = true;
    while (ok && !source.atEnd()) {
        const QByteArray chunk = source.read(kCopyChunk);
        ok = !chunk.isEmpty() || source.atEnd();
        if (ok && !chunk.isEmpty())
            ok = file.write(chunk) == chunk.size();
    }
    file.close();
    return ok && file.getZipError() == ZIP_OK;
}

bool ExportArchiveWriter::close() {
    if (!m_zip)
        return false;
    m_zip->close();
    const bool ok = m_zip->getZipError() == ZIP_OK;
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
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

} // namespace kelmar
