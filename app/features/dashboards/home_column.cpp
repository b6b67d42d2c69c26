/*
 * Builds the body shown for the selected section: a centred placeholder card, or an empty column
 * that a role's subclass fills from top to bottom through the two add methods. The column exists
 * only for the home section, so a subclass must check `isHome()` before adding parts.
 */
#include "features/dashboards/home_column.h"

#include "features/shared/widgets/coming_soon_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kelmar::dashboards {

HomeColumn::HomeColumn(const QString &objectName, int selectedIndex, bool isMobile, int windowWidth,
                       PartReady onPartReady, QWidget *parent)
    : QWidget(parent)
    , m_selectedIndex(selectedIndex)
    , m_isMobile(isMobile)
    , m_windowWidth(windowWidth)
    , m_onPartReady(std::move(onPartReady)) {
    setObjectName(objectName);
    auto *outer = new QVBoxLayout(this);
    if (!isHome()) {
        outer->addStretch(1);
        outer->addWidget(new ComingSoonCard(this), 0, Qt::AlignCenter);
        outer->addStretch(1);
        // Leaves `m_column` null, and `addBlock` and `addPair` use it unchecked.
        return;
    }
    const int inset = isMobile ? 5 : 24;
    outer->setContentsMargins(inset, 10, inset, 10);
    outer->setSpacing(16);
    m_column = outer;
}

std::function<void()> HomeColumn::reportAs(const char *partKey) const {
    // Captures copies and not `this`, so the callback does not depend on the column's lifetime.
    return [ready = m_onPartReady, key = QString::fromLatin1(partKey)] {
        if (ready)
            ready(key);
    };
}

void HomeColumn::addBlock(QWidget *block) {
    block->setParent(this);
    m_column->addWidget(block);
}

void HomeColumn::addPair(QWidget *first, QWidget *second, bool sideBySide) {
    if (!sideBySide) {
        addBlock(first);
        addBlock(second);
        return;
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    first->setParent(this);
    second->setParent(this);
    // Equal stretch factors share the row's width evenly, and the top alignment keeps the shorter
    // part at its own height.
    row->addWidget(first, 1, Qt::AlignTop);
    row->addWidget(second, 1, Qt::AlignTop);
    m_column->addLayout(row);
}

} // namespace kelmar::dashboards
