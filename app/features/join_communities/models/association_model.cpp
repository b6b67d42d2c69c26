/*
 * Turns one JSON row into an AssociationModel, accepting the row only as a whole. fromJson takes
 * the columns one after another through small readers that differ in what they make of an absent
 * value, and the first value that breaks a rule throws, so no half-filled model is returned. An
 * absent key and a JSON null count as the same thing throughout.
 */
#include "features/join_communities/models/association_model.h"

#include <stdexcept>

namespace kelmar::join_communities {

namespace {

// Builds messages such as "AssociationModel: slug is missing". Being noreturn, it lets callers use
// the value right after their check without an else branch.
[[noreturn]] void fail(const char *key, const char *why) {
    throw std::runtime_error(std::string("AssociationModel: ") + key + " " + why);
}

// An empty string passes, since only absence and a wrong kind are refused.
QString required(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        fail(key, "is missing");
    if (!v.isString())
        fail(key, "is not text");
    return v.toString();
}

// An empty string comes back as a set value, not as none, so users of the model must test for
// emptiness themselves.
std::optional<QString> optionalText(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        fail(key, "is not text");
    return v.toString();
}

std::optional<QDateTime> optionalTime(const QJsonObject &row, const char *key) {
    const std::optional<QString> text = optionalText(row, key);
    if (!text)
        return std::nullopt;
    // Unparsable text throws instead of counting as none.
    const QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!t.isValid())
        fail(key, "is not a date");
    return t;
}

} // namespace

AssociationModel AssociationModel::fromJson(const QJsonObject &row) {
    AssociationModel m;
    m.id = required(row, "id");
    m.name = required(row, "name");
    m.type = required(row, "type");
    m.country = required(row, "country");
    m.state = optionalText(row, "state");
    m.bannerUrl = optionalText(row, "banner_url");
    m.description = optionalText(row, "description");
    m.mission = optionalText(row, "mission");
    m.vision = optionalText(row, "vision");
    m.website = optionalText(row, "website");
    m.email = optionalText(row, "email");
    // When the flag is absent the model's default of true stands, so registration counts as open.
    const QJsonValue open = row.value(QLatin1String("open_for_registration"));
    if (!open.isUndefined() && !open.isNull()) {
        if (!open.isBool())
            fail("open_for_registration", "is not a boolean");
        m.openForRegistration = open.toBool();
    }
    m.slug = required(row, "slug");
    m.status = optionalText(row, "status").value_or(QStringLiteral("active"));
    m.currency = optionalText(row, "currency").value_or(QStringLiteral("USD"));
    const std::optional<QDateTime> created = optionalTime(row, "created_at");
    if (!created)
        fail("created_at", "is missing");
    m.createdAt = *created;
    m.establishmentDate = optionalTime(row, "establishment_date");
    const QJsonValue count = row.value(QLatin1String("member_count"));
    if (!count.isUndefined() && !count.isNull()) {
        // isDouble holds for whole JSON numbers too; toInt gives 0 for a number that is not whole.
        if (!count.isDouble())
            fail("member_count", "is not a number");
        m.memberCount = count.toInt();
    }
    return m;
}

} // namespace kelmar::join_communities
