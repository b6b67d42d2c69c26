/*
 * Builds the card once and afterwards changes only its padding and title style, when the window
 * crosses narrowWidth. The constructor blends the palette colours into a style sheet, stacks the
 * rows in one vertical layout and ends with applyMetrics, which needs both m_layout and m_title.
 * On a resize updateNarrowWindow keeps m_narrow up to date and reports a change, so the style
 * sheet is not set again for every pixel of a drag.
 */
#include "features/shared/widgets/meeting_hero_card.h"
#include "features/shared/widgets/narrow_window.h"

#include "core/theme/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kelmar {

MeetingHeroCard::MeetingHeroCard(const QString &title, const QString &subtitle, QWidget *content,
                                 const QString &badge, QWidget *parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("meetingHeroCard"));
    // The surface, turning faintly violet towards its far corner, in either theme.
    const core::AppPalette &p = core::AppTheme::current().palette();
    // Linear blend of each channel: t = 0 gives a, t = 1 gives b. A red of 1.0 mixed towards 0.5
    // with t = 0.12 becomes 0.94. Alpha is not blended; the result is opaque.
    const auto mix = [](const QColor &a, const QColor &b, qreal t) {
        return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t,
                                a.greenF() * (1 - t) + b.greenF() * t,
                                a.blueF() * (1 - t) + b.blueF() * t);
    };
    // The selector names this object because QLabel is a QFrame too: a bare QFrame rule would draw
    // the border and gradient around each label inside.
    setStyleSheet(QStringLiteral("QFrame#meetingHeroCard{border:1px solid %1;"
                                 "border-radius:28px;background:qlineargradient(x1:0,y1:0,x2:1,"
                                 "y2:1,stop:0 %2,stop:1 %3);}")
                      .arg(mix(p.divider, p.primary, 0.12).name(), p.surface.name(),
                           mix(p.surface, p.primary, p.isDark() ? 0.12 : 0.05).name()));
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(10);
    // A badge of nothing but spaces counts as none and adds no row.
    if (!badge.trimmed().isEmpty()) {
        auto *pill = new QLabel(badge);
        pill->setObjectName(QStringLiteral("heroBadge"));
        pill->setStyleSheet(QStringLiteral("background:#7C3AED;color:white;border-radius:11px;"
                                           "padding:3px 12px;font-weight:700;font-size:12px;"));
        m_layout->addWidget(pill, 0, Qt::AlignLeft);
    }
    m_title = new QLabel(title);
    // Plain text, so that a title holding markup characters shows them as typed.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("heroTitle"));
    m_title->setWordWrap(true);
    m_layout->addWidget(m_title);
    auto *sub = new QLabel(subtitle);
    sub->setTextFormat(Qt::PlainText);
    sub->setObjectName(QStringLiteral("heroSubtitle"));
    sub->setWordWrap(true);
    core::setTextColor(sub, p.mutedText());
    m_layout->addWidget(sub);
    if (content)
        m_layout->addWidget(content);
    // m_narrow is still false here, so the card starts with the wide metrics until a resize event
    // finds a narrow window.
    applyMetrics();
}

// A window going from 640 to 580 pixels flips m_narrow and applies 18 pixels of padding and a 22px
// title; going on from 580 to 500 changes nothing.
void MeetingHeroCard::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    if (updateNarrowWindow(*this, narrowWidth, m_narrow))
        applyMetrics();
}

void MeetingHeroCard::applyMetrics() {
    const int padding = m_narrow ? 18 : 28;
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_title->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:800;color:%2;")
                               .arg(m_narrow ? 22 : 28)
                               .arg(core::AppTheme::current().palette().onSurface.name()));
}

} // namespace kelmar
