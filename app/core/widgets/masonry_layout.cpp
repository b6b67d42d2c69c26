#include "core/widgets/masonry_layout.h"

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

void MasonryLayout::addItem(QLayoutItem *item) {
    m_items.append(item);
    // The placed tiles keep their columns: only the new one is placed on the next pass.
    invalidate();
}

int MasonryLayout::count() const {
    return int(m_items.size());
}

QLayoutItem *MasonryLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *MasonryLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // The other tiles keep their columns; the ones below it move up.
    if (index < m_placements.size())
        m_placements.remove(index);
    QLayoutItem *item = m_items.takeAt(index);
    QLayout::invalidate();
    return item;
}

void MasonryLayout::setSpacing(int spacing) {
    m_spacing = spacing;
    invalidate();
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
    m_dirty = true;
    QLayout::invalidate();
}

void MasonryLayout::place(int width) const {
    // Qt asks for the height several times per pass: nothing changed, nothing to stack again.
    if (!m_dirty && width == m_placedWidth && m_placements.size() == m_items.size())
        return;
    m_dirty = false;
    if (width != m_placedWidth)
        m_placements.clear();
    m_placedWidth = width;
    const int w = columnWidth(width);
    m_columnHeights = QVector<int>(m_columns, 0);
    const int assigned = int(std::min<qsizetype>(m_placements.size(), m_items.size()));
    m_placements.resize(assigned);
    m_lastPlaced = int(m_items.size()) - assigned;
    for (int i = 0; i < m_items.size(); ++i) {
        QLayoutItem *item = m_items.at(i);
        const int h = item->isEmpty()             ? 0
                      : item->hasHeightForWidth() ? item->heightForWidth(w)
                                                  : item->sizeHint().height();
        int column;
        if (i < assigned) {
            column = m_placements[i].column;
        } else {
            column = int(std::min_element(m_columnHeights.begin(), m_columnHeights.end()) -
                         m_columnHeights.begin());
            m_placements.append(Placement{column, 0, 0});
        }
        m_placements[i].y = m_columnHeights[column];
        m_placements[i].height = h;
        m_columnHeights[column] += h + (item->isEmpty() ? 0 : m_spacing);
    }
}

int MasonryLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    place(width - m.left() - m.right());
    int tallest = 0;
    for (int h : m_columnHeights)
        tallest = std::max(tallest, h);
    if (tallest > 0)
        tallest -= m_spacing;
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
    place(r.width());
    const int w = columnWidth(r.width());
    for (int i = 0; i < m_items.size(); ++i) {
        const Placement &p = m_placements.at(i);
        const QRect target(r.x() + p.column * (w + m_spacing), r.y() + p.y, w, p.height);
        // Most tiles of a long list stay where they are when one changes or a page is added.
        if (m_items.at(i)->geometry() != target)
            m_items.at(i)->setGeometry(target);
    }
}

QVector<int> MasonryLayout::placedColumns() const {
    QVector<int> columns;
    for (const Placement &p : m_placements)
        columns.append(p.column);
    return columns;
}

} // namespace kelmar
