/*
 * Builds the common parts of the cards: the frame with its header, the tinted icon, the one-line
 * value and the emptying of a layout. Callers add their content to the returned column, below the
 * header, and connect the link themselves. Widgets are owned through their Qt parents, so the
 * returned struct owns nothing.
 */
#include "features/dashboards/card_frame.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelmar::dashboards {

// `owner` must not have a layout yet, since a widget takes only one. The theme is read here once
// and written into the style sheet.
CardFrame buildCardFrame(QWidget *owner, const QString &frameName, const QString &title,
                         const QString &linkText, const QString &linkName) {
    const bool dark = core::AppTheme::current().palette().isDark();
    CardFrame card;
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    card.frame = new QFrame(owner);
    card.frame->setObjectName(frameName);
    // The selector names the frame because a bare QFrame rule would also give its border to the
    // labels inside, QLabel being a QFrame.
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
        card.link->setStyleSheet(
            QStringLiteral("color:#7C3AED;font-weight:600;border:none;background:transparent;"));
        header->addWidget(card.link);
    }
    // The header is the column's first item, so clearLayout on the column would remove title and
    // link as well.
    card.column->addLayout(header);
    return card;
}

QLabel *tintedIcon(const QString &icon, int iconSize, const QColor &accent, int side,
                   QWidget *parent, int alpha) {
    auto *label = new QLabel(parent);
    label->setFixedSize(side, side);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(core::MaterialIcons::pixmap(icon, iconSize, accent));
    label->setStyleSheet(QStringLiteral("background:rgba(%1,%2,%3,%4);border-radius:%5px;")
                             .arg(accent.red())
                             .arg(accent.green())
                             .arg(accent.blue())
                             .arg(alpha)
                             .arg(side >= 36 ? 10 : 8));
    return label;
}

QScrollArea *sidewaysValue(QLabel *value, int height, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The label fills the area but is not squeezed below its minimum width, so a long text that
    // does not wrap stays wider than the view and can scroll.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(height);
    scroll->setStyleSheet(QStringLiteral("background:transparent;"));
    // The scroll area takes ownership of the label.
    scroll->setWidget(value);
    return scroll;
}

void clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once, because deleteLater leaves the widget in place until the event loop
            // runs; the delay lets a widget's own signal handler clear the layout it sits in.
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            // A row of widgets: they are the card's children, not the row's, and would stay on
            // the card where they were drawn.
            clearLayout(inner);
        }
        // Frees the item only, not its widget. For a nested layout the item is the layout itself,
        // emptied just before; a spacer needs nothing more.
        delete item;
    }
}

} // namespace kelmar::dashboards
