// The rules the project pages and the projects card share: the type and status catalogues and
// their lookups (a type outside the catalogue answers as "other", a status as "ongoing"), the
// gallery's status texts, the currency symbols in their exact and normalised forms, the number,
// money, budget and date texts, the picture limits and how picture objects are named, and how
// the create and edit forms read their budget and completion fields. Rows stay plain JSON maps.
#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar::documents {

struct ProjectType {
    QString value;
    QString label;
    QString icon; // Material icon name
    QColor color;
    QString description;
};

struct ProjectStatus {
    QString value;
    QString label;
    QColor color;
    QString icon;
    QString description; // the status sheet's line
};

namespace project_rules {

inline constexpr qint64 maxPictureSize = 5242880; // 5 MiB, inclusive
inline constexpr int galleryPageSize = 12;
inline constexpr int galleryNearEndPixels = 300;
inline const QString bucket = QStringLiteral("projects");
inline const QString table = QStringLiteral("projects");

const QList<ProjectType> &projectTypes();
const QList<ProjectStatus> &projectStatuses();
// The entry of `value`, else "other".
const ProjectType &projectType(const QString &value);
// The entry of `value`, else "ongoing".
const ProjectStatus &projectStatus(const QString &value);

// The gallery's and carousel's status text and colour; a missing status counts as "ongoing"
// ("In Progress"), any other value as "Ongoing" in green.
QString statusText(const QJsonValue &status);
QColor statusColor(const QJsonValue &status);
// The carousel's emoji and colour of a type ("other" and unknown values: 0xFF7C3AED).
QString typeEmoji(const QString &value);
QColor carouselTypeColor(const QString &value);

// The code compared as stored; an unknown code is its own symbol.
QString currencySymbolExact(const QString &code);
// Trimmed and upper-cased first; an unknown code is the trimmed code, a blank one "$".
QString currencySymbolNormalised(const QString &code);

// Counts beside hearts and bubbles: "999", "1.0K", "1.5M"; negatives as plain integers.
QString formatNumber(qint64 count);
// "€1,234,567.50": two decimals, thousands grouped with ",".
QString formatMoney(const QJsonValue &amount, const QString &currency);
// "$950", "$1.5K", "$2.0M"; empty for no amount.
QString formatBudget(const QJsonValue &amount, const QString &currency);
// The detail page's form: "Just now", minutes, hours, up to 6 days, then the association's date
// with its month named (also for days still to come); empty when it does not parse.
QString formatDetailDate(const QString &text, const QDateTime &now);
// The carousel's form, the association's date; empty when it does not parse.
QString formatCarouselDate(const QString &text);
// The form tiles' form, a day with its month named in the association's order.
QString formatTileDate(const QDate &date);
// The cover's size text: "512 B", "1.5 KB", "2.0 MB".
QString formatSize(qint64 bytes);

// Lower-cased text after the last "."; the whole name lower-cased without one.
QString extension(const QString &fileName);
// The part of a picked path after the last "\" (and "/").
QString pickedName(const QString &path);
bool pictureSizeAccepted(qint64 bytes);
// projects/<association>/cover/<ms>.<ext> and projects/<association>/gallery/<ms>-<pos>.<ext>.
QString coverPath(const QString &associationId, qint64 ms, const QString &fileName);
QString galleryPath(const QString &associationId, qint64 ms, int position, const QString &fileName);
// The chooser groups of the cover and the gallery.
QString coverFilter();
QString galleryFilter();

// The create form's fields: a budget parsed as a decimal (null when empty or no number; NaN
// and Infinity parse), a completion as a whole number (0 when empty or not whole).
std::optional<double> parseBudget(const QString &text);
int parseCompletion(const QString &text);
// The edit form's: written only when above 0, and only from 0 to 100.
std::optional<double> editedBudget(const QString &text);
std::optional<int> editedCompletion(const QString &text);
// A whole number or 0.
int parseWhole(const QString &text);

// "YYYY-MM-DD", or null without a date.
QJsonValue dateColumn(const std::optional<QDate> &date);
QString text(const QJsonObject &row, const char *key, const QString &fallback = {});
double number(const QJsonValue &value);

} // namespace project_rules
} // namespace kelmar::documents
