/*
 * Places child widgets in equal cells by hand and fixes the grid's own height to what its width
 * asks for. setCells and setShape set that height and then call place themselves, because a height
 * that doesn't change brings no resize event. Columns are kept at one or more and the ratio above
 * zero, so cellSize never divides by zero.
 */
#include "core/widgets/ratio_grid.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace kelmar::core {

RatioGrid::RatioGrid(int columns, int spacing, qreal ratio, QWidget *parent)
    : QWidget(parent)
    , m_columns(std::max(1, columns))
    , m_spacing(spacing)
    , m_ratio(ratio > 0 ? ratio : 1.0) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RatioGrid::setCells(const QList<QWidget *> &cells) {
    for (const QPointer<QWidget> &cell : std::as_const(m_cells))
        delete cell.data();
    m_cells.clear();
    for (QWidget *cell : cells) {
        cell->setParent(this);
        // setParent hides a widget, so each cell has to be shown again.
        cell->show();
        m_cells << cell;
    }
    setFixedHeight(heightForWidth(width()));
    place();
}

void RatioGrid::setShape(int columns, qreal ratio) {
    columns = std::max(1, columns);
    ratio = ratio > 0 ? ratio : 1.0;
    if (columns == m_columns && ratio == m_ratio)
        return;
    m_columns = columns;
    m_ratio = ratio;
    setFixedHeight(heightForWidth(width()));
    place();
}

QSize RatioGrid::cellSize(int width) const {
    // Whole pixels only: 400 wide with 3 columns and spacing 10 gives (400 - 20) / 3 = 126, and
    // the 2 pixels left over stay at the right.
    const int w = std::max(0, (width - m_spacing * (m_columns - 1)) / m_columns);
    return {w, int(std::lround(w / m_ratio))};
}

int RatioGrid::heightForWidth(int width) const {
    // Rounds up, so 7 cells in 3 columns make 3 rows.
    const int rows = int((m_cells.size() + m_columns - 1) / m_columns);
    if (rows == 0)
        return 0;
    return rows * cellSize(width).height() + (rows - 1) * m_spacing;
}

QSize RatioGrid::sizeHint() const {
    const int w = std::max(width(), 400);
    return {w, heightForWidth(w)};
}

QSize RatioGrid::minimumSizeHint() const {
    return {0, 0};
}

void RatioGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A scroll area's page is laid out by its size hint, not by heights for widths: the grid
    // fixes its own height to what its width asks for, so that no row is cut.
    const int wanted = heightForWidth(width());
    if (minimumHeight() != wanted || maximumHeight() != wanted)
        setFixedHeight(wanted);
    place();
}

void RatioGrid::place() {
    const QSize cell = cellSize(width());
    // A cell deleted elsewhere leaves a null pointer and keeps its slot, so the others don't move
    // up.
    for (int i = 0; i < m_cells.size(); ++i)
        if (QWidget *w = m_cells[i])
            w->setGeometry((i % m_columns) * (cell.width() + m_spacing),
                           (i / m_columns) * (cell.height() + m_spacing), cell.width(),
                           cell.height());
}

} // namespace kelmar::core
