// The "Established Year" dialog: every year from the last down to the first, the selected one
// tinted; the list opens at the newest year. A tap reports the year.
#pragma once

#include <QWidget>

#include <functional>

class QListWidget;

namespace kelmar {

class YearPicker : public QWidget {
    Q_OBJECT
public:
    YearPicker(int firstYear, int lastYear, int selectedYear, std::function<void(int)> onSelected,
               QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }

private:
    QListWidget *m_list;
};

} // namespace kelmar
