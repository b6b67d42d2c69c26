// The dialog a gated feature shows when the association's plan is too low: "Plan upgrade
// required", what the feature needs, "Not now" and, for those who may upgrade, "View plans".
#pragma once

#include "features/billing/models/plan_entitlement.h"

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace kelmar {

// The dialog's text for `label` needing `tier`.
QString planAccessMessage(bool mayUpgrade, const QString &label, AssociationPlanTier tier);

// True when the user chose "View plans"; false for "Not now", a dismissal or no navigator.
QCoro::Task<bool> showPlanAccessDialog(QWidget *context, bool mayUpgrade, QString label,
                                       AssociationPlanTier tier);

} // namespace kelmar
