// The bottom sheet of one choice from a list: the handle, the head (an icon, the title and a
// close button), an optional subtitle and the scrolling list of options; each option closes the
// sheet with its index.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kelmar {

class ChoiceBottomSheet {
public:
    // `closeName` names the close button; no subtitle when `subtitle` is empty.
    ChoiceBottomSheet(const QString &objectName, const QString &icon, const QString &title,
                      const QString &closeName, const QString &subtitle);

    // The list the options and whatever stands between them go in.
    QVBoxLayout *list() const { return m_list; }
    // Makes `option` (laid in the list by the caller) close the sheet with `index`.
    void choose(QPushButton *option, int index) const;

    // Shows the sheet over `context`'s navigator: the chosen index below `count`, none when the
    // sheet closed without a choice or no navigator holds `context`.
    QCoro::Task<std::optional<int>> show(QWidget *context, int count);

private:
    QWidget *m_content;
    QVBoxLayout *m_column;
    QWidget *m_listHost;
    QVBoxLayout *m_list;
};

} // namespace kelmar
