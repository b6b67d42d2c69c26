// The bytes of stored objects: one file per object, named by the object's id, in one folder
// under the data directory. New bytes are first staged in a temporary file (written, synced)
// and then renamed into place, so that a reader sees either the old or the new bytes, whole.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar::backend::storage {

class ObjectFiles {
public:
    // `sync` false skips fsync (test clusters run without it too).
    ObjectFiles(QString folder, bool sync);

    // Creates the folder and removes temporary files left by an interrupted upload.
    bool prepare();

    // Writes `bytes` into a new temporary file; returns its path or nothing on failure, with
    // `*noSpace` (when given) telling whether the disk had no room for them.
    std::optional<QString> stage(const QByteArray &bytes, bool *noSpace = nullptr) const;
    // Copies the file of object `sourceId` into a new temporary file.
    std::optional<QString> stageCopy(const QString &sourceId, bool *noSpace = nullptr) const;
    // Renames a staged file to the file of object `id` (replacing it); false on failure.
    bool place(const QString &stagedPath, const QString &id) const;
    void discard(const QString &stagedPath) const;

    // Ids of every object file now in the folder (staged files excluded).
    QStringList objectIds() const;

    std::optional<QByteArray> read(const QString &id) const;
    void remove(const QString &id) const;
    bool exists(const QString &id) const;

    QString folder() const { return m_folder; }

private:
    QString pathFor(const QString &id) const;
    void syncFolder() const;

    QString m_folder;
    bool m_sync;
};

} // namespace kelmar::backend::storage
