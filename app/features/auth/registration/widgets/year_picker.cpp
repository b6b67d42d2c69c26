/*
 * Builds a fixed-size panel listing years from newest to oldest, and passes the clicked year to
 * the caller's callback; the widget keeps no chosen year and doesn't close itself.
 */
#include "features/auth/registration/widgets/year_picker.h"

#include "core/theme/app_typography.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace kelmar {

YearPicker::YearPicker(int firstYear, int lastYear, int selectedYear,
                       std::function<void(int)> onSelected, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("yearPicker"));
    setFixedSize(320, 300);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    auto *title = new QLabel(QStringLiteral("Established Year"), this);
    title->setObjectName(QStringLiteral("yearPickerTitle"));
    title->setFont(core::AppTypography::font(18, QFont::DemiBold));
    column->addWidget(title);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("yearPickerList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; }"));
    // Both bounds are included: 2020 to 2022 gives 2022, 2021, 2020. If firstYear exceeds
    // lastYear, the list stays empty.
    for (int year = lastYear; year >= firstYear; --year) {
        auto *item = new QListWidgetItem(QString::number(year), m_list);
        item->setTextAlignment(Qt::AlignCenter);
        item->setData(Qt::UserRole, year);
        // Only colours the row, without making it the list's current item; a selectedYear outside
        // the range marks nothing.
        if (year == selectedYear) {
            item->setBackground(QColor(0x7C, 0x3A, 0xED, 40));
            item->setForeground(QColor(0x7C, 0x3A, 0xED));
        }
    }
    m_list->scrollToTop();
    // The callback is captured by copy because the parameter is gone once the constructor returns;
    // an empty one makes clicks do nothing.
    connect(m_list, &QListWidget::itemClicked, this, [onSelected](QListWidgetItem *item) {
        if (onSelected)
            onSelected(item->data(Qt::UserRole).toInt());
    });
    column->addWidget(m_list, 1);
}

} // namespace kelmar
