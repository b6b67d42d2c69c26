/*
 * Draws a checkable button as a rounded track with a white knob, choosing track colour and knob
 * side from isChecked at each paint.
 */
#include "core/widgets/switch_button.h"

#include <QPainter>

namespace kelmar::core {

SwitchButton::SwitchButton(const QColor &accent, QWidget *parent)
    : QAbstractButton(parent)
    , m_accent(accent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void SwitchButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? m_accent : QColor(0x9A, 0xA3, 0xB4, 110));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At the fixed 46x26 the knob is 22 across, with x = 2 when off and 46 - 22 - 2 = 22 when on.
    const qreal d = height() - 4;
    const qreal x = isChecked() ? width() - d - 2 : 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, 2, d, d));
}

} // namespace kelmar::core
