/*
 * Turns JSON rows into rules, run logs and delivery records, and enum values into their stored
 * keys and back. Each fromMap reads its row column by column through small helpers, most of them
 * resting on textOf, so a number or boolean is accepted where text is wanted. Scalars are read
 * leniently: a missing or unknown value becomes a fallback or none. Containers are strict: the
 * wrong JSON type for channels, config, summary or payload throws AutomationReadError and no
 * record is returned. One key table per enum serves both directions.
 */
#include "features/automation/models/automation_rule.h"

#include "core/services/time_stamps.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <array>
#include <limits>
#include <utility>

namespace kelmar::automation {

namespace {

// A JSON value as text; missing and null give none.
std::optional<QString> textOf(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        const qint64 whole = value.toInteger();
        // Whole numbers print without a fraction, so 42 gives "42". For 2.5 toInteger returns its
        // default 0, the comparison fails, and the 17-digit form gives "2.5".
        return double(whole) == d ? QString::number(whole) : QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
    case QJsonValue::Object:
        return QString(); // not stored by any column read as text
    default:
        return std::nullopt;
    }
}

// The fallback stands in only for missing and null; an empty string counts as a value and is kept.
QString textOr(const QJsonValue &value, const QString &fallback) {
    return textOf(value).value_or(fallback);
}

QString normalizedKey(const QJsonValue &value) {
    return textOf(value).value_or(QString()).trimmed().toLower();
}

// The value is trimmed and lower-cased first, so " Email " finds "email". Keys in the tables must
// therefore be lower case, or they would never match. Missing, null and unknown values all give
// the fallback.
template<class E, std::size_t N>
E fromKey(const std::array<std::pair<E, const char *>, N> &keys, const QJsonValue &value,
          E fallback) {
    const QString key = normalizedKey(value);
    for (const auto &[e, k] : keys)
        if (key == QLatin1String(k))
            return e;
    return fallback;
}

// An enumerator without a pair in its table gives a null string, so a new enumerator needs a pair
// as well.
template<class E, std::size_t N>
QString toKey(const std::array<std::pair<E, const char *>, N> &keys, E e) {
    for (const auto &[v, k] : keys)
        if (v == e)
            return QString::fromLatin1(k);
    return {};
}

// The size is written out: a further pair does not compile until the number is raised, and a
// number too high would add a pair without a key text.
constexpr std::array<std::pair<AutomationCategory, const char *>, 11> kCategories{{
    {AutomationCategory::finance, "finance"},
    {AutomationCategory::event, "event"},
    {AutomationCategory::voting, "voting"},
    {AutomationCategory::governance, "governance"},
    {AutomationCategory::newsletter, "newsletter"},
    {AutomationCategory::system, "system"},
    {AutomationCategory::financeReport, "finance_report"},
    {AutomationCategory::roleAssignment, "role_assignment"},
    {AutomationCategory::engagement, "engagement"},
    {AutomationCategory::digest, "digest"},
    {AutomationCategory::aiAdvisor, "ai_advisor"},
}};

constexpr std::array<std::pair<AutomationChannel, const char *>, 4> kChannels{{
    {AutomationChannel::inApp, "in_app"},
    {AutomationChannel::email, "email"},
    {AutomationChannel::sms, "sms"},
    {AutomationChannel::push, "push"},
}};

constexpr std::array<std::pair<AutomationRunStatus, const char *>, 4> kRunStatuses{{
    {AutomationRunStatus::running, "running"},
    {AutomationRunStatus::completed, "completed"},
    {AutomationRunStatus::partial, "partial"},
    {AutomationRunStatus::failed, "failed"},
}};

constexpr std::array<std::pair<NotificationDeliveryStatus, const char *>, 9> kDeliveryStatuses{{
    {NotificationDeliveryStatus::queued, "queued"},
    {NotificationDeliveryStatus::sent, "sent"},
    {NotificationDeliveryStatus::skippedPreferenceDisabled, "skipped_preference_disabled"},
    {NotificationDeliveryStatus::skippedUserInactive, "skipped_user_inactive"},
    {NotificationDeliveryStatus::skippedProviderMissing, "skipped_provider_missing"},
    {NotificationDeliveryStatus::skippedDuplicate, "skipped_duplicate"},
    {NotificationDeliveryStatus::failed, "failed"},
    {NotificationDeliveryStatus::delivered, "delivered"},
    {NotificationDeliveryStatus::read, "read"},
}};

// Only text is taken as a time; a JSON number gives none rather than being read as seconds or
// milliseconds.
std::optional<QDateTime> optionalTime(const QJsonValue &value) {
    if (!value.isString())
        return std::nullopt;
    return parseTimestamp(value.toString());
}

// The moment of reading stands in for a missing time, so reading the same row twice can give two
// different values.
QDateTime timeOrNow(const QJsonValue &value) {
    if (const auto t = optionalTime(value))
        return *t;
    return QDateTime::currentDateTime();
}

} // namespace

