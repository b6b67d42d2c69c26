// The finance center's forms: the dues rule and contribution dialogs in their adaptive frame (a
// centred dialog from 1100 logical pixels, a full-screen page below), each handing its values to
// the operation the center supplies, showing its outcome inline and closing shortly after a
// success.
#pragma once

#include "features/finance/models/finance_models.h"
#include "features/finance/services/finance_service.h"

#include <QPushButton>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kelmar::core {
class AppNavigator;
}

namespace kelmar::finance {

// Windows this wide or wider show forms as dialogs; narrower ones as full-screen pages.
inline constexpr int kFinanceDialogBreakpoint = 1100;

// Shows `form` under `title` with `actions` at its foot and completes when it closes. The frame
// is "financeFormShell" with the property "fillsWindow"; its close control "financeFormClose".
QCoro::Task<> showAdaptiveFinanceForm(core::AppNavigator *navigator, QString title, QWidget *form,
                                      QList<QPushButton *> actions, int contentWidth = 520);
// Closes the frame that holds `form`, if it is still the one on top.
void closeAdaptiveFinanceForm(QWidget *form);

// The values of a rule as the rule dialog hands them over.
DuesRuleInput duesRuleFormFromRule(const DuesRuleModel &rule);

struct DuesRuleDialogOptions {
    QString currency = QStringLiteral("USD");
    QString title, submitLabel, busyLabel;
    std::function<QCoro::Task<QString>(DuesRuleInput)> submit;
    std::optional<DuesRuleInput> initial;
};
QCoro::Task<> showDuesRuleDialog(core::AppNavigator *navigator, DuesRuleDialogOptions options);

struct ContributionFormResult {
    QString projectId;
    bool isMandatory = false;
    bool isVoluntary = true;
    bool allowOnline = true;
    bool allowManual = true;
    static ContributionFormResult fromCampaign(const ContributionCampaignModel &campaign);
};

struct ContributionDialogOptions {
    QString currency = QStringLiteral("USD");
    QList<AssociationProjectModel> projects;
    QString title, submitLabel, busyLabel;
    std::function<QCoro::Task<QString>(ContributionFormResult)> submit;
    std::optional<ContributionFormResult> initial;
};
QCoro::Task<> showContributionDialog(core::AppNavigator *navigator,
                                     ContributionDialogOptions options);

} // namespace kelmar::finance
