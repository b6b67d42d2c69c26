/*
 * Shows one figure with its icon, title and caption, and refits the figure to the card whenever
 * the card is resized. The uncut value stays in m_fullValue and the label gets a shortened copy,
 * so a card that grows wider again shows the text it had cut.
 */
#include "features/shared/widgets/meeting_stat_card.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kelmar {

MeetingStatCard::MeetingStatCard(const QString &title, const QString &value, const QString &icon,
                                 const QColor &accent, const QString &caption, QWidget *parent)
    : QFrame(parent)
    , m_fullValue(value) {
    setObjectName(QStringLiteral("meetingStatCard"));
    setStyleSheet(QStringLiteral("QFrame#meetingStatCard{border:1px solid palette(mid);"
                                 "border-radius:22px;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    auto *iconBox = new QLabel(icon);
    iconBox->setAlignment(Qt::AlignCenter);
    iconBox->setFixedSize(40, 40);
    // The tint needs the channels one by one to add its opacity, while the text takes the hex
    // name: an accent of (124, 58, 237) gives rgba(124,58,237,0.14) and #7c3aed.
    iconBox->setStyleSheet(QStringLiteral("background:rgba(%1,%2,%3,0.14);color:%4;"
                                          "border-radius:12px;font-size:18px;")
                               .arg(accent.red())
                               .arg(accent.green())
                               .arg(accent.blue())
                               .arg(accent.name()));
    layout->addWidget(iconBox);
    m_value = new QLabel(value);
    m_value->setObjectName(QStringLiteral("statValue"));
    m_value->setStyleSheet(QStringLiteral("font-size:24px;font-weight:800;"));
    m_value->setMinimumWidth(0);
    // The layout ignores the text's own width. Otherwise a long value would set the card's minimum
    // width, and there would be nothing to cut.
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_value);
    auto *t = new QLabel(title);
    t->setObjectName(QStringLiteral("statTitle"));
    t->setStyleSheet(QStringLiteral("font-weight:700;"));
    layout->addWidget(t);
    auto *c = new QLabel(caption);
    c->setObjectName(QStringLiteral("statCaption"));
    c->setWordWrap(true);
    c->setStyleSheet(QStringLiteral("color:#6B7280;font-size:12px;"));
    layout->addWidget(c);
}

// Qt lets the layout handle the resize before this handler runs, so m_value already has its new
// width when it is measured.
void MeetingStatCard::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    elideValue();
}

// Starts from the full value, not from the label's text, which may already be cut. A value that
// fits comes back unchanged.
void MeetingStatCard::elideValue() {
    m_value->setText(
        m_value->fontMetrics().elidedText(m_fullValue, Qt::ElideRight, m_value->width()));
}

} // namespace kelmar
