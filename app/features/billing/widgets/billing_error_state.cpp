/*
 * Shows a centred error card with an icon, a title, a message and an optional action, inside a
 * scroll area so it stays readable when space is short. The constructor builds the widgets once;
 * later resizes only switch the icon and title between two sizes when the height crosses
 * compactHeight.
 */
#include "features/billing/widgets/billing_error_state.h"

#include "features/shared/widgets/premium_surface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelmar {

BillingErrorState::BillingErrorState(const QString &title, const QString &message, QWidget *action,
                                     QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("billingErrorState"));
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    m_icon = new QLabel(QStringLiteral("⚠"));
    m_icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_icon, 0, Qt::AlignCenter);
    m_title = new QLabel(title);
    m_title->setObjectName(QStringLiteral("errorTitle"));
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    auto *m = new QLabel(message);
    m->setObjectName(QStringLiteral("errorMessage"));
    m->setWordWrap(true);
    m->setAlignment(Qt::AlignCenter);
    m->setStyleSheet(QStringLiteral("color:#6B7280;"));
    layout->addWidget(m);
    // The action may be null. The layout makes it a child of the card, which then owns it.
    if (action)
        layout->addWidget(action, 0, Qt::AlignCenter);
    auto *surface = new PremiumSurface(content);
    surface->setMaximumWidth(maxWidth);
    auto *row = new QWidget;
    auto *centred = new QHBoxLayout(row);
    // The card takes the width up to maxWidth, and the stretches on both sides share what is left.
    centred->addStretch();
    centred->addWidget(surface, 1);
    centred->addStretch();
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("errorScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setAlignment(Qt::AlignCenter);
    area->setWidget(row);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);
    // Needed here because resizeEvent applies the sizes only when the mode changes.
    applyMetrics();
}

void BillingErrorState::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool compact = height() < compactHeight;
    // Skips restyling while the mode is unchanged. A height of exactly compactHeight still counts
    // as full size.
    if (compact != m_compact) {
        m_compact = compact;
        applyMetrics();
    }
}

// The glyph is half the tile in both modes: 18 in 36 and 28 in 56.
void BillingErrorState::applyMetrics() {
    const int tile = m_compact ? 36 : 56;
    m_icon->setFixedSize(tile, tile);
    m_icon->setStyleSheet(QStringLiteral("background:#FEF3C7;color:#D97706;border-radius:%1px;"
                                         "font-size:%2px;")
                              .arg(m_compact ? 10 : 16)
                              .arg(m_compact ? 18 : 28));
    m_title->setStyleSheet(
        QStringLiteral("font-size:%1px;font-weight:800;").arg(m_compact ? 15 : 18));
}

} // namespace kelmar
