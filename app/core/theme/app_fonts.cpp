/*
 * Registers the font files found in the resource tree with QFontDatabase and remembers the outcome
 * in one process-wide record. The first call that is not deferred does the work, and later calls
 * return the stored result. While deferral is on, nothing is registered until it ends, and ending
 * it triggers the registration at once.
 */
#include "core/theme/app_fonts.h"

#include <QDebug>
#include <QDirIterator>
#include <QFontDatabase>
#include <QResource>

namespace kelmar::core {

namespace {
struct Registry {
    bool deferred = false;
    bool done = false;
    // Starts as true, so `ensureLoaded` also answers true while loading is deferred and no font
    // has been tried.
    bool ok = true;
    QStringList families;
};

Registry &registry() {
    static Registry r;
    return r;
}

// The bytes of a bundled font. The fonts are built in uncompressed, so they are used in place, in
// the library's read-only pages: only what is drawn is ever read, and nothing is copied.
QByteArray fontData(const QString &path) {
    const QResource resource(path);
    if (!resource.isValid())
        return {};
    // For a compressed resource data() would give the packed bytes, so that case takes an unpacked
    // copy instead.
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return resource.uncompressedData();
    return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                   qsizetype(resource.size()));
}
} // namespace

bool AppFonts::ensureLoaded() {
    Registry &r = registry();
    if (r.done || r.deferred)
        return r.ok;
    // Set before the work and whatever its result: a failed load is not tried again, and later
    // calls report the same false.
    r.done = true;
    QDirIterator files(QStringLiteral(":/assets/fonts"),
                       {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    int count = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        const int id = QFontDatabase::addApplicationFontFromData(fontData(path));
        ++count;
        if (id < 0) {
            qWarning() << "Could not load bundled font" << path;
            r.ok = false;
            continue;
        }
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            if (!r.families.contains(family))
                r.families.append(family);
        }
    }
    // With no files the loop never runs and `ok` would stay true, so the empty case is caught
    // here.
    if (count == 0) {
        qWarning() << "No bundled fonts found under :/assets/fonts";
        r.ok = false;
    }
    return r.ok;
}

bool AppFonts::isLoaded() {
    return registry().done;
}

void AppFonts::deferLoading() {
    registry().deferred = true;
}

void AppFonts::endDeferral() {
    // Must come first: with the flag still set, `ensureLoaded` would return without registering
    // anything.
    registry().deferred = false;
    ensureLoaded();
}

QStringList AppFonts::loadedFamilies() {
    ensureLoaded();
    return registry().families;
}

} // namespace kelmar::core
