/*
 * Turns stored member rows into BulkMemberRecord values and actions into their stored names. A
 * column of the wrong kind is not reported as an error: it becomes an empty, false or absent
 * value, and a missing role slug counts as "member". That slug gives both the role label and the
 * admin flag, through BulkMemberActionsService.
 */
#include "features/members/models/bulk_member_models.h"

#include "core/services/time_stamps.h"
#include "features/members/services/bulk_member_actions_service.h"

#include <QRegularExpression>

namespace kelmar::members {

QString bulkActionName(BulkMemberActionType action) {
    switch (action) {
    case BulkMemberActionType::deactivate:
        return QStringLiteral("deactivate");
    case BulkMemberActionType::reactivate:
        return QStringLiteral("reactivate");
    case BulkMemberActionType::delete_:
        return QStringLiteral("delete");
    case BulkMemberActionType::exportCsv:
        return QStringLiteral("exportCsv");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn about an action left out.
    return {};
}

std::optional<QDateTime> parseJoinedAt(const QJsonValue &value) {
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    const std::optional<QDateTime> parsed = parseTimestamp(text);
    if (!parsed)
        return std::nullopt;
    // An offset is looked for only behind a time part and past the ten characters of the date, so
    // the "-05" of "2024-03-05" is not taken for one. "2024-03-05T10:00:00+02:00" has one and
    // gives 08:00 UTC.
    static const QRegularExpression offset(QStringLiteral("([zZ]|[+-]\\d\\d(:?\\d\\d)?)$"));
    const bool hasTime = text.contains(QLatin1Char('T')) || text.contains(QLatin1Char(' '));
    if (hasTime && offset.match(text.mid(10)).hasMatch())
        return parsed->toUTC();
    return parsed;
}

BulkMemberRecord BulkMemberRecord::fromMap(const QJsonObject &row, const QString &currentUserId) {
    auto text = [&row](const char *key) {
        const QJsonValue v = row.value(QLatin1String(key));
        return v.isString() ? v.toString() : QString();
    };
    BulkMemberRecord r;
    r.id = text("id");
    r.firstName = text("first_name");
    r.lastName = text("last_name");
    r.email = text("email");
    r.phone = text("phone");
    const QJsonValue role = row.value(QLatin1String("role_slug"));
    const QString slug = role.isString() ? role.toString() : QStringLiteral("member");
    r.roleLabel = BulkMemberActionsService::readableRole(slug);
    // Only the boolean true counts as active; 1, "true" or a missing value does not.
    r.isActive = row.value(QLatin1String("is_active")).isBool() &&
                 row.value(QLatin1String("is_active")).toBool();
    r.joinedAt = parseJoinedAt(row.value(QLatin1String("created_at")));
    const QJsonValue avatar = row.value(QLatin1String("avatar_url"));
    if (avatar.isString())
        r.avatarUrl = avatar.toString();
    // Without the empty check, a row with no id would match an empty currentUserId.
    r.isCurrentUser = !r.id.isEmpty() && r.id == currentUserId;
    r.isAssocAdmin = BulkMemberActionsService::isAssocAdminRole(slug);
    return r;
}

QString BulkMemberRecord::fullName() const {
    const QString name = (firstName + QLatin1Char(' ') + lastName).trimmed();
    return name.isEmpty() ? QStringLiteral("Unnamed member") : name;
}

} // namespace kelmar::members
