/*
 * Builds a success bar for one message and hands it to the navigator around the calling widget,
 * together with the time it should stay. The icon and text are child widgets coloured once in the
 * constructor, while the rounded box behind them is painted with the theme's colours of the
 * moment. The time is one value shared by the whole process.
 */
#include "core/widgets/custom_snack_bar.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace kelmar {

namespace {

constexpr int cornerRadius = 12;
constexpr int iconSize = 20;
constexpr int iconGap = 12;
constexpr qreal outlineOpacity = 0.3;

// Returns a reference to a local static, so the getter and the setter work on the same value,
// which starts at successDuration on first use. The value is read when a bar is shown, so set it
// before showSuccess().
std::chrono::milliseconds &durationSlot() {
    static std::chrono::milliseconds duration = CustomSnackBar::successDuration;
    return duration;
}

} // namespace

const QColor CustomSnackBar::successGreen = QColor(0x10, 0xB9, 0x81);

void CustomSnackBar::showSuccess(QWidget *context, const QString &message) {
    core::AppNavigator *navigator = core::AppNavigator::of(context);
    // Checked before the bar is created, so no parentless widget is left behind when there is no
    // navigator.
    if (!navigator)
        return;
    navigator->showSnackBar(new CustomSnackBar(message), displayDuration());
}

std::chrono::milliseconds CustomSnackBar::displayDuration() {
    return durationSlot();
}

void CustomSnackBar::setDisplayDuration(std::chrono::milliseconds duration) {
    durationSlot() = duration;
}

CustomSnackBar::CustomSnackBar(const QString &message, QWidget *parent)
    : QWidget(parent)
    , m_message(message) {
    setObjectName(QStringLiteral("customSnackBar"));
    // Leaves the corners outside the rounded box see-through; otherwise they could be filled as a
    // plain rectangle.
    setAttribute(Qt::WA_TranslucentBackground);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(iconGap);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("customSnackBarIcon"));
    icon->setFixedSize(iconSize, iconSize);
    icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("check_circle"), iconSize,
                                                successGreen, core::IconStyle::Filled,
                                                devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto *text = new QLabel(message, this);
    // Shows markup in a message literally: "<b>" stays three characters, where QLabel would
    // otherwise guess rich text.
    text->setTextFormat(Qt::PlainText);
    text->setObjectName(QStringLiteral("customSnackBarMessage"));
    text->setWordWrap(true);
    text->setFont(core::AppTypography::font(14, QFont::Medium));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, core::AppTheme::current().palette().onSurface);
    text->setPalette(pal);
    // The label's own sheet takes precedence over sheets set on a parent or on the application, so
    // these cannot recolour the message.
    text->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; }")
                            .arg(core::AppTheme::current().palette().onSurface.name()));
    row->addWidget(text, 1);
}

QString CustomSnackBar::message() const {
    return m_message;
}

QColor CustomSnackBar::backgroundColor() const {
    return core::AppTheme::current().palette().isDark() ? QColor(0x12, 0x14, 0x17)
                                                        : QColor(Qt::white);
}

QColor CustomSnackBar::outlineColor() const {
    QColor c = successGreen;
    c.setAlphaF(outlineOpacity);
    return c;
}

void CustomSnackBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path, so the box is drawn half a pixel inside. At a width
    // of 300 the path runs from 0.5 to 299.5 and the outline fills 0 to 300 without being clipped.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(outlineColor(), 1));
    p.setBrush(backgroundColor());
    p.drawRoundedRect(r, cornerRadius, cornerRadius);
}

} // namespace kelmar
