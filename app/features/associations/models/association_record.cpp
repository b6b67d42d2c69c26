/*
 * Maps a JSON row to a typed record and back, and answers questions about its currency and status.
 * Reading never fails: small helpers turn a missing or wrongly typed value into an empty optional,
 * an empty text or a default. Writing goes through the typed fields alone, so a round trip
 * normalises the row instead of reproducing it.
 */
#include "features/associations/models/association_record.h"

#include <QJsonValue>

namespace kelmar::associations {

namespace {

// A missing key yields an undefined value, which fails isString() just as null or a number does.
// An empty string is a string and is kept, so callers that care must test for blank themselves.
std::optional<QString> optText(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// For columns held as plain QString: missing and empty can't be told apart afterwards.
QString text(const QJsonObject &row, const char *key, const QString &fallback = {}) {
    return optText(row, key).value_or(fallback);
}

// A preference column: missing or blank reads as the default.
QString pref(const QJsonObject &row, const char *key, const char *fallback) {
    const std::optional<QString> v = optText(row, key);
    if (!v || v->trimmed().isEmpty())
        return QString::fromLatin1(fallback);
    // Trimming serves only the blank test; the value is returned with its spaces.
    return *v;
}

// The default QJsonValue is null, not undefined. QJsonObject::insert removes a key given an
// undefined value, so null is what keeps the column in the output.
QJsonValue orNull(const std::optional<QString> &v) {
    return v ? QJsonValue(*v) : QJsonValue();
}

} // namespace

AssociationRecord AssociationRecord::fromJson(const QJsonObject &row) {
    AssociationRecord r;
    r.raw = row;
    r.id = text(row, "id");
    r.name = text(row, "name");
    r.type = text(row, "type");
    r.slug = text(row, "slug");
    r.establishmentDate = optText(row, "establishment_date");
    r.phone = optText(row, "phone");
    r.email = optText(row, "email");
    r.website = optText(row, "website");
    r.state = optText(row, "state");
    r.country = text(row, "country");
    r.currency = optText(row, "currency");
    r.description = optText(row, "description");
    r.mission = optText(row, "mission");
    r.vision = optText(row, "vision");
    r.assocCustomId = optText(row, "assoc_custom_id");
    const QJsonValue open = row.value(QLatin1String("open_for_registration"));
    // Only a real false closes registration; missing, null or 0 reads as open.
    r.openForRegistration = open.isBool() ? open.toBool() : true;
    r.duesFrequency = pref(row, "dues_frequency", defaultDuesFrequency);
    r.dateFormat = pref(row, "date_format", defaultDateFormat);
    r.timeFormat = pref(row, "time_format", defaultTimeFormat);
    r.timezone = pref(row, "timezone", defaultTimezone);
    r.facebookUrl = optText(row, "facebook_url");
    r.twitterUrl = optText(row, "twitter_url");
    r.linkedinUrl = optText(row, "linkedin_url");
    r.instagramUrl = optText(row, "instagram_url");
    r.bannerUrl = optText(row, "banner_url");
    r.avatarUrl = optText(row, "avatar_url");
    r.status = optText(row, "status");
    r.isPaused = row.value(QLatin1String("is_paused")).toBool(false);
    r.pauseStartedAt = optText(row, "pause_started_at");
    // Kept as three states, so that "not stored" stays distinct from false and is written back as
    // null.
    const QJsonValue active = row.value(QLatin1String("is_active"));
    if (active.isBool())
        r.isActiveFlag = active.toBool();
    r.platformStatus = optText(row, "platform_status");
    r.platformReviewReason = optText(row, "platform_review_reason");
    r.lastSuperAdminActionAt = optText(row, "last_super_admin_action_at");
    r.suspendedAt = optText(row, "suspended_at");
    r.flaggedAt = optText(row, "flagged_at");
    r.archivedAt = optText(row, "archived_at");
    r.createdAt = text(row, "created_at");
    r.updatedAt = optText(row, "updated_at");
    return r;
}

// `raw` is not consulted, so columns without a field are left out. Defaults filled in on reading
// are written as real values: a null `time_format` comes back as "24h", and a null `country` as
// "". A null `currency` stays null.
QJsonObject AssociationRecord::toJson() const {
    QJsonObject o;
    o.insert("id", id);
    o.insert("name", name);
    o.insert("type", type);
    o.insert("slug", slug);
    o.insert("establishment_date", orNull(establishmentDate));
    o.insert("phone", orNull(phone));
    o.insert("email", orNull(email));
    o.insert("website", orNull(website));
    o.insert("state", orNull(state));
    o.insert("country", country);
    o.insert("currency", orNull(currency));
    o.insert("description", orNull(description));
    o.insert("mission", orNull(mission));
    o.insert("vision", orNull(vision));
    o.insert("assoc_custom_id", orNull(assocCustomId));
    o.insert("open_for_registration", openForRegistration);
    o.insert("dues_frequency", duesFrequency);
    o.insert("date_format", dateFormat);
    o.insert("time_format", timeFormat);
    o.insert("timezone", timezone);
    o.insert("facebook_url", orNull(facebookUrl));
    o.insert("twitter_url", orNull(twitterUrl));
    o.insert("linkedin_url", orNull(linkedinUrl));
    o.insert("instagram_url", orNull(instagramUrl));
    o.insert("banner_url", orNull(bannerUrl));
    o.insert("avatar_url", orNull(avatarUrl));
    o.insert("status", orNull(status));
    o.insert("is_paused", isPaused);
    o.insert("pause_started_at", orNull(pauseStartedAt));
    o.insert("is_active", isActiveFlag ? QJsonValue(*isActiveFlag) : QJsonValue());
    o.insert("platform_status", orNull(platformStatus));
    o.insert("platform_review_reason", orNull(platformReviewReason));
    o.insert("last_super_admin_action_at", orNull(lastSuperAdminActionAt));
    o.insert("suspended_at", orNull(suspendedAt));
    o.insert("flagged_at", orNull(flaggedAt));
    o.insert("archived_at", orNull(archivedAt));
    o.insert("created_at", createdAt);
    o.insert("updated_at", orNull(updatedAt));
    return o;
}

// A blank such as "  " gives "USD", while other text is returned exactly as stored.
QString AssociationRecord::effectiveCurrency() const {
    if (!currency || currency->trimmed().isEmpty())
        return QString::fromLatin1(defaultCurrency);
    return *currency;
}

bool AssociationRecord::isStatusActive() const {
    return !status || status->isEmpty() || *status == QLatin1String("active");
}

// Not the negation of isStatusActive(): with a missing or empty status both return true. They are
// opposites only when the status holds text.
bool AssociationRecord::isInactiveForRecovery() const {
    return !status || *status != QLatin1String("active");
}

// A platform status of " " with status "active" gives "active"; with neither stored the result is
// empty.
QString AssociationRecord::displayPlatformStatus() const {
    if (platformStatus && !platformStatus->trimmed().isEmpty())
        return *platformStatus;
    return status.value_or(QString());
}

} // namespace kelmar::associations
