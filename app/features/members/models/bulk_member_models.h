// The values of the bulk member actions: the action and filter enumerations, one member row as
// the bulk screens see it, the page request and its answer, and what a validation and an
// action report back.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar::members {

enum class BulkMemberActionType { deactivate, reactivate, delete_, exportCsv };
enum class BulkMembersStatusFilter { all, active, inactive };
enum class BulkMembersSortOption { name, newest, oldest, role, status };

// The enumeration name as stored and logged ("deactivate", "exportCsv", ...).
QString bulkActionName(BulkMemberActionType action);

struct BulkMemberRecord {
    QString id;
    QString firstName;
    QString lastName;
    QString email;
    QString phone;
    QString roleLabel;
    bool isActive = false;
    std::optional<QDateTime> joinedAt; // UTC when stored with an offset, else local
    std::optional<QString> avatarUrl;
    bool isCurrentUser = false;
    bool isAssocAdmin = false;

    static BulkMemberRecord fromMap(const QJsonObject &row, const QString &currentUserId);
    // "First Last", or "Unnamed member".
    QString fullName() const;
};

// A stored time stamp: one with an offset as a UTC time, one without as a local time.
std::optional<QDateTime> parseJoinedAt(const QJsonValue &value);

struct BulkMemberQuery {
    QString search;
    BulkMembersStatusFilter statusFilter = BulkMembersStatusFilter::all;
    std::optional<QString> roleFilter;
    BulkMembersSortOption sortOption = BulkMembersSortOption::name;
    int pageSize = 40;
    int offset = 0;
};

struct BulkMembersFetchResult {
    QList<BulkMemberRecord> members;
    int totalCount = 0;
    bool hasMore = false;
    QStringList roleOptions;
    int activeCount = 0;
    int inactiveCount = 0;
    QString associationName;
};

struct BulkActionBlockedMember {
    BulkMemberRecord member;
    QString reason;
};

struct BulkActionValidationResult {
    BulkMemberActionType action = BulkMemberActionType::deactivate;
    int requestedCount = 0;
    QList<BulkMemberRecord> eligibleMembers;
    QList<BulkActionBlockedMember> blockedMembers;
    QStringList warnings;
    QString actorName;
    QString associationId;
    QString associationName;

    bool canProceed() const { return !eligibleMembers.isEmpty(); }
};

struct BulkActionExecutionResult {
    int successCount = 0;
    int failedCount = 0;
    QString message;
};

} // namespace kelmar::members
