/*
 * Holds the stateless helpers that turn raw document rows and file names into display texts, looks
 * and storage paths. Time texts run through one parser, then a relative form for the last week,
 * then a calendar date. Uploads take a stamp from nextUploadStamp and pass it to objectPath;
 * ownObjectPath later accepts just the path shape that objectPath builds, so the two must change
 * together. Type lookups all go through documentType, whose fallback depends on the catalogue's
 * order. Apart from constant tables, the one kept state is the last upload stamp.
 */
#include "features/documents/models/document_rules.h"
#include "core/services/count_text.h"

#include "core/backend/storage_bucket.h"
#include "core/platform/clock.h"
#include "core/time/association_time.h"

#include <QJsonValue>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace kelmar::documents::document_rules {

namespace {

struct ParsedTime {
    QDateTime instant;
    // the calendar date: of the association's clock for a moment (a value with an offset), else
    // as written
    QDate shownDate;
};

// Normalises the text step by step until Qt's ISO parser takes it; empty or unparsable text gives
// none. "2025-03-05 10:00:00.123456+00" becomes "2025-03-05T10:00:00.123+00:00".
std::optional<ParsedTime> parseTime(const QString &text) {
    static const QRegularExpression offset(QStringLiteral("(Z|[+-]\\d{2}(:?\\d{2})?)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The backend writes "2025-03-05 10:00:00.123456+00"; Qt reads "T" and at most
    // milliseconds.
    if (t.size() > 10 && t.at(10) == QLatin1Char(' '))
        t[10] = QLatin1Char('T');
    // Matches four or more fraction digits and keeps the first three, cutting without rounding:
    // ".123987" becomes ".123". A fraction of three digits or fewer stays as it is.
    static const QRegularExpression fraction(QStringLiteral("(\\.\\d{3})\\d+"));
    t.replace(fraction, QStringLiteral("\\1"));
    const QRegularExpressionMatch m = offset.match(t);
    // A bare date such as "2025-03-05" ends in "-05", which the pattern takes for an offset. The
    // length test rules it out: date, "T" and hh:mm already fill 16 characters, so a real offset
    // makes the text longer.
    const bool hasOffset = m.hasMatch() && t.size() > 16;
    if (hasOffset && m.captured(1).size() == 3) // "+01" → "+01:00"
        t += QStringLiteral(":00");
    QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    ParsedTime out;
    out.instant = parsed;
    out.shownDate = hasOffset ? core::AssociationTime::day(parsed) : parsed.date();
    return out;
}

// "<n> day(s) ago", "<n> hour(s) ago" or "Just now"; none at 7 days and more.
std::optional<QString> relativeText(const QDateTime &instant, const QDateTime &now) {
    // The divisions drop the remainder: 90000 seconds are 1 day, not 25 hours, because days are
    // tested first, and 604799 seconds are still "6 days ago" while 604800 give none. An instant
    // later than `now` yields counts of zero or less and so ends as "Just now".
    const qint64 seconds = instant.secsTo(now);
    const qint64 days = seconds / 86400;
    const qint64 hours = seconds / 3600;
    if (days >= 7)
        return std::nullopt;
    if (days >= 1)
        return QString::number(days) +
               (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days")) +
               QStringLiteral(" ago");
    if (hours >= 1)
        return QString::number(hours) +
               (hours == 1 ? QStringLiteral(" hour") : QStringLiteral(" hours")) +
               QStringLiteral(" ago");
    return QStringLiteral("Just now");
}

QString text(const QJsonObject &o, const char *key) {
    // A missing key, a JSON null and a value of another type all read as empty text.
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

} // namespace

const QList<DocumentType> &documentTypes() {
    // Built once and kept for the life of the process, so the references documentType returns stay
    // valid.
    static const QList<DocumentType> types{
        {QStringLiteral("meeting_minutes"), QStringLiteral("Meeting Minutes"),
         QStringLiteral("description"), QColor(0xF5, 0x9E, 0x0B),
         QStringLiteral("Board meetings, committee meetings, AGM minutes")},
        {QStringLiteral("membership_handbook"), QStringLiteral("Membership Handbook"),
         QStringLiteral("menu_book"), QColor(0x10, 0xB9, 0x81),
         QStringLiteral("Member guidelines, code of conduct, benefits")},
        {QStringLiteral("project"), QStringLiteral("Project Document"),
         QStringLiteral("folder_special"), QColor(0x7C, 0x3A, 0xED),
         QStringLiteral("Project plans, reports, proposals")},
        {QStringLiteral("financial_report"), QStringLiteral("Financial Report"),
         QStringLiteral("account_balance"), QColor(0xEC, 0x48, 0x9A),
         QStringLiteral("Budgets, statements, audit reports")},
        {QStringLiteral("bylaws"), QStringLiteral("Bylaws & Constitution"), QStringLiteral("gavel"),
         QColor(0x8B, 0x5C, 0xF6), QStringLiteral("Association bylaws, constitution, amendments")},
        {QStringLiteral("strategic_plan"), QStringLiteral("Strategic Plan"),
         QStringLiteral("analytics"), QColor(0x3B, 0x82, 0xF6),
         QStringLiteral("Strategic goals, action plans, roadmaps")},
        {QStringLiteral("other"), QStringLiteral("Other Documents"), QStringLiteral("folder"),
         QColor(0xC4, 0xA1, 0xFF), QStringLiteral("General documents, resources, references")},
    };
    return types;
}

const DocumentType &documentType(const QString &value) {
    for (const DocumentType &t : documentTypes())
        if (t.value == value)
            return t;
    // Relies on "other" being the last entry of the catalogue; a new type must go before it.
    return documentTypes().last();
}

QString documentTypeLabel(const QString &value) {
    return documentType(value).label;
}
QColor documentTypeColor(const QString &value) {
    return documentType(value).color;
}
QString documentTypeIcon(const QString &value) {
    return documentType(value).icon;
}

const QStringList &otherDocumentTypes() {
    static const QStringList types{QStringLiteral("bylaws"), QStringLiteral("strategic_plan"),
                                   QStringLiteral("financial_report"), QStringLiteral("project"),
                                   QStringLiteral("other")};
    return types;
}

const QStringList &acceptedExtensions() {
    static const QStringList extensions{"pdf",  "doc", "docx", "xls",  "xlsx", "ppt",
                                        "pptx", "txt", "jpg",  "jpeg", "png"};
    return extensions;
}

QString chooserFilter() {
    QStringList patterns;
    // Lists each extension in both cases, "*.pdf *.PDF" and so on, for choosers that match
    // patterns by case.
    for (const QString &e : acceptedExtensions())
        patterns << QStringLiteral("*.") + e << QStringLiteral("*.") + e.toUpper();
    return QStringLiteral("Documents (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

bool isAcceptedExtension(const QString &extension) {
    return acceptedExtensions().contains(extension.toLower());
}

QString fileExtension(const QString &fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
}

QString mimeType(const QString &extension) {
    static const QHash<QString, QString> map{
        {"pdf", "application/pdf"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
    };
    // The lookup is by exact case, so pass the extension lower-cased, as fileExtension returns it.
    // One without an entry gets the generic binary type.
    return map.value(extension, QStringLiteral("application/octet-stream"));
}

QString formatFileSize(qint64 bytes) {
    return core::fileSizeText(bytes);
}

QString formatDate(const QString &createdAt, const QDateTime &now) {
    const std::optional<ParsedTime> t = parseTime(createdAt);
    if (!t)
        return createdAt;
    // The age is measured between instants, whereas the date below uses the calendar day, which
    // for a value with an offset can differ from the day written in the text.
    if (const auto relative = relativeText(t->instant, now))
        return *relative;
    return core::AssociationTime::longDate(t->shownDate);
}

QString formatTypedDate(const QString &createdAt, const QDateTime &now) {
    const std::optional<ParsedTime> t = parseTime(createdAt);
    if (!t)
        return QStringLiteral("Unknown");
    if (const auto relative = relativeText(t->instant, now))
        return *relative;
    return core::AssociationTime::date(t->shownDate);
}

QString uploaderName(const QJsonObject &row, const QString &fallback) {
    const QJsonValue users = row.value(QStringLiteral("users"));
    if (!users.isObject())
        return fallback;
    const QJsonObject u = users.toObject();
    // Trimming removes the joining space when one name is missing. A map with neither name gives
    // an empty text, not the fallback.
    return (text(u, "first_name") + QLatin1Char(' ') + text(u, "last_name")).trimmed();
}

QString cleanedName(const QString &fileName) {
    QString out;
    out.reserve(fileName.size());
    for (const QChar c : fileName) {
        const char16_t u = c.unicode();
        const bool ascii = u < 128;
        // The ASCII test has to come first: std::isalnum is undefined for values beyond unsigned
        // char, and a QChar can hold such values. Accented letters are dropped, not replaced, so
        // "Résumé 1.pdf" becomes "Rsum 1.pdf".
        const bool word = ascii && (std::isalnum(int(u)) || u == '_');
        const bool keep = word || c.isSpace() || u == '.' || u == '-';
        if (keep)
            out += c;
    }
    return out;
}

qint64 nextUploadStamp() {
    static qint64 last = 0;
    // With a last stamp of 1000, a second call in the same millisecond gives 1001, and a clock set
    // back to 900 then gives 1002. The memory of the last stamp ends with the process.
    last = std::max(platform::clock().now().toMSecsSinceEpoch(), last + 1);
    return last;
}

QString objectPath(const QString &associationId, qint64 stampMs, const QString &fileName) {
    // The cleaned name holds no slash, so an association id without one gives exactly three
    // segments, for example "documents/a1/1000-plan.pdf".
    return QStringLiteral("documents/") + associationId + QLatin1Char('/') +
           QString::number(stampMs) + QLatin1Char('-') + cleanedName(fileName);
}

std::optional<QString> ownObjectPath(const QString &fileUrl, const QString &associationId) {
    const auto address = core::StorageBucket::objectFromPublicUrl(fileUrl);
    // An empty id is refused here because "documents//x" splits into an empty middle segment,
    // which would equal it.
    if (!address || address->bucket != bucket || associationId.isEmpty())
        return std::nullopt;
    const QStringList parts = address->path.split(QLatin1Char('/'));
    // Demanding exactly three segments shuts out deeper folders, and comparing the second shuts
    // out another association's objects. The dot names are refused because they name a folder, not
    // an object.
    if (parts.size() != 3 || parts.at(0) != QLatin1String("documents") ||
        parts.at(1) != associationId || parts.at(2).isEmpty() ||
        parts.at(2) == QLatin1String(".") || parts.at(2) == QLatin1String(".."))
        return std::nullopt;
    return address->path;
}

QString localFileName(const QString &fileName) {
    // Both separators count on every platform: "a/b\c.pdf" gives "c.pdf". With neither present the
    // cut is -1 and the whole name is kept.
    const qsizetype cut =
        std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    QString base = fileName.mid(cut + 1);
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QStringLiteral("document");
    for (QChar &c : base)
        if (c.unicode() < 32 || QStringLiteral("<>:\"|?*").contains(c))
            c = QLatin1Char('_');
    // Windows reserves these names with an extension too, so "con.txt" becomes "_con.txt".
    // "console.txt" stays, since a dot or the end must follow the device name.
    static const QRegularExpression reserved(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    if (reserved.match(base).hasMatch())
        base.prepend(QLatin1Char('_'));
    return base;
}

QString confirmationExtension(const QString &fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Unlike fileExtension, a name without a dot gives the word "file" here, which then falls
    // through to the default icon and colour.
    return dot < 0 ? QStringLiteral("file") : fileName.mid(dot + 1).toLower();
}

// Expects a lower-cased extension, as confirmationExtension returns it; "PDF" would get the
// generic icon.
QString fileIcon(const QString &e) {
    if (e == QLatin1String("pdf"))
        return QStringLiteral("picture_as_pdf");
    if (e == QLatin1String("doc") || e == QLatin1String("docx"))
        return QStringLiteral("description");
    if (e == QLatin1String("xls") || e == QLatin1String("xlsx"))
        return QStringLiteral("table_chart");
    if (e == QLatin1String("ppt") || e == QLatin1String("pptx"))
        return QStringLiteral("slideshow");
    static const QStringList images{"jpg", "jpeg", "png", "gif", "bmp", "webp"};
    static const QStringList videos{"mp4", "mov", "avi", "mkv"};
    static const QStringList audio{"mp3", "wav", "aac", "flac"};
    static const QStringList archives{"zip", "rar", "7z", "tar", "gz"};
    if (images.contains(e))
        return QStringLiteral("image");
    if (videos.contains(e))
        return QStringLiteral("video_file");
    if (audio.contains(e))
        return QStringLiteral("audiotrack");
    if (archives.contains(e))
        return QStringLiteral("folder_zip");
    if (e == QLatin1String("txt"))
        return QStringLiteral("text_snippet");
    return QStringLiteral("insert_drive_file");
}

// Tells fewer types apart than fileIcon: Word files, text, audio and video all take the last
// colour.
QColor fileColor(const QString &e) {
    if (e == QLatin1String("pdf"))
        return QColor(0xF4, 0x43, 0x36);
    if (e == QLatin1String("xls") || e == QLatin1String("xlsx"))
        return QColor(0x4C, 0xAF, 0x50);
    if (e == QLatin1String("ppt") || e == QLatin1String("pptx"))
        return QColor(0xFF, 0x98, 0x00);
    if (e == QLatin1String("jpg") || e == QLatin1String("jpeg") || e == QLatin1String("png") ||
        e == QLatin1String("gif"))
        return QColor(0x9C, 0x27, 0xB0);
    if (e == QLatin1String("zip") || e == QLatin1String("rar"))
        return QColor(0x79, 0x55, 0x48);
    return QColor(0x7C, 0x3A, 0xED);
}

} // namespace kelmar::documents::document_rules
