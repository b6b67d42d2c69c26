#include "features/dashboards/card_frame.h"

#include "core/theme/app_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar::dashboards {

CardFrame buildCardFrame(QWidget *owner, const QString &frameName, const QString &title,
                         const QString &linkText, const QString &linkName) {
    const bool dark = core::AppTheme::current().palette().isDark();
    CardFrame card;
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    card.frame = new QFrame(owner);
    card.frame->setObjectName(frameName);
    card.frame->setStyleSheet(
        QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:16px;}")
            .arg(frameName, dark ? "#121417" : "#FFFFFF", dark ? "#2A2E35" : "#E5E7EB"));
    outer->addWidget(card.frame);
    card.column = new QVBoxLayout(card.frame);
    card.column->setContentsMargins(16, 16, 16, 16);
    card.column->setSpacing(12);
    auto *header = new QHBoxLayout;
    auto *label = new QLabel(title, card.frame);
    label->setObjectName(QStringLiteral("cardTitle"));
    label->setStyleSheet(QStringLiteral("font-size:16px;font-weight:700;"));
    header->addWidget(label, 1);
    if (!linkText.isEmpty()) {
        card.link = new QPushButton(linkText, card.frame);
        card.link->setObjectName(linkName);
        card.link->setFlat(true);
        card.link->setCursor(Qt::PointingHandCursor);
        card.link->setStyleSheet(QStringLiteral("color:#7C3AED;font-weight:600;border:none;"));
        header->addWidget(card.link);
    }
    card.column->addLayout(header);
    return card;
}

void clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

} // namespace kelmar::dashboards
