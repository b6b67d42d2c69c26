/*
 * Checks that a path exists before handing it to the desktop as a file URL, and keeps the
 * process-wide opener in a slot that can be swapped.
 */
#include "core/platform/file_opener.h"

#include "core/platform/seam_slot.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace kelmar::platform {

bool QtFileOpener::openWithDefaultApplication(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    // A relative path is resolved against the current directory first, because a file URL needs a
    // full path.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

namespace {
detail::SeamSlot<FileOpener, QtFileOpener> &slot() {
    static detail::SeamSlot<FileOpener, QtFileOpener> s;
    return s;
}
} // namespace

FileOpener &fileOpener() {
    return slot().get();
}

std::unique_ptr<FileOpener> replaceFileOpener(std::unique_ptr<FileOpener> next) {
    return slot().replace(std::move(next));
}

} // namespace kelmar::platform
