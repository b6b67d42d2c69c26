/*
 * Builds the page's look from one palette: darkTheme() picks the variant, profileColors() fills
 * it, and cardStyle() turns it into a style sheet bound to a card's object name. Tone labels and
 * dividers carry properties that this sheet matches, so they change colour when the card is
 * restyled. Text labels, icons and buttons fix their colours when built. Apart from
 * choiceSheetFrame(), the widget builders return widgets without a parent, so the caller must add
 * them to a layout or own them.
 */
#include "features/profile/widgets/profile_style.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/shared/widgets/membership_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::profile {

bool darkTheme() {
    return core::AppTheme::current().mode() == core::ThemeMode::Dark;
}

// The values fill ProfileColors by position: background, card, text, muted, border, field.
// Reordering the struct's fields means reordering both lists. Only the border is translucent, so
// it tints whatever lies beneath it.
ProfileColors profileColors(bool dark) {
    if (dark)
        return {QColor(0x0A, 0x0C, 0x10), QColor(0x14, 0x17, 0x1E),  QColor(0xF5, 0xF7, 0xFA),
                QColor(0x9A, 0xA3, 0xB4), QColor(255, 255, 255, 20), QColor(0x12, 0x14, 0x17)};
    return {QColor(0xF8, 0xFA, 0xFF), QColor(Qt::white),   QColor(0x35, 0x13, 0x4A),
            QColor(0x5A, 0x6B, 0x7C), QColor(0, 0, 0, 15), QColor(0xF3, 0xF4, 0xF8)};
}

// QColor::name() drops the alpha by default, so the translucent border needs this form. The light
// border with alpha 15 gives 15/255, written as "rgba(0,0,0,0.059)".
static QString rgba(const QColor &c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF(), 0, 'f', 3);
}

// The object name goes in as an id selector, so the rules reach this card and its descendants but
// not its neighbours. It must therefore equal the card's objectName(). The border colour %3 also
// serves the line edits and the dividers.
QString cardStyle(const ProfileColors &c, const QString &objectName) {
    return QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:20px;}"
                          "#%1 QLabel{background:transparent;border:none;}"
                          "#%1 QLineEdit{background:%4;color:%5;border:1px solid %3;"
                          "border-radius:12px;padding:10px 12px;font-size:14px;}"
                          "#%1 QLineEdit:focus{border:2px solid #7C3AED;}"
                          "#%1 QLabel[tone=\"text\"]{color:%5;}"
                          "#%1 QLabel[tone=\"muted\"]{color:%6;}"
                          "#%1 QFrame[divider=\"true\"]{background:%3;border:none;}")
        .arg(objectName, c.card.name(), rgba(c.border), c.field.name(), c.text.name(),
             c.muted.name());
}

QLabel *textLabel(const QString &text, int pixelSize, const QColor &color, int weight,
                  const QString &objectName) {
    auto *label = new QLabel(text);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    // names and other texts members wrote are shown as written; markup is asked for by name
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // HexArgb keeps a translucent colour's alpha. A colour set on the label itself wins over the
    // card's tone rules, so this label keeps it through a restyle.
    label->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;font-weight:%3;")
                             .arg(color.name(QColor::HexArgb))
                             .arg(pixelSize)
                             .arg(weight));
    return label;
}

QLabel *toneLabel(const QString &text, int pixelSize, const QString &tone, int weight,
                  const QString &objectName) {
    auto *label = new QLabel(text);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    // names and other texts members wrote are shown as written; markup is asked for by name
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The card's sheet selects on this property. It is set before the label is first styled,
    // because Qt does not re-evaluate property selectors by itself when a property changes later.
    label->setProperty("tone", tone);
    // No colour here: one set on the label would override the card's and stop it following the
    // theme.
    label->setStyleSheet(
        QStringLiteral("font-size:%1px;font-weight:%2;").arg(pixelSize).arg(weight));
    return label;
}

QWidget *divider() {
    auto *line = new QFrame;
    // The line has no colour of its own and takes it from the card's divider rule, so it belongs
    // inside a widget styled by cardStyle().
    line->setProperty("divider", true);
    line->setFixedHeight(1);
    return line;
}

QLabel *iconLabel(const QString &icon, int pixelSize, const QColor &color) {
    auto *label = new QLabel;
    // The colour is painted into the pixmap, so another colour needs a new pixmap; a style sheet
    // cannot recolour it.
    label->setPixmap(core::MaterialIcons::pixmap(icon, pixelSize, color));
    label->setFixedSize(pixelSize, pixelSize);
    return label;
}

QWidget *sheetHandle() {
    auto *handle = new QFrame;
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background:#9AA3B4;border-radius:2px;"));
    return handle;
}

// Installs the layout on `sheet`, which must not have one yet. The colours are read once, for the
// theme in force when the sheet is built.
QVBoxLayout *choiceSheetFrame(QWidget *sheet, const QString &icon, const QString &title,
                              const QString &closeName) {
    const ProfileColors colors = profileColors(darkTheme());
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 12, 20, 20);
    column->addWidget(sheetHandle(), 0, Qt::AlignHCenter);
    auto *header = new QHBoxLayout;
    header->addWidget(iconLabel(icon, 22, kAccent));
    // The stretch of 1 gives the title all spare width, which keeps the close button at the right
    // edge.
    header->addWidget(textLabel(title, 18, colors.text, 600), 1);
    auto *close = new QToolButton;
    close->setObjectName(closeName);
    close->setIcon(core::MaterialIcons::icon(QStringLiteral("close"), colors.muted));
    // With `sheet` as the context object, the connection ends when the sheet is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(close, &QToolButton::clicked, sheet,
                     [sheet] { membership_ui::closePopup(sheet); });
    header->addWidget(close);
    column->addLayout(header);
    return column;
}

QPushButton *filledButton(const QString &text, const QColor &fill, const QString &objectName) {
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    // The disabled fill comes from lighter(140), which multiplies the HSV value by 1.4 and takes
    // any overflow from the saturation. For kAccent the value 0.93 would become 1.30, so it stops
    // at 1 and the saturation drops from about 0.76 to 0.45, a paler violet.
    button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                         "border-radius:12px;font-size:14px;font-weight:600;"
                                         "padding:0 16px;}"
                                         "QPushButton:disabled{background:%2;}")
                              .arg(fill.name(), fill.lighter(140).name()));
    return button;
}

QPushButton *outlinedButton(const QString &text, const QColor &color, const QString &objectName) {
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    // One colour serves both text and border. The disabled grey is fixed, the same for every
    // colour and theme.
    button->setStyleSheet(
        QStringLiteral("QPushButton{background:transparent;color:%1;"
                       "border:1px solid %1;border-radius:12px;font-size:14px;"
                       "font-weight:600;padding:0 16px;}"
                       "QPushButton:disabled{color:#9AA3B4;border-color:#9AA3B4;}")
            .arg(color.name()));
    return button;
}

void showRedSnack(QWidget *context, const QString &text, const QString &objectName,
                  std::chrono::milliseconds duration) {
    membership_ui::showColoredSnackBar(context, text, kRed, duration, objectName);
}

void showGreenSnack(QWidget *context, const QString &text, const QString &objectName,
                    std::chrono::milliseconds duration) {
    membership_ui::showColoredSnackBar(context, text, kGreen, duration, objectName);
}

} // namespace kelmar::profile
