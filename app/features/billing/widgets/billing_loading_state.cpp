/*
 * Stacks three tinted blocks of fixed height and keeps no state after construction.
 */
#include "features/billing/widgets/billing_loading_state.h"

#include <QFrame>
#include <QVBoxLayout>

namespace kelmar {

BillingLoadingState::BillingLoadingState(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("billingLoadingState"));
    auto *layout = new QVBoxLayout(this);
    for (int height : {180, 96, 240}) {
        auto *block = new QFrame;
        block->setFixedHeight(height);
        block->setStyleSheet(
            QStringLiteral("background:rgba(124,58,237,0.08);border-radius:24px;"));
        layout->addWidget(block);
    }
    // The stretch takes the spare height, so the blocks stay packed at the top.
    layout->addStretch();
}

} // namespace kelmar
