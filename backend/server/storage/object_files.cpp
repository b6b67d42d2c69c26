/*
 * Keeps object bytes as files in one private folder. A write has two steps: staging puts the bytes
 * into a hidden temporary file, and placing renames that file to the object's id; a staged file
 * that is not wanted is discarded. Ids are checked to be UUIDs before they become file names. The
 * class has no lock and no index, so the folder itself is the only record of what exists.
 */
#include "storage/object_files.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kelmar::backend::storage {

namespace {

// The leading dot makes staged files hidden, so the plain listing in objectIds() passes over them,
// while prepare() has to ask for hidden files to find them.
const QString kStagePrefix = QStringLiteral(".stage-");
constexpr QFileDevice::Permissions kFolderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// QUuid also accepts the form in braces; the length of 36 leaves just the plain one with hyphens.
// Such a name has no slash or dots, so it cannot lead out of the folder.
bool isUuid(const QString &id) {
    // Object ids come from the database, but the file name must never be anything else.
    return !QUuid::fromString(id).isNull() && id.size() == 36;
}

} // namespace

ObjectFiles::ObjectFiles(QString folder, bool sync)
    : m_folder(std::move(folder))
    , m_sync(sync) {}

// Must run before uploads start, since it deletes each staged file it finds, including one still
// being written.
bool ObjectFiles::prepare() {
    QDir dir(m_folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return false;
    // Private objects are private on the machine too: whatever the umask, and for folders
    // made before this rule as well.
    if (!QFile::setPermissions(m_folder, kFolderMode))
        return false;
    const QStringList leftovers =
        dir.entryList({kStagePrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    for (const QString &name : leftovers)
        dir.remove(name);
    for (const QString &id : objectIds())
        QFile::setPermissions(pathFor(id), kFileMode);
    return true;
}

QString ObjectFiles::pathFor(const QString &id) const {
    return m_folder + QLatin1Char('/') + id;
}

// Syncing a file secures its contents but not its name; the rename is durable once the folder
// itself is synced.
void ObjectFiles::syncFolder() const {
    if (!m_sync)
        return;
    const int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::optional<QString> ObjectFiles::stage(const QByteArray &bytes, bool *noSpace) const {
    if (noSpace)
        *noSpace = false;
    // The temporary file is in the same folder as its target because rename(2) does not work
    // across file systems. A random name together with O_EXCL keeps two uploads from sharing a
    // file.
    const QString path =
        m_folder + QLatin1Char('/') + kStagePrefix + QUuid::createUuid().toString(QUuid::Id128);
    const QByteArray name = QFile::encodeName(path);
    // Written with the system calls themselves, so that the reason of a failure is known.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Holds the first error number. Later steps run or record only while it is 0, because a
    // further call such as close may overwrite errno.
    int failure = fd < 0 ? errno : 0;
    // write may take fewer bytes than offered: if 4 of 10 are written, the next round offers the
    // remaining 6. An interrupted call (EINTR) is repeated. Empty input skips the loop and gives
    // an empty file.
    for (qsizetype done = 0; failure == 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            failure = errno;
    }
    // The sync has to come before the rename in place(); otherwise a power loss could leave the
    // object's name on incomplete contents.
    if (failure == 0 && m_sync && ::fsync(fd) != 0)
        failure = errno;
    // Some file systems report a failed write only on close, so its result counts too, unless an
    // earlier error is already known.
    if (fd >= 0 && ::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0) {
        if (fd >= 0)
            ::unlink(name.constData());
        // An exhausted disk quota is reported as lack of space, like a full disk.
        if (noSpace)
            *noSpace = failure == ENOSPC || failure == EDQUOT;
        return std::nullopt;
    }
    return path;
}

std::optional<QString> ObjectFiles::stageCopy(const QString &sourceId, bool *noSpace) const {
    if (noSpace)
        *noSpace = false;
    // The whole source is held in memory while it is copied. A source that cannot be read gives
    // nothing, with *noSpace left false.
    const auto bytes = read(sourceId);
    if (!bytes)
        return std::nullopt;
    return stage(*bytes, noSpace);
}

// On success the staged path no longer exists. On false the staged file is still there, and
// discard() removes it.
bool ObjectFiles::place(const QString &stagedPath, const QString &id) const {
    if (!isUuid(id))
        return false;
    // rename(2) replaces the target atomically, which QFile::rename does not.
    if (std::rename(QFile::encodeName(stagedPath).constData(),
                    QFile::encodeName(pathFor(id)).constData()) != 0)
        return false;
    syncFolder();
    return true;
}

void ObjectFiles::discard(const QString &stagedPath) const {
    QFile::remove(stagedPath);
}

QStringList ObjectFiles::objectIds() const {
    QStringList ids;
    for (const QString &name : QDir(m_folder).entryList(QDir::Files)) {
        if (isUuid(name))
            ids.append(name);
    }
    return ids;
}

std::optional<QByteArray> ObjectFiles::read(const QString &id) const {
    if (!isUuid(id))
        return std::nullopt;
    // A reader that has the file open keeps the old bytes even when place() replaces it meanwhile.
    QFile f(pathFor(id));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

void ObjectFiles::remove(const QString &id) const {
    // A bad id or a file already gone is passed over silently, so removing twice does no harm.
    if (isUuid(id))
        QFile::remove(pathFor(id));
}

bool ObjectFiles::exists(const QString &id) const {
    return isUuid(id) && QFile::exists(pathFor(id));
}

} // namespace kelmar::backend::storage