namespace {

std::optional<QString> optionalText(const QJsonValue &value) {
    return textOf(value);
}

// Missing and null give an empty object. Any other type throws, even a text that itself holds
// "{}", since nothing is parsed a second time.
QJsonObject objectOrEmpty(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isObject())
        throw AutomationReadError(QStringLiteral("%1 is not a JSON object").arg(key));
    return v.toObject();
}

} // namespace

AutomationReadError::AutomationReadError(const QString &message)
    : std::runtime_error(message.toStdString()) {}

// An unknown category falls under system, so a rule with a newer key is still listed.
AutomationCategory categoryFromKey(const QJsonValue &value) {
    return fromKey(kCategories, value, AutomationCategory::system);
}
QString categoryKey(AutomationCategory category) {
    return toKey(kCategories, category);
}
AutomationChannel channelFromKey(const QJsonValue &value) {
    return fromKey(kChannels, value, AutomationChannel::inApp);
}
QString channelKey(AutomationChannel channel) {
    return toKey(kChannels, channel);
}
QString channelLabel(AutomationChannel channel) {
    switch (channel) {
    case AutomationChannel::inApp:
        return QStringLiteral("In-app");
    case AutomationChannel::email:
        return QStringLiteral("Email");
    case AutomationChannel::sms:
        return QStringLiteral("SMS");
    case AutomationChannel::push:
        return QStringLiteral("Push");
    }
    // Reached only by a value that none of the cases names.
    return {};
}
// Missing or unknown reads as failed, so a run is never taken for completed without its key saying
// so.
AutomationRunStatus runStatusFromKey(const QJsonValue &value) {
    return fromKey(kRunStatuses, value, AutomationRunStatus::failed);
}
QString runStatusKey(AutomationRunStatus status) {
    return toKey(kRunStatuses, status);
}
// Falls back to failed for the same reason as the run status: an unknown key must not pass for a
// delivery.
NotificationDeliveryStatus deliveryStatusFromKey(const QJsonValue &value) {
    return fromKey(kDeliveryStatuses, value, NotificationDeliveryStatus::failed);
}
QString deliveryStatusKey(NotificationDeliveryStatus status) {
    return toKey(kDeliveryStatuses, status);
}

// Reads a whole number from a JSON number or from its text form; everything else gives the
// fallback. 45 and "+45" give 45, while 45.5, "4.5", true, null and an empty text do not count as
// whole numbers.
qint64 intValue(const QJsonValue &value, qint64 fallback) {
    // Qt's JSON keeps no integer/real distinction for whole values (45.0 parses as 45), so a
    // whole number counts as an integer; the backend's column is an integer in any case.
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The lowest qint64 marks "not a whole number in range", so 45.5 and 1e20 come out as the
        // fallback. The mark itself, when given as a number, does too.
        const qint64 whole = value.toInteger(std::numeric_limits<qint64>::min());
        return whole != std::numeric_limits<qint64>::min() && double(whole) == d ? whole : fallback;
    }
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = textOf(value).value_or(QString()).trimmed();
    if (!whole.match(text).hasMatch())
        return fallback;
    bool ok = false;
    // The pattern limits the characters but not the length: twenty nines match it, overflow here,
    // and ok turns false.
    const qint64 parsed = text.toLongLong(&ok);
    return ok ? parsed : fallback;
}

// Columns that are missing do not stop the reading; only channels and config of the wrong type
// throw.
AutomationRule AutomationRule::fromMap(const QJsonObject &row) {
    AutomationRule r;
    r.id = textOr(row.value(QLatin1String("id")), QString());
    r.associationId = textOr(row.value(QLatin1String("association_id")), QString());
    r.ruleCode = textOr(row.value(QLatin1String("rule_code")), QString());
    r.name = textOr(row.value(QLatin1String("name")), QStringLiteral("Automation rule"));
    r.description = textOr(row.value(QLatin1String("description")), QString());
    r.category = categoryFromKey(row.value(QLatin1String("category")));
    const QJsonValue enabled = row.value(QLatin1String("is_enabled"));
    // Only a JSON false disables the rule. Missing, null and the text "false" all leave it
    // enabled.
    r.status = enabled.isBool() && !enabled.toBool() ? AutomationRuleStatus::disabled
                                                     : AutomationRuleStatus::enabled;
    const QJsonValue channels = row.value(QLatin1String("channels"));
    // A missing or null column keeps the channels a new rule starts with, while an empty array
    // leaves the rule with none.
    if (!channels.isUndefined() && !channels.isNull()) {
        if (!channels.isArray())
            throw AutomationReadError(QStringLiteral("channels is not a JSON array"));
        r.channels.clear();
        for (const QJsonValue &c : channels.toArray()) {
            const AutomationChannel channel = channelFromKey(c);
            // Keeps the first of each channel in the order stored. With ["email", "fax", "in_app"]
            // the unknown "fax" becomes in-app, the real "in_app" is then a duplicate, and the
            // list is email, in-app.
            if (!r.channels.contains(channel))
                r.channels.append(channel);
        }
    }
    r.config = objectOrEmpty(row, "config");
    r.cooldownMinutes = int(intValue(row.value(QLatin1String("cooldown_minutes")), 60));
    r.createdAt = timeOrNow(row.value(QLatin1String("created_at")));
    r.updatedAt = timeOrNow(row.value(QLatin1String("updated_at")));
    // Stays empty when there is no time, unlike the two above, so a rule without a recorded run
    // can be told apart.
    r.lastRunAt = optionalTime(row.value(QLatin1String("last_run_at")));
    return r;
}

