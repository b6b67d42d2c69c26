/*
 * Turns raw profile and member rows into display texts, and checks the forms' input. Rows are
 * loosely typed JSON, so most readers go through textOf(), which makes a missing or null column an
 * empty string; fullName(), residenceText() and the member functions build on that. The form
 * checks test their rules in a fixed order and return the first failure, or nullopt when all pass.
 * Nothing here keeps state between calls.
 */
#include "features/profile/widgets/profile_texts.h"

#include "core/time/association_time.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QTimeZone>

#include <algorithm>

namespace kelmar::profile {

QString textOf(const QJsonObject &row, const QString &key) {
    const QJsonValue v = row.value(key);
    if (v.isString())
        return v.toString();
    if (v.isNull() || v.isUndefined())
        return {};
    // Numbers and booleans become text, so 42 reads "42" and true reads "true". Arrays and objects
    // have no text form and come out empty.
    return v.toVariant().toString();
}

// Trimming removes the joining space when a part is missing: "Ana" without a last name is "Ana "
// before it and "Ana" after.
QString fullName(const QJsonObject &row) {
    return (textOf(row, QStringLiteral("first_name")) + QLatin1Char(' ') +
            textOf(row, QStringLiteral("last_name")))
        .trimmed();
}

QString initialsFor(const QString &name) {
    if (name.isEmpty())
        return QStringLiteral("U");
    QStringList parts = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A name of spaces only passes the first check but leaves no words, so at(0) below would be
    // out of range.
    if (parts.isEmpty())
        return QStringLiteral("U");
    // Takes the first two words, not the first and last: "Ana Maria Silva" gives "AM".
    if (parts.size() >= 2)
        return (parts.at(0).left(1) + parts.at(1).left(1)).toUpper();
    return parts.at(0).left(1).toUpper();
}

QString roleLabel(const QJsonValue &roleSlug) {
    // A value that is not a string counts as "member". The comparisons below are case-sensitive,
    // and other slugs keep their underscores: "board_member" becomes "Board_member".
    const QString slug = roleSlug.isString() ? roleSlug.toString() : QStringLiteral("member");
    if (slug == QLatin1String("assoc_admin") || slug == QLatin1String("association administrator"))
        return QStringLiteral("Association Administrator");
    if (slug.isEmpty())
        return QStringLiteral("Member");
    return slug.left(1).toUpper() + slug.mid(1);
}

QString formatDate(const QDate &date) {
    return core::AssociationTime::date(date);
}

std::optional<QDate> readDate(const QJsonValue &value) {
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    // A longer text must parse as a whole, so a good date followed by junk is rejected. The date
    // is taken as written, without conversion: "2024-03-01T23:30:00Z" stays 1 March.
    if (text.size() > 10) {
        const QDateTime stamp = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!stamp.isValid())
            return std::nullopt;
        date = stamp.date();
    }
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDate> readTimestampDate(const QJsonValue &value) {
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    const QDateTime stamp = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (stamp.isValid()) {
        // Without an offset the stamp parses as local time and names no definite instant, so its
        // date is kept. With an offset it is converted, and a stamp late in the UTC evening can
        // fall on the next day.
        if (stamp.timeSpec() == Qt::LocalTime)
            return stamp.date();
        return core::AssociationTime::day(stamp);
    }
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString residenceText(const QJsonObject &row) {
    const QString city = textOf(row, QStringLiteral("city"));
    const QString country = textOf(row, QStringLiteral("country"));
    if (!city.isEmpty() && !country.isEmpty())
        return city + QStringLiteral(", ") + country;
    if (!city.isEmpty())
        return city;
    if (!country.isEmpty())
        return country;
    return QStringLiteral("Not set");
}

// The order decides what the user sees: a new password "abc" with confirmation "abd" reports the
// length, not the mismatch. Nothing is trimmed, so spaces count towards the minimum.
std::optional<FieldError> checkPasswordChange(const QString &current, const QString &next,
                                              const QString &confirmation) {
    if (current.isEmpty())
        return FieldError{0, QStringLiteral("Current password is required")};
    if (next.isEmpty())
        return FieldError{1, QStringLiteral("New password is required")};
    if (next.size() < kPasswordMinimum)
        return FieldError{1, QStringLiteral("Password must be at least 8 characters")};
    if (confirmation != next)
        return FieldError{2, QStringLiteral("Passwords do not match")};
    return std::nullopt;
}

std::optional<QString> checkVerification(const std::optional<QString> &countryCode,
                                         const std::optional<QString> &countryName,
                                         const QString &city, const std::optional<QString> &gender,
                                         const std::optional<QDate> &dateOfBirth) {
    // Code and name are both required; one without the other counts as no country.
    if (!countryCode || !countryName)
        return QStringLiteral("Please select your country");
    if (city.trimmed().isEmpty())
        return QStringLiteral("Please enter your city");
    if (!gender)
        return QStringLiteral("Please select your gender");
    if (!dateOfBirth)
        return QStringLiteral("Please select your date of birth");
    return std::nullopt;
}

// Below offset 70 only the title shows, from 120 only the identity. At 95, t is 0.5 and the eased
// e is 0.875: the title's opacity 1 - 1.3125 is clamped to 0, its shift is 10.5, and the identity
// has opacity 0.875 with 1.5 left to move. The factor 1.5 hides the title once e reaches two
// thirds, before the identity is fully opaque.
AppBarFade appBarFade(double offset) {
    const double t =
        std::clamp((offset - kTitleFadeStart) / (kTitleFadeEnd - kTitleFadeStart), 0.0, 1.0);
    const double e = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    return {std::clamp(1.0 - 1.5 * e, 0.0, 1.0), 12.0 * e, e, 12.0 * (1.0 - e)};
}

// Case and surrounding spaces matter: "delete" and "DELETE " are both refused.
bool isDeleteConfirmed(const QString &typed) {
    return typed == QLatin1String("DELETE");
}

QList<QJsonObject> eligibleMembers(const QList<QJsonObject> &members, const QString &actorId) {
    QList<QJsonObject> eligible;
    for (const QJsonObject &m : members) {
        // A missing or non-string id reads as empty, so it matches only an empty actorId.
        if (m.value(QStringLiteral("id")).toString() == actorId)
            continue;
        if (m.value(QStringLiteral("role_slug")).toString() == QLatin1String("assoc_admin"))
            continue;
        eligible.append(m);
    }
    return eligible;
}

QString memberDisplayName(const QJsonObject &member) {
    const QString name = fullName(member);
    if (!name.isEmpty())
        return name;
    const QString email = textOf(member, QStringLiteral("email"));
    return email.isEmpty() ? QStringLiteral("Unknown") : email;
}

QList<QJsonObject> filterMembers(const QList<QJsonObject> &members, const QString &search) {
    if (search.isEmpty())
        return members;
    const QString needle = search.toLower();
    QList<QJsonObject> shown;
    for (const QJsonObject &m : members) {
        // Joining the names lets a search span both, as "ana s" does for Ana Silva. The needle is
        // not trimmed, so its spaces must match too.
        const QString name = (textOf(m, QStringLiteral("first_name")) + QLatin1Char(' ') +
                              textOf(m, QStringLiteral("last_name")))
                                 .toLower();
        const QString email = textOf(m, QStringLiteral("email")).toLower();
        if (name.contains(needle) || email.contains(needle))
            shown.append(m);
    }
    return shown;
}

} // namespace kelmar::profile
