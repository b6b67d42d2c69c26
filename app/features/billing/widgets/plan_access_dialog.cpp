/*
 * Builds the upgrade prompt and suspends until it is answered. The buttons pass their answer to
 * the navigator's pop, and the coroutine reads the dialog's result from showDialog as a bool.
 */
#include "features/billing/widgets/plan_access_dialog.h"

#include "core/navigation/app_navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar {

// With label "Reports" and a tier named "Gold" the text begins "Reports is available on the Gold
// plan."; mayUpgrade picks just the closing advice.
QString planAccessMessage(bool mayUpgrade, const QString &label, AssociationPlanTier tier) {
    return label + QStringLiteral(" is available on the ") + tierName(tier) +
           (mayUpgrade ? QStringLiteral(" plan. Upgrade your association plan to unlock it.")
                       : QStringLiteral(" plan. Ask your Association Admin to upgrade the "
                                        "association plan to unlock it."));
}

QCoro::Task<bool> showPlanAccessDialog(QWidget *context, bool mayUpgrade, QString label,
                                       AssociationPlanTier tier) {
    // A QPointer, because the navigator can be destroyed while the dialog is open; the button
    // handlers test it before popping. A null context takes the same early exit as a missing
    // navigator.
    QPointer<core::AppNavigator> nav(context ? core::AppNavigator::of(context) : nullptr);
    if (!nav)
        co_return false;
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("planAccessDialog"));
    dialog->setMinimumWidth(380);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    auto *title = new QLabel(QStringLiteral("Plan upgrade required"));
    title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:800;"));
    layout->addWidget(title);
    auto *text = new QLabel(planAccessMessage(mayUpgrade, label, tier));
    text->setObjectName(QStringLiteral("planAccessMessage"));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *notNow = new QPushButton(QStringLiteral("Not now"));
    notNow->setObjectName(QStringLiteral("planAccessNotNow"));
    QObject::connect(notNow, &QPushButton::clicked, dialog, [nav] {
        if (nav)
            nav->pop(false);
    });
    buttons->addWidget(notNow);
    if (mayUpgrade) {
        auto *view = new QPushButton(QStringLiteral("View plans"));
        view->setObjectName(QStringLiteral("planAccessViewPlans"));
        QObject::connect(view, &QPushButton::clicked, dialog, [nav] {
            if (nav)
                nav->pop(true);
        });
        buttons->addWidget(view);
    }
    layout->addLayout(buttons);
    const QVariant answer = co_await nav->showDialog(dialog);
    // An invalid QVariant converts to false, so a dialog closed with no value counts as a refusal.
    co_return answer.toBool();
}

} // namespace kelmar
