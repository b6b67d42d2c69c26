// The console's navigation model (sections and entries, index 5 belonging to none) and the hook
// through which console pages register the page an entry pushes. An entry with a registered page
// pushes it and leaves the selection as it was; any other index is selected and shows its panel
// (the home for 0, the coming-soon card otherwise).
//
//   super_admin::registerConsolePage(3, [] { return new SuperAdminAllUsersManagementPage; });
#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace kelmar::super_admin {

struct ConsoleEntry {
    QString icon;
    QString label;
    int index = 0;
};

struct ConsoleSection {
    QString title;
    QList<ConsoleEntry> items;
};

// The eight sections in display order (22 entries).
const QList<ConsoleSection> &consoleSections();

using ConsolePageFactory = std::function<QWidget *()>;
// Sets (or, with an empty function, clears) the page of an entry.
void registerConsolePage(int index, ConsolePageFactory factory);
// The page factory of `index`, empty when none is registered.
ConsolePageFactory consolePage(int index);

} // namespace kelmar::super_admin
