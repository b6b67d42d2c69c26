/*
 * Builds a member from one row, strictly, and formats the name and place for display. fromJson
 * uses optionalText for the values it keeps and checkKind for those it merely tests; both throw
 * MemberTypeError naming the column. The constructor checks nothing itself, so a member built
 * directly holds whatever it is given.
 */
#include "features/members/models/member_model.h"

#include <QJsonValue>

namespace kelmar::members {

namespace {

// Absent and null both give nullopt, while "" is kept as a text. The two names have no optional
// form in the model, so fromJson turns their nullopt into an empty string.
std::optional<QString> optionalText(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw MemberTypeError(std::string("users.") + key + " is not text");
    return v.toString();
}

// Values the reader accepts without keeping: they must still be of their kind when present.
void checkKind(const QJsonObject &row, const char *key, QJsonValue::Type kind) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (!v.isUndefined() && !v.isNull() && v.type() != kind)
        throw MemberTypeError(std::string("users.") + key + " is not of its kind");
}

} // namespace

MemberModel::MemberModel(QString id, QString firstName, QString lastName,
                         std::optional<QString> phone, std::optional<QString> avatarUrl,
                         std::optional<QString> city, std::optional<QString> country)
    : m_id(std::move(id))
    , m_firstName(std::move(firstName))
    , m_lastName(std::move(lastName))
    , m_phone(std::move(phone))
    , m_avatarUrl(std::move(avatarUrl))
    , m_city(std::move(city))
    , m_country(std::move(country)) {}

MemberModel MemberModel::fromJson(const QJsonObject &row) {
    // A missing or null id throws as well, since neither is a string.
    const QJsonValue id = row.value(QLatin1String("id"));
    if (!id.isString())
        throw MemberTypeError("users.id is not text");
    for (const char *key : {"email", "role_slug", "gender", "created_at", "date_of_birth"})
        checkKind(row, key, QJsonValue::String);
    for (const char *key : {"is_active", "is_email_verified"})
        checkKind(row, key, QJsonValue::Bool);
    return MemberModel(id.toString(), optionalText(row, "first_name").value_or(QString()),
                       optionalText(row, "last_name").value_or(QString()),
                       optionalText(row, "phone"), optionalText(row, "avatar_url"),
                       optionalText(row, "city"), optionalText(row, "country"));
}

QString MemberModel::fullName() const {
    // With one name missing, the joining space falls at an end and trimmed() removes it: "" and
    // "Doe" give "Doe".
    return (m_firstName + QLatin1Char(' ') + m_lastName).trimmed();
}

QString MemberModel::location() const {
    if (m_city && m_country)
        return *m_city + QStringLiteral(", ") + *m_country;
    if (m_city)
        return *m_city;
    if (m_country)
        return *m_country;
    return QStringLiteral("Location not set");
}

} // namespace kelmar::members
