// The pages that the same sidebar label opens on every dashboard that lists it.
#pragma once

#include <QString>

class QWidget;

namespace kelmar::dashboards {

// The page for `label`, or null when the label is not one of them.
QWidget *sharedSidebarPage(const QString &label);

} // namespace kelmar::dashboards
