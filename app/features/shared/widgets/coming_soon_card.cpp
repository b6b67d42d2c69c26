/*
 * Draws a fixed placeholder card: an icon, a title and a line of text in a column. The theme is
 * read once, in the constructor, and nothing here listens for a change, so an existing card keeps
 * its colours.
 */
#include "features/shared/widgets/coming_soon_card.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kelmar {

using core::AppTheme;
using core::MaterialIcons;

const QString ComingSoonCard::kTitle = QStringLiteral("Coming Soon");
const QString ComingSoonCard::kDescription = QStringLiteral("This feature is under development");

ComingSoonCard::ComingSoonCard(Look look, QWidget *parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("comingSoonCard"));
    const bool alwaysDark = look == Look::alwaysDark;
    const bool dark = alwaysDark || AppTheme::current().palette().isDark();
    // The selector names the card so that the background is not applied to the labels inside it.
    setStyleSheet(QStringLiteral("#comingSoonCard{background:%1;border-radius:16px;}")
                      .arg(dark ? QStringLiteral("#121417") : QStringLiteral("white")));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(48, 48, 48, 48);
    column->setSpacing(0);
    auto *icon = new QLabel(this);
    // The accent, made light enough on the dark card to stand out of it.
    const QColor ground = dark ? QColor(0x12, 0x14, 0x17) : QColor(Qt::white);
    icon->setPixmap(MaterialIcons::pixmap(
        QStringLiteral("construction"), 64,
        core::readableInk(AppTheme::current().palette().primary, ground, 3.0)));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addSpacing(16);
    auto *title = new QLabel(kTitle, this);
    title->setObjectName(QStringLiteral("comingSoonTitle"));
    title->setAlignment(Qt::AlignCenter);
    // Three cases, tested in this order: the alwaysDark look gets pure white, a dark palette a
    // slightly softer white, and a light one dark purple. The description below needs only two, as
    // both dark cases share a grey.
    title->setStyleSheet(QStringLiteral("font-size:20px;font-weight:600;color:%1;")
                             .arg(alwaysDark ? QStringLiteral("#FFFFFF")
                                  : dark     ? QStringLiteral("#F5F7FA")
                                             : QStringLiteral("#35134A")));
    column->addWidget(title);
    column->addSpacing(8);
    auto *text = new QLabel(kDescription, this);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color:%1;")
                            .arg(dark ? QStringLiteral("#9AA3B4") : QStringLiteral("#5A6B7C")));
    column->addWidget(text);
}

} // namespace kelmar
