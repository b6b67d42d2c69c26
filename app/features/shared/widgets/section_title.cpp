/*
 * Lays out the heading once in the constructor, then switches direction and title size together
 * whenever the window's width crosses the narrow limit.
 */
#include "features/shared/widgets/section_title.h"

#include <QBoxLayout>
#include <QLabel>

namespace kelmar {

SectionTitle::SectionTitle(const QString &title, const QString &subtitle, QWidget *trailing,
                           QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("sectionTitle"));
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title);
    m_title->setObjectName(QStringLiteral("sectionTitleText"));
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    auto *sub = new QLabel(subtitle);
    sub->setObjectName(QStringLiteral("sectionSubtitleText"));
    sub->setWordWrap(true);
    sub->setStyleSheet(QStringLiteral("color:#6B7280;"));
    sub->setVisible(!subtitle.trimmed().isEmpty());
    texts->addWidget(sub);
    // The stretch of 1 gives the texts the spare width, which pushes the trailing element to the
    // right end.
    m_layout->addLayout(texts, 1);
    if (trailing)
        m_layout->addWidget(trailing, 0, Qt::AlignLeft | Qt::AlignVCenter);
    applyMetrics();
}

void SectionTitle::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const QWidget *top = window();
    const bool narrow = top && top->width() < narrowWidth;
    // Restyle only on a crossing: 599 is narrow, 600 is not. A new style sheet can resize the
    // label and bring another resize event, and the unchanged flag ends that round.
    if (narrow != m_narrow) {
        m_narrow = narrow;
        applyMetrics();
    }
}

void SectionTitle::applyMetrics() {
    m_layout->setDirection(m_narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_title->setStyleSheet(
        QStringLiteral("font-size:%1pt;font-weight:800;").arg(m_narrow ? 18 : 20));
}

} // namespace kelmar
