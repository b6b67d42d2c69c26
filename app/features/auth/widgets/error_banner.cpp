/*
 * Ties the panel's visibility to its text: it starts hidden, a non-empty message shows it and an
 * empty one hides it again.
 */
#include "features/auth/widgets/error_banner.h"

#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kelmar::auth {

ErrorBanner::ErrorBanner(QWidget *parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("errorBanner"));
    // The selector names the object, so the border and fill stay off the child labels.
    setStyleSheet(QStringLiteral("#errorBanner { background-color: #FEF2F2; border: 1px solid"
                                 " #FECACA; border-radius: 10px; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto *icon = new QLabel(this);
    icon->setFixedSize(20, 20);
    icon->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("error_outline"), 20, QColor(0xDC, 0x26, 0x26)));
    row->addWidget(icon, 0, Qt::AlignTop);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("errorBannerText"));
    m_text->setWordWrap(true);
    m_text->setFont(core::AppTypography::bodyMedium());
    m_text->setStyleSheet(QStringLiteral("QLabel { color: #DC2626; background: transparent; }"));
    row->addWidget(m_text, 1);
    hide();
}

void ErrorBanner::setMessage(const QString &message) {
    m_text->setText(message);
    setVisible(!message.isEmpty());
}

// Being hidden is asked of the banner itself, not of its ancestors, so a message set while the
// page is not yet on screen is already returned.
QString ErrorBanner::message() const {
    return isVisible() || !isHidden() ? m_text->text() : QString();
}

} // namespace kelmar::auth
