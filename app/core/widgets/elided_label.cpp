/*
 * Paints its line itself, cut to the present width by displayedText(), and compares that cut with
 * the full text to decide on a tooltip.
 */
#include "core/widgets/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

namespace kelmar {

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent) {
    // Makes layouts disregard the text's width, so a long text can't widen the row around it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setWordWrap(false);
}

QString ElidedLabel::displayedText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const {
    return {1, QLabel::minimumSizeHint().height()};
}

bool ElidedLabel::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (displayedText() != text())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // Reports the event as handled, so a parent's tooltip doesn't appear instead.
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QStyleOption option;
    option.initFrom(this);
    // Draws the background and border of a style sheet, since QLabel's own painting is bypassed.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(contentsRect(), int(alignment() | Qt::TextSingleLine), displayedText());
}

} // namespace kelmar
