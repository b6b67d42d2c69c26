// The settings of an association's automation rules as the client reads and writes them, and
// the runner's run and delivery logs it shows. The backend runs the rules; these records only
// carry what the center displays and edits.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace kelmar::automation {

enum class AutomationCategory {
    finance,
    event,
    voting,
    governance,
    newsletter,
    system,
    financeReport,
    roleAssignment,
    engagement,
    digest,
    aiAdvisor,
};

enum class AutomationChannel { inApp, email, sms, push };

enum class AutomationRuleStatus { enabled, disabled };

enum class AutomationRunStatus { running, completed, partial, failed };

enum class NotificationDeliveryStatus {
    queued,
    sent,
    skippedPreferenceDisabled,
    skippedUserInactive,
    skippedProviderMissing,
    skippedDuplicate,
    failed,
    delivered,
    read,
};

// Stored keys: a missing value is empty text, the text is trimmed and lower-cased, then
// compared exactly; anything else gives the set's fallback.
AutomationCategory categoryFromKey(const QJsonValue &value);
QString categoryKey(AutomationCategory category);
AutomationChannel channelFromKey(const QJsonValue &value);
QString channelKey(AutomationChannel channel);
QString channelLabel(AutomationChannel channel);
AutomationRunStatus runStatusFromKey(const QJsonValue &value);
QString runStatusKey(AutomationRunStatus status);
NotificationDeliveryStatus deliveryStatusFromKey(const QJsonValue &value);
QString deliveryStatusKey(NotificationDeliveryStatus status);

// An ordered set: each channel at most once, in the order chosen.
using AutomationChannels = QList<AutomationChannel>;

// An integer stays as it is; anything else is read as text holding a whole decimal number with
// an optional sign (blanks around ignored), else `fallback`. A real number such as 45.0 is not
// an integer here.
qint64 intValue(const QJsonValue &value, qint64 fallback = 0);

// Thrown by a reader given a present value of the wrong JSON type (channels not an array, a
// config, summary or payload not an object).
class AutomationReadError : public std::runtime_error {
public:
    explicit AutomationReadError(const QString &message);
};

struct AutomationRule {
    QString id;
    QString associationId;
    QString ruleCode;
    QString name = QStringLiteral("Automation rule");
    QString description;
    AutomationCategory category = AutomationCategory::system;
    AutomationRuleStatus status = AutomationRuleStatus::enabled;
    AutomationChannels channels{AutomationChannel::inApp};
    QJsonObject config;
    int cooldownMinutes = 60;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> lastRunAt;

    static AutomationRule fromMap(const QJsonObject &row);

    struct Changes {
        std::optional<AutomationRuleStatus> status = std::nullopt;
        std::optional<AutomationChannels> channels = std::nullopt;
        std::optional<int> cooldownMinutes = std::nullopt;
        std::optional<QJsonObject> config = std::nullopt;
    };
    AutomationRule copyWith(const Changes &changes) const;
    bool isEnabled() const { return status == AutomationRuleStatus::enabled; }
    bool operator==(const AutomationRule &) const = default;
};

struct AutomationRunLog {
    std::optional<QString> id;
    std::optional<QString> associationId;
    std::optional<QString> runnerType;
    QString triggerSource = QStringLiteral("manual");
    AutomationRunStatus status = AutomationRunStatus::failed;
    qint64 rulesProcessed = 0;
    qint64 eventsCreated = 0;
    qint64 queuedCount = 0;
    qint64 sentCount = 0;
    qint64 skippedCount = 0;
    qint64 failedCount = 0;
    QDateTime startedAt;
    std::optional<QDateTime> completedAt;
    QJsonObject summary;
    std::optional<QString> errorMessage;

    static AutomationRunLog fromMap(const QJsonObject &row);
    bool operator==(const AutomationRunLog &) const = default;
};

struct NotificationDeliveryLogRecord {
    std::optional<QString> id;
    std::optional<QString> associationId;
    std::optional<QString> userId;
    AutomationChannel channel = AutomationChannel::inApp;
    QString alertType;
    NotificationDeliveryStatus status = NotificationDeliveryStatus::failed;
    QDateTime createdAt;
    std::optional<QString> userName;
    std::optional<QString> userEmail;
    std::optional<QString> provider;
    std::optional<QString> errorMessage;
    std::optional<QDateTime> sentAt;
    std::optional<QDateTime> readAt;
    QJsonObject payload;

    // `row` carries the recipient's `users` fields under "users".
    static NotificationDeliveryLogRecord fromMap(const QJsonObject &row);
    bool operator==(const NotificationDeliveryLogRecord &) const = default;
};

} // namespace kelmar::automation
