// How the automation center presents its records: category and status labels, colours and
// icons, the alert labels, times and the config summary.
#pragma once

#include "features/automation/models/automation_rule.h"

#include <QColor>
#include <QDateTime>
#include <QString>

class QLabel;

namespace kelmar::automation {

struct AutomationLook {
    QString label;
    QString icon;
    QColor color;
};

AutomationLook categoryLook(AutomationCategory category);
AutomationLook deliveryStatusLook(NotificationDeliveryStatus status);
QColor runStatusColor(AutomationRunStatus status);
QString channelIcon(AutomationChannel channel);
// The known alert types by name; others split at "_" into capitalised words.
QString formatAlertType(const QString &alertType);
// "assoc_admin" is "Association Admin"; others split at "_" into capitalised words.
QString formatRoleLabel(const QString &roleSlug);
// "5 Mar, 15:07" on the association's clock in its formats.
QString formatDateTime(const QDateTime &time);
// "days before due: 3  •  minimum amount: 0", or "No thresholds configured yet.".
QString configSummary(const QJsonObject &config);
// A wrapping label of the center: `size` pixels (0: the default), bold or muted.
QLabel *automationLabel(const QString &text, const QString &name, int size = 0, bool bold = false,
                        bool muted = false);

} // namespace kelmar::automation
