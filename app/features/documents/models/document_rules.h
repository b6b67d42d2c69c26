// The rules every documents page and card shares: the type catalogue and its lookups (a value
// outside it answers as "other"), accepted files, the MIME map, the size limit, the size and
// time texts, the uploader's name, how stored objects are named, and the file-type look of the
// download confirmation. Rows stay plain JSON maps as the backend returns them.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar::documents {

struct DocumentType {
    QString value;
    QString label;
    QString icon; // Material icon name
    QColor color;
    QString description;
};

namespace document_rules {

inline constexpr qint64 maxFileSize = 52428800; // 50 MiB, inclusive
inline constexpr int pageSize = 20;
inline constexpr int nearEndPixels = 200;
inline constexpr int narrowWidth = 600;
inline const QString bucket = QStringLiteral("documents");

// The seven types in the forms' order; "other" is last.
const QList<DocumentType> &documentTypes();
// The entry whose value is `value`, else "other".
const DocumentType &documentType(const QString &value);
QString documentTypeLabel(const QString &value);
QColor documentTypeColor(const QString &value);
QString documentTypeIcon(const QString &value);
// The five types of the other-documents page and card, in their order.
const QStringList &otherDocumentTypes();

// The extensions the chooser offers and the library stores and opens.
const QStringList &acceptedExtensions();
// The chooser's one filter group.
QString chooserFilter();
bool isAcceptedExtension(const QString &extension);
// Lower-cased text after the last "."; the whole name lower-cased without one.
QString fileExtension(const QString &fileName);
QString mimeType(const QString &extension);

// "512 B", "1.5 KB", "50.0 MB".
QString formatFileSize(qint64 bytes);
// The upload time text: "Just now", "<n> hour(s) ago", "<n> day(s) ago", then the date with its
// month named on the association's clock ("5 Mar 2025"); an unparsable text as it is.
QString formatDate(const QString &createdAt, const QDateTime &now);
// The typed pages' form: the same below 7 days, then the association's date ("05/03/2025");
// "Unknown" for no time.
QString formatTypedDate(const QString &createdAt, const QDateTime &now);
// First and last name of the embedded `users` map, trimmed; `fallback` without the map.
QString uploaderName(const QJsonObject &row, const QString &fallback);

// The file name without any character outside ASCII letters, digits, "_", whitespace, "." and
// "-" (so no separator survives).
QString cleanedName(const QString &fileName);
// The upload stamp: the clock's time in milliseconds since the epoch, but always later than the
// previous stamp, so that two uploads of one name never share a path.
qint64 nextUploadStamp();
// "documents/<association>/<stamp>-<cleaned name>".
QString objectPath(const QString &associationId, qint64 stampMs, const QString &fileName);
// The object path of a stored public address when it lies directly under
// documents/<association>/ of the bucket; none otherwise.
std::optional<QString> ownObjectPath(const QString &fileUrl, const QString &associationId);

// The name a download is saved under: the base name after the last "/" or "\", with the
// characters Windows forbids as "_", a reserved device name led by "_", and "document" for an
// empty name, "." or "..".
QString localFileName(const QString &fileName);

// The confirmation's file-type look: extension ("file" without a "."), icon and colour.
QString confirmationExtension(const QString &fileName);
QString fileIcon(const QString &extension);
QColor fileColor(const QString &extension);

} // namespace document_rules
} // namespace kelmar::documents
