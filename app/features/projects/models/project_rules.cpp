/*
 * Holds the fixed tables for project types, statuses and currency symbols, and converts between
 * stored values, shown text and typed form input. Table lookups answer an unknown value with a
 * fallback entry instead of failing, so callers always get something to draw. Amounts pass through
 * number() and the currency lookup before they are formatted, and dates pass through parsed(). The
 * parsers differ in how they report bad input: some return no value, others zero. The only state
 * is the constant tables, each built on first use.
 */
#include "features/projects/models/project_rules.h"
#include "core/services/count_text.h"

#include "core/time/association_time.h"

#include <QFileInfo>
#include <QHash>

#include <cmath>
#include <limits>

namespace kelmar::documents::project_rules {

namespace {

// fromRgba keeps the alpha in the top byte, so the values are written 0xAARRGGBB and the leading
// FF means opaque.
QColor argb(quint32 v) {
    return QColor::fromRgba(v);
}

// Keys are upper-case codes and the lookup is exact. Several codes share one symbol, JPY and CNY
// for instance, so a symbol cannot be turned back into a code.
const QHash<QString, QString> &symbols() {
    static const QHash<QString, QString> table{
        {"USD", "$"},
        {"EUR", "€"},
        {"GBP", "£"},
        {"NGN", "₦"},
        {"KES", "KSh"},
        {"ZAR", "R"},
        {"CAD", "C$"},
        {"AUD", "A$"},
        {"JPY", "¥"},
        {"CNY", "¥"},
        {"CHF", "CHF"},
        {"SEK", "kr"},
        {"NOK", "kr"},
        {"DKK", "kr"},
        {"PLN", "zł"},
        {"INR", "₹"},
        {"TRY", "₺"},
        {"RUB", "₽"},
        {"BRL", "R$"},
        {"MXN", "$"},
        {"ARS", "$"},
        {"EGP", "£"},
        {"GHS", "₵"},
        {"PHP", "₱"},
        {"AED", QString::fromUtf16(u"\u062F.\u0625")},
        {"SAR", QString(QChar(0xFDFC))},
        {"QAR", QString(QChar(0xFDFC))},
        {"THB", "฿"},
        {"VND", "₫"},
        {"PKR", "₨"},
        {"IDR", "Rp"},
        {"MYR", "RM"},
    };
    return table;
}

// Puts a comma wherever the number of digits left is a multiple of three: "1234567" gets one with
// 6 left and one with 3 left, giving "1,234,567". The i > 0 test stops "123" from starting with a
// comma. Expects digits only; a minus sign would be counted as a digit, so formatMoney() removes
// it first.
QString grouped(const QString &digits) {
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

// Tries the form with milliseconds first and then plain ISO. Blank or unreadable text gives no
// value, which the date formatters turn into an empty string.
std::optional<QDateTime> parsed(const QString &text) {
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QDateTime moment = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!moment.isValid())
        moment = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

// The s is dropped for exactly one: "1 day ago", but "3 days ago".
QString plural(qint64 n, const char *unit) {
    return QStringLiteral("%1 %2%3 ago").arg(n).arg(QLatin1String(unit)).arg(n == 1 ? "" : "s");
}

} // namespace

// The "other" entry must stay last, because projectType() uses the last entry as its fallback.
const QList<ProjectType> &projectTypes() {
    static const QList<ProjectType> types{
        {"community_garden", "Community Garden", "grass", argb(0xFF10B981),
         "Urban farming and green spaces initiatives"},
        {"tech_education", "Tech Education", "computer", argb(0xFF7C3AED),
         "Coding workshops and digital literacy programs"},
        {"health_awareness", "Health Awareness", "health_and_safety", argb(0xFFEC489A),
         "Health campaigns and wellness programs"},
        {"environmental", "Environmental", "eco", argb(0xFF10B981),
         "Environmental conservation and sustainability"},
        {"education", "Education", "school", argb(0xFF3B82F6),
         "Educational programs and literacy initiatives"},
        {"fundraising", "Fundraising", "volunteer_activism", argb(0xFFF59E0B),
         "Fundraising events and campaigns"},
        {"infrastructure", "Infrastructure", "build", argb(0xFF8B5CF6),
         "Building and facility improvement projects"},
        {"social_welfare", "Social Welfare", "family_restroom", argb(0xFFC4A1FF),
         "Social support and community welfare"},
        {"sports", "Sports", "sports_soccer", argb(0xFF7C3AED),
         "Sports programs and athletic events"},
        {"arts_culture", "Arts & Culture", "palette", argb(0xFF8B5CF6),
         "Cultural events and artistic programs"},
        {"other", "Other", "keyboard_control", argb(0xFFC4A1FF), "Other community projects"},
    };
    return types;
}

// "ongoing" must stay second, because projectStatus() falls back to index 1.
const QList<ProjectStatus> &projectStatuses() {
    static const QList<ProjectStatus> statuses{
        {"planning", "Planning", argb(0xFF3B82F6), "timeline", "Project is in planning phase"},
        {"ongoing", "Ongoing", argb(0xFF10B981), "play_circle", "Project is currently active"},
        {"completed", "Completed", argb(0xFF8B5CF6), "check_circle", "Project has been completed"},
        {"on_hold", "On Hold", argb(0xFFF59E0B), "pause_circle", "Project is temporarily paused"},
        {"cancelled", "Cancelled", argb(0xFFEF4444), "cancel", "Project has been cancelled"},
    };
    return statuses;
}

// Returns a reference into the static list, valid for the life of the program, even when the value
// is unknown.
const ProjectType &projectType(const QString &value) {
    for (const ProjectType &t : projectTypes())
        if (t.value == value)
            return t;
    return projectTypes().last();
}

const ProjectStatus &projectStatus(const QString &value) {
    for (const ProjectStatus &s : projectStatuses())
        if (s.value == value)
            return s;
    return projectStatuses().at(1);
}

// The wording differs from the table for one status: "ongoing" reads "In Progress". A status that
// is not a string is treated as "ongoing" and reads the same, while an unknown string reads
// "Ongoing".
QString statusText(const QJsonValue &status) {
    const QString value = status.isString() ? status.toString() : QStringLiteral("ongoing");
    if (value == QLatin1String("ongoing"))
        return QStringLiteral("In Progress");
    for (const ProjectStatus &s : projectStatuses())
        if (s.value == value)
            return s.label;
    return QStringLiteral("Ongoing");
}

// Missing and unknown statuses both end up with the colour of "ongoing", the first through the
// default here, the second through the fallback in projectStatus().
QColor statusColor(const QJsonValue &status) {
    return projectStatus(status.isString() ? status.toString() : QStringLiteral("ongoing")).color;
}

// "other" has no entry of its own and shares the default with unknown types.
QString typeEmoji(const QString &value) {
    static const QHash<QString, QString> emoji{
        {"community_garden", QString::fromUtf8("\U0001F331")},
        {"tech_education", QString::fromUtf8("\U0001F4BB")},
        {"health_awareness", QString::fromUtf8("\u2764\uFE0F")},
        {"environmental", QString::fromUtf8("\U0001F30D")},
        {"education", QString::fromUtf8("\U0001F4DA")},
        {"fundraising", QString::fromUtf8("\U0001F3AF")},
        {"infrastructure", QString::fromUtf8("\U0001F3D7\uFE0F")},
        {"social_welfare", QString::fromUtf8("\U0001F91D")},
        {"sports", QString::fromUtf8("\u26BD")},
        {"arts_culture", QString::fromUtf8("\U0001F3A8")},
    };
    return emoji.value(value, QString::fromUtf8("\U0001F4C1"));
}

// Replaces the table's colour for "other". Unknown types get the same replacement, since
// projectType() resolves them to "other" first.
QColor carouselTypeColor(const QString &value) {
    const ProjectType &t = projectType(value);
    return t.value == QLatin1String("other") ? argb(0xFF7C3AED) : t.color;
}

// Matches the code as given: "usd" is not found and comes back unchanged as its own symbol.
QString currencySymbolExact(const QString &code) {
    return symbols().value(code, code);
}

// Ignores case and surrounding spaces, so " usd " gives "$". A blank code also gives "$", and an
// unknown one comes back trimmed but in its own case.
QString currencySymbolNormalised(const QString &code) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("$");
    return symbols().value(trimmed.toUpper(), trimmed);
}

// The larger limit is tested first, since a million also passes the test for a thousand. 1500
// becomes "1.5K", 2000000 becomes "2.0M", and 999 stays as it is.
QString formatNumber(qint64 count) {
    if (count >= 1000000)
        return QString::number(double(count) / 1000000.0, 'f', 1) + QLatin1Char('M');
    if (count >= 1000)
        return QString::number(double(count) / 1000.0, 'f', 1) + QLatin1Char('K');
    return QString::number(count);
}

// Accepts amounts stored as JSON numbers or as text such as "12.50". Null, booleans and text that
// is no number count as 0.
double number(const QJsonValue &value) {
    if (value.isDouble())
        return value.toDouble();
    bool ok = false;
    const double v = value.toVariant().toString().trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

// Rounds to two decimals first and groups afterwards, so a carry is already in the whole part. For
// -1234.5 in USD the steps are "-1234.50", whole part "1234", then "$-1,234.50", with the sign
// after the symbol.
QString formatMoney(const QJsonValue &amount, const QString &currency) {
    const QString fixed = QString::number(number(amount), 'f', 2);
    const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    QString whole = fixed.left(dot);
    const bool negative = whole.startsWith(QLatin1Char('-'));
    if (negative)
        whole.remove(0, 1);
    return currencySymbolNormalised(currency) + (negative ? QStringLiteral("-") : QString()) +
           grouped(whole) + fixed.mid(dot);
}

// No amount gives an empty string, while an amount of zero gives "$0" in USD. 2500 becomes
// "$2.5K"; below a thousand the value is rounded to a whole number, 12.6 to "$13".
QString formatBudget(const QJsonValue &amount, const QString &currency) {
    if (amount.isNull() || amount.isUndefined())
        return {};
    const double v = number(amount);
    const QString symbol = currencySymbolNormalised(currency);
    if (v >= 1000000)
        return symbol + QString::number(v / 1000000.0, 'f', 1) + QLatin1Char('M');
    if (v >= 1000)
        return symbol + QString::number(v / 1000.0, 'f', 1) + QLatin1Char('K');
    return symbol + QString::number(std::round(v), 'f', 0);
}

QString formatDetailDate(const QString &text, const QDateTime &now) {
    const std::optional<QDateTime> moment = parsed(text);
    if (!moment)
        return {};
    // Positive when the moment lies in the past. Integer division then drops the started unit, so
    // 47 hours count as 1 day.
    const qint64 seconds = moment->secsTo(now);
    const qint64 days = seconds / 86400;
    // The sign needs its own test: 30 seconds in the future would divide to 0 days and 0 minutes
    // and read "Just now". Future moments and those seven or more days old get a full date.
    if (days > 6 || seconds < 0)
        return core::AssociationTime::longDate(*moment);
    if (days >= 1)
        return plural(days, "day");
    if (seconds / 3600 >= 1)
        return plural(seconds / 3600, "hour");
    if (seconds / 60 < 1)
        return QStringLiteral("Just now");
    return plural(seconds / 60, "minute");
}

// Gives a calendar date without relative wording, so no current time is needed; unreadable text
// gives an empty string.
QString formatCarouselDate(const QString &text) {
    const std::optional<QDateTime> moment = parsed(text);
    if (!moment)
        return {};
    return core::AssociationTime::date(*moment);
}

QString formatTileDate(const QDate &date) {
    return core::AssociationTime::longDate(date);
}

QString formatSize(qint64 bytes) {
    return core::fileSizeText(bytes);
}

// Takes what follows the last dot, in lower case: "a.b.PNG" gives "png". A name without a dot
// comes back whole.
QString extension(const QString &fileName) {
    return fileName.section(QLatin1Char('.'), -1).toLower();
}

// Cuts at the last backslash and then at the last slash, so paths with either separator, or a mix
// of both, leave the bare name.
QString pickedName(const QString &path) {
    QString name = path.section(QLatin1Char('\\'), -1);
    return name.section(QLatin1Char('/'), -1);
}

// The limit itself is still accepted.
bool pictureSizeAccepted(qint64 bytes) {
    return bytes <= maxPictureSize;
}

// For association "a1", time 5 and "Pic.PNG" this gives "projects/a1/cover/5.png". Of the file
// name only the extension is kept.
QString coverPath(const QString &associationId, qint64 ms, const QString &fileName) {
    return QStringLiteral("projects/%1/cover/%2.%3")
        .arg(associationId)
        .arg(ms)
        .arg(extension(fileName));
}

// The position keeps pictures apart that share one time stamp: at time 5, positions 0 and 1 give
// names starting "5-0" and "5-1".
QString galleryPath(const QString &associationId, qint64 ms, int position,
                    const QString &fileName) {
    return QStringLiteral("projects/%1/gallery/%2-%3.%4")
        .arg(associationId)
        .arg(ms)
        .arg(position)
        .arg(extension(fileName));
}

QString coverFilter() {
    return QStringLiteral("Images (*.jpg *.jpeg *.png *.webp)");
}

// Offers more formats than the cover filter, among them bmp, gif and tiff.
QString galleryFilter() {
    return QStringLiteral("Images (*.jpg *.jpeg *.png *.bmp *.webp *.gif *.tif *.tiff *.apng)");
}

std::optional<double> parseBudget(const QString &text) {
    const QString t = text.trimmed();
    if (t == QLatin1String("NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    if (t == QLatin1String("Infinity"))
        return std::numeric_limits<double>::infinity();
    if (t == QLatin1String("-Infinity"))
        return -std::numeric_limits<double>::infinity();
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Zero stands both for a typed 0 and for text that is no whole number in int range, such as "12.5"
// or an empty field.
int parseWhole(const QString &text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Applies no range: "150" gives 150. editedCompletion() is the one that limits the value.
int parseCompletion(const QString &text) {
    return parseWhole(text);
}

// Zero, negative and non-finite amounts all count as no budget.
std::optional<double> editedBudget(const QString &text) {
    const std::optional<double> v = parseBudget(text);
    if (v && std::isfinite(*v) && *v > 0)
        return v;
    return std::nullopt;
}

// Keeps a typed 0 distinct from bad input: "0" gives 0, while "abc", "-1" and "101" give no value.
// Both ends of 0 to 100 are accepted.
std::optional<int> editedCompletion(const QString &text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok && v >= 0 && v <= 100)
        return v;
    return std::nullopt;
}

// A missing and an invalid date both become JSON null, so no empty text ends up in the column.
QJsonValue dateColumn(const std::optional<QDate> &date) {
    if (!date || !date->isValid())
        return QJsonValue::Null;
    return date->toString(Qt::ISODate);
}

// Reads a column that may hold text or a number. Numbers use up to 15 significant digits without
// trailing zeros, so 12.0 reads "12" and 0.1 stays "0.1". The fallback covers missing keys, null
// and other types, but not an empty string, which is returned as it is.
QString text(const QJsonObject &row, const char *key, const QString &fallback) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return fallback;
}

} // namespace kelmar::documents::project_rules
