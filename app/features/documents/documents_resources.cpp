#include "features/documents/documents_resources.h"

#include "features/documents/widgets/document_cards.h"

#include <QGridLayout>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace kelmar::documents {

std::function<QWidget *()> &DocumentsResources::leadingCardFactory() {
    static std::function<QWidget *()> factory;
    return factory;
}

DocumentsResources::DocumentsResources(bool isMobile, QWidget *parent)
    : QWidget(parent)
    , m_isMobile(isMobile) {
    setObjectName(QStringLiteral("DocumentsResources"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(spacing);
    if (const auto &leading = leadingCardFactory())
        m_cards.append(leading());
    m_cards << new MeetingMinutesCard << new MembershipHandbookCard << new OtherDocumentsCard;
    // A card whose rows change may need a taller cell.
    for (QWidget *card : m_cards)
        card->installEventFilter(this);
    relayout();
}

void DocumentsResources::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    relayout();
}

void DocumentsResources::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The columns follow the window, which can change while the panel keeps its own width.
    if (QWidget *top = window(); top != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = top;
        if (top != this)
            top->installEventFilter(this);
    }
    relayout();
}

bool DocumentsResources::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window && event->type() == QEvent::Resize)
        relayout();
    else if (event->type() == QEvent::LayoutRequest && m_cards.contains(watched))
        relayout();
    return QWidget::eventFilter(watched, event);
}

void DocumentsResources::relayout() {
    const int w = window() ? window()->width() : width();
    int columns = 1;
    if (!m_isMobile && !(w >= 768 && w < 1200))
        columns = w >= 1400 ? 3 : 2;
    if (columns != m_columns) {
        m_columns = columns;
        for (QWidget *card : m_cards)
            m_grid->removeWidget(card);
        for (int i = 0; i < m_cards.size(); ++i)
            m_grid->addWidget(m_cards.at(i), i / columns, i % columns);
    }
    // The grid's cells are 1.2 times as wide as high; one column lets each card take its height.
    // A cell never gets lower than the tallest card's content needs, which would squeeze its
    // rows into each other.
    int cellHeight = columns == 1 ? 0 : cellHeightFor(width(), columns);
    if (cellHeight > 0) {
        for (QWidget *card : m_cards)
            cellHeight = std::max(cellHeight, card->minimumSizeHint().height());
    }
    for (QWidget *card : m_cards) {
        if (cellHeight > 0) {
            card->setFixedHeight(cellHeight);
        } else {
            card->setMinimumHeight(0);
            card->setMaximumHeight(QWIDGETSIZE_MAX);
        }
    }
}

int DocumentsResources::cellHeightFor(int panelWidth, int columns) {
    const int cellWidth = (panelWidth - (columns - 1) * spacing) / columns;
    return std::max(0, int(std::lround(cellWidth / cellRatio)));
}

} // namespace kelmar::documents
