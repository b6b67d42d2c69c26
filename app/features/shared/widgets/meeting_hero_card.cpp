#include "features/shared/widgets/meeting_hero_card.h"
#include "features/shared/widgets/narrow_window.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kelmar {

MeetingHeroCard::MeetingHeroCard(const QString &title, const QString &subtitle, QWidget *content,
                                 const QString &badge, QWidget *parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("meetingHeroCard"));
    setStyleSheet(QStringLiteral("QFrame#meetingHeroCard{border:1px solid #E9E4F5;"
                                 "border-radius:28px;background:qlineargradient(x1:0,y1:0,x2:1,"
                                 "y2:1,stop:0 #FFFFFF,stop:1 #F5F3FF);}"));
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(10);
    if (!badge.trimmed().isEmpty()) {
        auto *pill = new QLabel(badge);
        pill->setObjectName(QStringLiteral("heroBadge"));
        pill->setStyleSheet(QStringLiteral("background:#7C3AED;color:white;border-radius:11px;"
                                           "padding:3px 12px;font-weight:700;font-size:12px;"));
        m_layout->addWidget(pill, 0, Qt::AlignLeft);
    }
    m_title = new QLabel(title);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("heroTitle"));
    m_title->setWordWrap(true);
    m_layout->addWidget(m_title);
    auto *sub = new QLabel(subtitle);
    sub->setTextFormat(Qt::PlainText);
    sub->setObjectName(QStringLiteral("heroSubtitle"));
    sub->setWordWrap(true);
    sub->setStyleSheet(QStringLiteral("color:#6B7280;"));
    m_layout->addWidget(sub);
    if (content)
        m_layout->addWidget(content);
    applyMetrics();
}

void MeetingHeroCard::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    if (updateNarrowWindow(*this, narrowWidth, m_narrow))
        applyMetrics();
}

void MeetingHeroCard::applyMetrics() {
    const int padding = m_narrow ? 18 : 28;
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_title->setStyleSheet(
        QStringLiteral("font-size:%1px;font-weight:800;").arg(m_narrow ? 22 : 28));
}

} // namespace kelmar
