#include "core/widgets/masonry_layout.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace kelmar {

MasonryLayout::MasonryLayout(int columns, int spacing, QWidget *parent)
    : QLayout(parent)
    , m_columns(std::max(1, columns))
    , m_spacing(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

MasonryLayout::~MasonryLayout() {
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void MasonryLayout::changed() {
    m_heights.clear();
    QLayout::invalidate();
}

void MasonryLayout::addItem(QLayoutItem *item) {
    m_tiles.append(Tile{item, rulesOf(item)});
    // A tile's own relayout arrives as a layout request on it: only that tile is measured again.
    if (QWidget *tile = item->widget())
        tile->installEventFilter(this);
    changed();
}

int MasonryLayout::count() const {
    return int(m_tiles.size());
}

QLayoutItem *MasonryLayout::itemAt(int index) const {
    return index >= 0 && index < m_tiles.size() ? m_tiles.at(index).item : nullptr;
}

QLayoutItem *MasonryLayout::takeAt(int index) {
    if (index < 0 || index >= m_tiles.size())
        return nullptr;
    // The other tiles keep their heights; the ones after it are placed again.
    if (index < m_applied.size())
        m_applied.remove(index);
    QLayoutItem *item = m_tiles.takeAt(index).item;
    changed();
    return item;
}

void MasonryLayout::setSpacing(int spacing) {
    m_spacing = spacing;
    changed();
}

int MasonryLayout::spacing() const {
    return m_spacing;
}

Qt::Orientations MasonryLayout::expandingDirections() const {
    return Qt::Horizontal;
}

bool MasonryLayout::hasHeightForWidth() const {
    return true;
}

int MasonryLayout::columnWidth(int width) const {
    return std::max(1, (width - (m_columns - 1) * m_spacing) / m_columns);
}

void MasonryLayout::invalidate() {
    if (!m_relayouting)
        m_recheck = true;
    changed();
}

std::optional<MasonryLayout::Rules> MasonryLayout::rulesOf(const QLayoutItem *item) {
    const QWidget *tile = item->widget();
    // Without a layout of its own a tile can change its height in ways only measuring shows.
    if (!tile || !tile->layout())
        return std::nullopt;
    return Rules{tile->isHidden(), tile->minimumSize(), tile->maximumSize(), tile->sizePolicy()};
}

void MasonryLayout::recheck() const {
    m_recheck = false;
    for (Tile &tile : m_tiles) {
        std::optional<Rules> rules = rulesOf(tile.item);
        if (rules && rules == tile.rules)
            continue;
        tile.rules = std::move(rules);
        tile.known = 0;
        m_heights.clear();
    }
}

bool MasonryLayout::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::LayoutRequest) {
        const auto tile = std::find_if(m_tiles.begin(), m_tiles.end(), [watched](const Tile &t) {
            return t.item->widget() == watched;
        });
        if (tile != m_tiles.end()) {
            tile->known = 0;
            m_heights.clear();
            auto *widget = static_cast<QWidget *>(watched);
            QLayout *own = widget->layout();
            if (!m_relayouting && own && widget->isVisible()) {
                // What the tile does with the request itself, done here so that the invalidation
                // it passes up is known to be its own; its own handling then finds nothing to do.
                m_relayouting = widget;
                own->activate();
                m_relayouting = nullptr;
            }
        }
    }
    return QLayout::eventFilter(watched, event);
}

int MasonryLayout::heightOf(Tile &tile, int w) const {
    for (int k = 0; k < tile.known; ++k)
        if (tile.widths[k] == w)
            return tile.heights[k];
    // Measuring is what a pass costs; placing is a few sums per tile.
    QLayoutItem *item = tile.item;
    tile.empty = item->isEmpty();
    const int h = tile.empty                  ? 0
                  : item->hasHeightForWidth() ? item->heightForWidth(w)
                                              : item->sizeHint().height();
    ++m_measured;
    if (tile.known == kWidths) {
        std::copy(tile.widths + 1, tile.widths + kWidths, tile.widths);
        std::copy(tile.heights + 1, tile.heights + kWidths, tile.heights);
        --tile.known;
    }
    tile.widths[tile.known] = w;
    tile.heights[tile.known] = h;
    ++tile.known;
    return h;
}

int MasonryLayout::arrange(int width) const {
    if (m_recheck)
        recheck();
    const int w = columnWidth(width);
    QVector<int> columnHeights(m_columns, 0);
    m_arranged.resize(m_tiles.size());
    m_lastPlaced = 0;
    const bool asApplied = width == m_appliedRect.width();
    for (int i = 0; i < m_tiles.size(); ++i) {
        Tile &tile = m_tiles[i];
        const int h = heightOf(tile, w);
        const int column = int(std::min_element(columnHeights.begin(), columnHeights.end()) -
                               columnHeights.begin());
        const Placement p{column, columnHeights[column], h};
        if (!asApplied || i >= m_applied.size() || !(m_applied.at(i) == p))
            ++m_lastPlaced;
        m_arranged[i] = p;
        columnHeights[column] += tile.empty ? 0 : h + m_spacing;
    }
    int tallest = *std::max_element(columnHeights.begin(), columnHeights.end());
    if (tallest > 0)
        tallest -= m_spacing;
    return tallest;
}

int MasonryLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    width -= m.left() + m.right();
    if (m_recheck)
        recheck();
    // Qt asks for the same heights several times per pass.
    for (const QPair<int, int> &known : std::as_const(m_heights))
        if (known.first == width)
            return known.second + m.top() + m.bottom();
    const int tallest = arrange(width);
    m_heights.append({width, tallest});
    return tallest + m.top() + m.bottom();
}

QSize MasonryLayout::minimumSize() const {
    return QSize(m_columns * 40, 0);
}

QSize MasonryLayout::sizeHint() const {
    return QSize(m_columns * 320 + (m_columns - 1) * m_spacing, heightForWidth(m_columns * 320));
}

void MasonryLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    const QRect r = rect.marginsRemoved(contentsMargins());
    // The height of the whole moves no tile; a new origin or width moves them all.
    const bool all = r.topLeft() != m_appliedRect.topLeft() || r.width() != m_appliedRect.width();
    m_appliedRect = r;
    arrange(r.width());
    const int w = columnWidth(r.width());
    for (int i = 0; i < m_tiles.size(); ++i) {
        const Placement &p = m_arranged.at(i);
        // Most tiles of a long list stay where they are when one changes or a page is added.
        if (!all && i < m_applied.size() && m_applied.at(i) == p)
            continue;
        QLayoutItem *item = m_tiles.at(i).item;
        const QRect target(r.x() + p.column * (w + m_spacing), r.y() + p.y, w, p.height);
        if (item->geometry() != target)
            item->setGeometry(target);
    }
    m_applied = m_arranged;
}

QVector<int> MasonryLayout::placedColumns() const {
    QVector<int> columns;
    for (const Placement &p : std::as_const(m_arranged))
        columns.append(p.column);
    return columns;
}

} // namespace kelmar
