// The pages that the same sidebar label opens on every dashboard that lists it, and the table a
// role's sidebar is built from.
#pragma once

#include "features/dashboards/nav_sidebar.h"

#include <QList>
#include <QString>

#include <span>

class QWidget;

namespace kelmar::dashboards {

// The page for `label`, or null when the label is not one of them.
QWidget *sharedSidebarPage(const QString &label);

// One row of a role's sidebar: the entry as drawn and, where the role opens a page of its own for
// it, that page. Without one the entry opens the shared page for its label, or none (the
// dashboard handles the tap).
struct SidebarEntry {
    const char *icon; // Material icon name
    const char *label;
    int index;
    QWidget *(*page)() = nullptr;
    bool filledIcon = false;
};

// The page factory of a row: `newPage<P, args...>` makes `new P(args...)`.
template<class Page, auto... args> QWidget *newPage() {
    return new Page(args...);
}

// The role's entries in the table's order.
QList<NavEntry> sidebarNavItems(std::span<const SidebarEntry> table);
// The page an entry of the table opens; null for the entries the dashboard handles itself.
QWidget *sidebarPage(std::span<const SidebarEntry> table, const QString &label);

} // namespace kelmar::dashboards
