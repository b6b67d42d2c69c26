/*
 * Works out where a branding image is stored in the bucket and whether a stored address leads back
 * to an association's own image. objectPath builds a three-part path, extractPathFromUrl recovers
 * such a path from a public URL, and isOwnObject checks it against the folder and id. The folder
 * names in objectPath and isOwnObject must stay the same, or an association's own images stop
 * being recognised.
 */
#include "features/associations/services/association_branding.h"
#include "core/services/count_text.h"

#include <QStringList>
#include <QUrl>

namespace kelmar::associations {

qint64 AssociationBranding::maxBytes(BrandingImage kind) {
    return kind == BrandingImage::Banner ? maxBannerBytes : maxLogoBytes;
}

QString AssociationBranding::formatFileSize(qint64 bytes) {
    return core::fileSizeText(bytes);
}

QString AssociationBranding::extension(const QString &fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
}

QString AssociationBranding::objectPath(BrandingImage kind, const QString &associationId,
                                        qint64 epochMs, const QString &fileName) {
    const bool banner = kind == BrandingImage::Banner;
    // One arg call fills the places in a single pass, so a "%1" inside the id is not replaced
    // again.
    return QStringLiteral("%1/%2/%3_%4.%5")
        .arg(banner ? QStringLiteral("banners") : QStringLiteral("avatars"), associationId,
             banner ? QStringLiteral("banner") : QStringLiteral("avatar"), QString::number(epochMs),
             extension(fileName));
}

std::optional<QString> AssociationBranding::extractPathFromUrl(const QString &address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // Decoding turns "%2F" into a real slash, which then counts as a separator in isOwnObject.
    const QString path = url.path(QUrl::FullyDecoded);
    static const QString marker = QStringLiteral("/associations/");
    const qsizetype at = path.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const QString objectPath = path.mid(at + marker.size());
    if (objectPath.isEmpty())
        return std::nullopt;
    return objectPath;
}

bool AssociationBranding::isOwnObject(BrandingImage kind, const QString &associationId,
                                      const QString &path) {
    // Without this check an empty id would match the empty middle part of "banners//x.png".
    if (associationId.isEmpty())
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() != 3)
        return false;
    const QString folder =
        kind == BrandingImage::Banner ? QStringLiteral("banners") : QStringLiteral("avatars");
    const QString &name = parts.at(2);
    return parts.at(0) == folder && parts.at(1) == associationId && !name.isEmpty() &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace kelmar::associations
