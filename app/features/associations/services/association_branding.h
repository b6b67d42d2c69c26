// The branding images of an association in the storage bucket `associations`: their object
// paths, the size limits of a pick, and which stored address names an object that a save may
// remove. Removal is limited to the association's own folders, so that a stored address that
// points elsewhere in the bucket (typed in, or another association's image) is never deleted.
#pragma once

#include <QString>

#include <optional>

namespace kelmar::associations {

enum class BrandingImage { Banner, Logo };

// A file picked from disk for upload.
struct PickedImage {
    QString path;
    QString fileName;
    qint64 size = 0;
};

class AssociationBranding {
public:
    static constexpr auto bucket = "associations";
    static constexpr qint64 maxBannerBytes = 5242880; // 5 MiB, inclusive
    static constexpr qint64 maxLogoBytes = 2097152;   // 2 MiB, inclusive

    static qint64 maxBytes(BrandingImage kind);
    // "1023 B", "1.5 KB", "5.0 MB".
    static QString formatFileSize(qint64 bytes);
    // The text after the last "." in lower case; the whole name in lower case without one.
    static QString extension(const QString &fileName);
    // "banners/<id>/banner_<ms>.<ext>" or "avatars/<id>/avatar_<ms>.<ext>".
    static QString objectPath(BrandingImage kind, const QString &associationId, qint64 epochMs,
                              const QString &fileName);
    // The object path inside the bucket of a stored public address: the URL's path after
    // "/associations/", or none when it does not parse or has no such part.
    static std::optional<QString> extractPathFromUrl(const QString &address);
    // True when `path` is an object of the association's own folder for that kind of image.
    static bool isOwnObject(BrandingImage kind, const QString &associationId, const QString &path);
};

} // namespace kelmar::associations
