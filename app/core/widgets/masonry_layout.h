// Tiles of content-dependent height in a fixed number of columns, each tile in the column that
// is shortest when it is placed. Appending tiles places only the new ones, and a tile whose height
// changes stays in its column; a change of width (which changes every tile's height) places them
// all again. The layout's height follows its
// width, so it shrink-wraps inside a scrolling page.
#pragma once

#include <QLayout>
#include <QList>
#include <QVector>

namespace kelmar {

class MasonryLayout final : public QLayout {
    Q_OBJECT
public:
    explicit MasonryLayout(int columns, int spacing, QWidget *parent = nullptr);
    ~MasonryLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    void setSpacing(int spacing) override;
    int spacing() const;
    int columns() const { return m_columns; }

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;
    // A tile's size hint changed: the columns are stacked again (each tile keeps its column).
    void invalidate() override;

    // The column each tile was placed in, for the width last laid out (tests and benchmarks).
    QVector<int> placedColumns() const;
    // How many tiles the last layout pass had to place (the rest kept their columns).
    int lastPlacedCount() const { return m_lastPlaced; }

private:
    struct Placement {
        int column = 0;
        int y = 0;
        int height = 0;
    };
    // Places the tiles not yet placed for `width` (all of them when the width changed).
    void place(int width) const;
    int columnWidth(int width) const;

    QList<QLayoutItem *> m_items;
    int m_columns;
    int m_spacing;
    mutable int m_placedWidth = -1;
    mutable QVector<Placement> m_placements;
    mutable QVector<int> m_columnHeights;
    mutable int m_lastPlaced = 0;
    mutable bool m_dirty = true;
};

} // namespace kelmar
