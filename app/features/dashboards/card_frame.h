// The surface every home card draws on: a rounded frame in the theme's card colour with a thin
// border, the card's title at the top and, at its right, an optional violet link button.
#pragma once

#include <QString>

class QColor;
class QFrame;
class QLabel;
class QLayout;
class QScrollArea;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kelmar::dashboards {

struct CardFrame {
    QFrame *frame = nullptr;
    QVBoxLayout *column = nullptr; // under the header
    QPushButton *link = nullptr;   // null without a link text
};

// Fills `owner` (which gets a margin-free layout) with the card.
CardFrame buildCardFrame(QWidget *owner, const QString &frameName, const QString &title,
                         const QString &linkText = {}, const QString &linkName = {});

// The icon in `accent` centred on a `side`-pixel rounded square tinted with it (`alpha` of 255).
QLabel *tintedIcon(const QString &icon, int iconSize, const QColor &accent, int side,
                   QWidget *parent, int alpha = 26);
// `value` on one line, `height` high, scrolling sideways instead of widening its card.
QScrollArea *sidewaysValue(QLabel *value, int height, QWidget *parent);

// Removes and deletes (later) everything in `layout`.
void clearLayout(QLayout *layout);

} // namespace kelmar::dashboards
