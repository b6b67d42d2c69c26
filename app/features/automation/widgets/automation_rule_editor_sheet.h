// The bottom sheet in which a user with edit rights changes one rule's channels, cooldown and
// thresholds. It saves nothing: "Save automation rule" closes it with the edited rule (as a
// QVariant holding an AutomationRule), any other way of closing returns none.
#pragma once

#include "features/automation/models/automation_rule_catalog.h"

#include <QHash>
#include <QMetaType>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace kelmar::automation {

class AutomationRuleEditorSheet final : public QWidget {
    Q_OBJECT
public:
    AutomationRuleEditorSheet(AutomationRule rule, AutomationRuleDefinition definition,
                              QWidget *parent = nullptr);

    // The rule the sheet's texts and chips describe now.
    AutomationRule _buildRule() const;

    // A threshold text as saved: a whole number, else a finite decimal (whole ones stored as
    // integers), else `fallback`. "NaN", "Infinity" and integers beyond 64 bits are unreadable.
    static QJsonValue readThreshold(const QString &text, int fallback);

private:
    void toggle(AutomationChannel channel);
    void syncChips();

    AutomationRule m_rule;
    AutomationRuleDefinition m_definition;
    AutomationChannels _selectedChannels;
    QLineEdit *_cooldownController;
    QHash<QString, QLineEdit *> _configControllers;
    QHash<AutomationChannel, QPushButton *> m_chips;
};

} // namespace kelmar::automation

Q_DECLARE_METATYPE(kelmar::automation::AutomationRule)
