/*
 * Builds a margin-free holder around the status guard, which receives the navigator or, when that
 * is null, an empty widget, so the guard is always given a child.
 */
#include "core/app/status_guard_wrapper.h"

#include "core/widgets/association_status_guard.h"

#include <QVBoxLayout>
#include <QWidget>

namespace kelmar::app {

QWidget *wrapInStatusGuard(QWidget *navigator, QWidget *parent) {
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("StatusGuardHolder"));
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        new core::AssociationStatusGuard(navigator ? navigator : new QWidget, holder));
    return holder;
}

} // namespace kelmar::app
