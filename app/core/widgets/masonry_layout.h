// Tiles of content-dependent height in a fixed number of columns, each tile in the column that
// is shortest when it is placed, in the tiles' order. Every pass places the tiles exactly as a
// layout from scratch would, but measures only the tiles that can have changed: the new ones, one
// whose own content asked for a new layout, one whose size limits or visibility changed (and a
// tile without a layout of its own on any change), and all of them when the width changes. The
// layout's height follows its width, so it shrink-wraps inside a scrolling page.
#pragma once

#include <QLayout>
#include <QList>
#include <QPair>
#include <QRect>
#include <QSizePolicy>
#include <QVector>

#include <optional>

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
    // Qt calls this both when a tile's own size rules change and on every activation: the tiles
    // are checked for the changes that do not reach them as a layout request of their own.
    void invalidate() override;

    // The column each tile was placed in, for the width last laid out (tests and benchmarks).
    QVector<int> placedColumns() const;
    // How many tiles the last pass placed elsewhere than they lie (the rest stay where they are).
    int lastPlacedCount() const { return m_lastPlaced; }
    // How many times a tile was measured since the layout was made (tests and benchmarks).
    int measuredCount() const { return m_measured; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Placement {
        int column = 0;
        int y = 0;
        int height = 0;
        bool operator==(const Placement &) const = default;
    };
    // What decides a tile's height apart from its own layout, which tells of its changes itself
    // (its contents margins included).
    struct Rules {
        bool hidden = false;
        QSize minimum, maximum;
        QSizePolicy policy;
        bool operator==(const Rules &) const = default;
    };
    static constexpr int kWidths = 4;
    struct Tile {
        QLayoutItem *item = nullptr;
        std::optional<Rules> rules; // none: measured again on every check
        bool empty = false;
        // Heights at the last few column widths asked for: Qt asks at more than the width in
        // use (the size hint's, the width beside a scroll bar). Emptied when the tile changes.
        int widths[kWidths] = {};
        int heights[kWidths] = {};
        int known = 0;
    };
    static std::optional<Rules> rulesOf(const QLayoutItem *item);
    // Forgets the heights of the tiles whose rules changed since they were last checked.
    void recheck() const;
    int heightOf(Tile &tile, int columnWidth) const;
    // Places every tile for `width` into m_arranged; returns the height of the tallest column.
    int arrange(int width) const;
    int columnWidth(int width) const;
    void changed();

    mutable QList<Tile> m_tiles; // their heights are remembered by const passes
    int m_columns;
    int m_spacing;
    // The tile whose own layout is being brought up to date: what it invalidates is its own.
    QWidget *m_relayouting = nullptr;
    mutable bool m_recheck = false;
    mutable QVector<QPair<int, int>> m_heights; // width and height, until something changes
    mutable QVector<Placement> m_arranged;      // by the last pass
    QVector<Placement> m_applied;               // what the tiles were last given
    QRect m_appliedRect;
    mutable int m_lastPlaced = 0;
    mutable int m_measured = 0;
};

} // namespace kelmar
