// The surface every home card draws on: a rounded frame in the theme's card colour with a thin
// border, the card's title at the top and, at its right, an optional violet link button.
#pragma once

#include <QString>

class QFrame;
class QLayout;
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

// Removes and deletes (later) everything in `layout`.
void clearLayout(QLayout *layout);

} // namespace kelmar::dashboards
