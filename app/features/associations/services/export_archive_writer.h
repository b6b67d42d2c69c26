// Writes the export's ZIP archive entry by entry into a temporary file, so that document files
// are streamed from disk into the archive and never all held in memory. Every entry is deflated,
// stamped with the export time and given mode 0644; names are stored as UTF-8. The ZIP writer
// itself comes from the app's ZIP plugin, loaded with the first archive.
#pragma once

#include <QDateTime>
#include <QString>
#include <QTemporaryFile>

#include <memory>

namespace kelmar::platform {
class ZipWriter;
}

namespace kelmar {

class ExportArchiveWriter {
public:
    // The temporary file goes to the system's temporary folder.
    explicit ExportArchiveWriter(QDateTime stamp);
    ~ExportArchiveWriter();
    ExportArchiveWriter(const ExportArchiveWriter &) = delete;
    ExportArchiveWriter &operator=(const ExportArchiveWriter &) = delete;

    // False when the temporary file cannot be created or the archive cannot be begun (also
    // without the ZIP plugin).
    bool open();
    bool addText(const QString &name, const QString &text);
    bool addBytes(const QString &name, const QByteArray &bytes);
    // Copies the file at `path` into the entry in chunks.
    bool addFile(const QString &name, const QString &path);
    // Finishes the archive; false when the ZIP could not be completed.
    bool close();

    // The archive's temporary path (valid from open() until the writer is destroyed or the
    // archive has been moved).
    QString temporaryPath() const;
    // Moves the finished archive to `target`, replacing what is there; false on failure.
    bool moveTo(const QString &target);

private:
    QDateTime m_stamp;
    QTemporaryFile m_file;
    std::unique_ptr<platform::ZipWriter> m_zip;
};

} // namespace kelmar