// Only the fields set in `changes` are replaced, and an empty list or object counts as set. The
// rule itself is untouched; the copy keeps its id and its times, updatedAt included.
AutomationRule AutomationRule::copyWith(const Changes &changes) const {
    AutomationRule r = *this;
    if (changes.status)
        r.status = *changes.status;
    if (changes.channels)
        r.channels = *changes.channels;
    if (changes.cooldownMinutes)
        r.cooldownMinutes = *changes.cooldownMinutes;
    if (changes.config)
        r.config = *changes.config;
    return r;
}

// Ids and texts without a value stay unset here, where a rule would hold an empty string. Status
// falls back to failed and the trigger source to "manual".
AutomationRunLog AutomationRunLog::fromMap(const QJsonObject &row) {
    AutomationRunLog r;
    r.id = optionalText(row.value(QLatin1String("id")));
    r.associationId = optionalText(row.value(QLatin1String("association_id")));
    r.runnerType = optionalText(row.value(QLatin1String("runner_type")));
    r.triggerSource = textOr(row.value(QLatin1String("trigger_source")), QStringLiteral("manual"));
    r.status = runStatusFromKey(row.value(QLatin1String("status")));
    r.rulesProcessed = intValue(row.value(QLatin1String("rules_processed")));
    r.eventsCreated = intValue(row.value(QLatin1String("events_created")));
    r.queuedCount = intValue(row.value(QLatin1String("queued_count")));
    r.sentCount = intValue(row.value(QLatin1String("sent_count")));
    r.skippedCount = intValue(row.value(QLatin1String("skipped_count")));
    r.failedCount = intValue(row.value(QLatin1String("failed_count")));
    r.startedAt = timeOrNow(row.value(QLatin1String("started_at")));
    // Not replaced by the current time, so a run without an end time keeps that visible.
    r.completedAt = optionalTime(row.value(QLatin1String("completed_at")));
    r.summary = objectOrEmpty(row, "summary");
    r.errorMessage = optionalText(row.value(QLatin1String("error_message")));
    return r;
}

NotificationDeliveryLogRecord NotificationDeliveryLogRecord::fromMap(const QJsonObject &row) {
    NotificationDeliveryLogRecord r;
    r.id = optionalText(row.value(QLatin1String("id")));
    r.associationId = optionalText(row.value(QLatin1String("association_id")));
    r.userId = optionalText(row.value(QLatin1String("user_id")));
    r.channel = channelFromKey(row.value(QLatin1String("channel")));
    r.alertType = textOr(row.value(QLatin1String("alert_type")), QString());
    r.status = deliveryStatusFromKey(row.value(QLatin1String("status")));
    r.createdAt = timeOrNow(row.value(QLatin1String("created_at")));
    // toObject gives an empty object for a missing or mistyped value, so a record without its user
    // is still read; payload below throws instead when mistyped.
    const QJsonObject user = row.value(QLatin1String("users")).toObject();
    const QString name = (textOr(user.value(QLatin1String("first_name")), QString()) + u' ' +
                          textOr(user.value(QLatin1String("last_name")), QString()))
                             .trimmed();
    // With both names missing the joined text is a single space, trimmed to nothing, and userName
    // stays unset. With only one name the trim drops the spare space.
    if (!name.isEmpty())
        r.userName = name;
    r.userEmail = optionalText(user.value(QLatin1String("email")));
    r.provider = optionalText(row.value(QLatin1String("provider")));
    r.errorMessage = optionalText(row.value(QLatin1String("error_message")));
    r.sentAt = optionalTime(row.value(QLatin1String("sent_at")));
    r.readAt = optionalTime(row.value(QLatin1String("read_at")));
    r.payload = objectOrEmpty(row, "payload");
    return r;
}

} // namespace kelmar::automation
