// A grid of equal cells, `columns` wide and `spacing` apart, each cell as tall as its width divided
// by `ratio` (width to height): the grid's height follows the width its layout gives it. The
// cells are placed by the grid itself, row by row in the order given.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace kelmar::core {

class RatioGrid : public QWidget {
public:
    RatioGrid(int columns, int spacing, qreal ratio, QWidget *parent = nullptr);

    // Takes `cells` as the grid's children in place of the ones before (which are deleted).
    void setCells(const QList<QWidget *> &cells);
    // A new column count and ratio (a narrower window), cells kept.
    void setShape(int columns, qreal ratio);
    int columns() const { return m_columns; }
    qreal ratio() const { return m_ratio; }
    // The size of one cell at the grid's `width`.
    QSize cellSize(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QList<QPointer<QWidget>> m_cells;
    int m_columns;
    int m_spacing;
    qreal m_ratio;
};

} // namespace kelmar::core
