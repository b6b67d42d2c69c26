// The texts and rules the profile page's sections derive from the held profile: names, initials,
// role labels, dates, the form checks and the app bar's cross-fade. Pure functions, so that the
// sections stay thin and the rules can be checked on their own.
#pragma once

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace kelmar::profile {

// Layout and motion of the page.
inline constexpr int kWideLayoutWidth = 900;
inline constexpr int kRevealMs = 500;
inline constexpr double kTitleFadeStart = 70.0;
inline constexpr double kTitleFadeEnd = 120.0;
inline constexpr int kPasswordMinimum = 8;
inline constexpr int kYoungestAgeDays = 13 * 365;
inline constexpr int kDefaultAgeDays = 18 * 365;

// `first_name` and `last_name` joined by one space and trimmed, a missing part as empty.
QString fullName(const QJsonObject &row);
// "U" for an empty name; else the first letters of the first two non-empty words, upper-cased.
QString initialsFor(const QString &name);
// "Association Administrator" for "assoc_admin" and "association administrator"; a missing or
// empty slug reads "Member"; any other the slug with its first character upper-cased.
QString roleLabel(const QJsonValue &roleSlug);
// The association's date format ("09/07/1985" day first).
QString formatDate(const QDate &date);
// A date or date-time text read leniently as its date; none when it does not read.
std::optional<QDate> readDate(const QJsonValue &value);
// A timestamp's date: on the association's clock when it carries an offset, else as written.
std::optional<QDate> readTimestampDate(const QJsonValue &value);
// "city, country", either alone, or "Not set".
QString residenceText(const QJsonObject &row);
// A text column as text: empty for a missing or null value.
QString textOf(const QJsonObject &row, const QString &key);

// The password form's first failing rule: which field (0 current, 1 new, 2 confirmation) and
// its message.
struct FieldError {
    int field;
    QString message;
};
std::optional<FieldError> checkPasswordChange(const QString &current, const QString &next,
                                              const QString &confirmation);

// The verification form's first failing rule, as its snack bar text.
std::optional<QString> checkVerification(const std::optional<QString> &countryCode,
                                         const std::optional<QString> &countryName,
                                         const QString &city, const std::optional<QString> &gender,
                                         const std::optional<QDate> &dateOfBirth);

// The app bar at scroll offset `offset`: the title and the compact identity cross-fade.
struct AppBarFade {
    double titleOpacity;
    double titleShift; // upwards
    double identityOpacity;
    double identityShift; // downwards
};
AppBarFade appBarFade(double offset);

// The deletion sheet takes exactly "DELETE".
bool isDeleteConfirmed(const QString &typed);

// The members a last administrator may appoint: not the actor, not already exactly
// "assoc_admin"; in the given order.
QList<QJsonObject> eligibleMembers(const QList<QJsonObject> &members, const QString &actorId);
// The selection sheet's name of a member: the full name, else the e-mail, else "Unknown".
QString memberDisplayName(const QJsonObject &member);
// The members whose lower-cased "first last" or e-mail contains the lower-cased search text as
// typed; all of them for an empty text.
QList<QJsonObject> filterMembers(const QList<QJsonObject> &members, const QString &search);

} // namespace kelmar::profile
