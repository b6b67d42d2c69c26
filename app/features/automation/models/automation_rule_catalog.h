// The built-in catalogue of the twelve automation rules: their names, default settings and the
// threshold fields the rule editor shows. The backend seeds each association's rows with the
// same values.
#pragma once

#include "features/automation/models/automation_rule.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelmar::automation {

struct AutomationRuleFieldSpec {
    QString key;
    QString label;
    QString helpText;
    int defaultValue = 0;
    std::optional<QString> unit;
    // Carried for display only: the client saves a value outside them as entered.
    std::optional<int> minimum;
    std::optional<int> maximum;
};

struct AutomationRuleDefinition {
    QString ruleCode;
    QString name;
    QString description;
    AutomationCategory category = AutomationCategory::system;
    AutomationChannels channels;
    int cooldownMinutes = 60;
    QList<AutomationRuleFieldSpec> fields;

    // Each field's default under its key, in field order.
    QJsonObject config() const;
};

class AutomationRuleCatalog {
public:
    static const QList<AutomationRuleDefinition> &definitions();
    // The definition whose code equals `code` exactly (case and blanks count).
    static std::optional<AutomationRuleDefinition> byCode(const QString &code);
};

} // namespace kelmar::automation
