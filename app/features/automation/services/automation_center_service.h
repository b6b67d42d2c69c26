// Everything the automation center shows for the signed-in user's association in one bundle,
// and the save of one rule's settings with its activity entry.
#pragma once

#include "features/automation/models/automation_rule.h"

#include <QJsonArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar::core {
class BackendClient;
}
namespace kelmar {
class ActivityLogService;
}

namespace kelmar::automation {

struct AutomationQueueSummary {
    int sentCount = 0;
    int failedCount = 0;
    int skippedCount = 0;

    static AutomationQueueSummary of(const QList<NotificationDeliveryLogRecord> &deliveries);
    bool operator==(const AutomationQueueSummary &) const = default;
};

struct AutomationCenterBundle {
    QString associationId;
    QString associationName;
    QString userId;
    QString roleSlug;
    QList<AutomationRule> rules;
    QList<AutomationRunLog> runs;                    // the latest run, if any
    QList<NotificationDeliveryLogRecord> deliveries; // the ten newest
    AutomationQueueSummary queueSummary;
    bool canManageAll = false;
    bool canManageFinance = false;
    bool canManageEvents = false;

    // The role flags of a stored role slug, compared exactly.
    void setRoleFlags();
    bool operator==(const AutomationCenterBundle &) const = default;
};

class AutomationCenterService {
public:
    // Over `client` and `activity`, or the process-wide ones when none are given.
    explicit AutomationCenterService(core::BackendClient *client = nullptr,
                                     ActivityLogService *activity = nullptr);
    virtual ~AutomationCenterService() = default;

    virtual QCoro::Task<AutomationCenterBundle> fetchBundle();
    // The rule as stored after the save.
    virtual QCoro::Task<AutomationRule> updateRule(AutomationRule rule);

private:
    struct Context {
        QString userId;
        QString associationId;
        QString associationName;
        QString roleSlug;
        QString userName;
    };
    QCoro::Task<Context> _fetchContext();
    // Inserts the catalogue's rules missing from `rows` (the association's rules as read);
    // answers whether it inserted any.
    QCoro::Task<bool> _bootstrapRules(Context context, QJsonArray rows);

    core::BackendClient *m_client;
    ActivityLogService *m_activity;
};

} // namespace kelmar::automation
