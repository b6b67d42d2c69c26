// The console's sectioned sidebar: the logo header, then each section's title and entries. An
// entry is highlighted when its index is the selected one; a press reports the entry's index.
// "Support Tickets" carries the support desk's unread badge.
//
// Object names: "consoleSidebar"; each entry "consoleEntry_<index>" (a QPushButton, checked
// when selected).
#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace kelmar::super_admin {

class Sidebar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    Sidebar(int selectedIndex, std::function<void(int)> onItemSelected, QWidget *parent = nullptr);
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    QPushButton *entry(int index) const;

private:
    int m_selectedIndex;
    std::function<void(int)> m_onItemSelected;
    QList<QPair<int, QPushButton *>> m_entries;
};

} // namespace kelmar::super_admin
