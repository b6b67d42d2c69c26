// The small entrance of a widget when its page first shows it: a fade from transparent, a scale
// from a point at its centre, and a rise from a few pixels below its place, each with its own
// length, start delay and curve. The effect only changes how the widget is painted, never its
// geometry or its input: a widget can be clicked while it is still coming in. Once every part
// has run, the effect disables itself and the widget is painted directly again.
#pragma once

#include <QEasingCurve>
#include <QGraphicsEffect>

#include <chrono>

class QAbstractAnimation;
class QWidget;

namespace kelmar {

class EntranceEffect final : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
    Q_PROPERTY(qreal scale READ scale WRITE setScale)
    Q_PROPERTY(qreal rise READ rise WRITE setRise)
public:
    // One part of an entrance; a zero duration leaves that part out.
    struct Part {
        std::chrono::milliseconds duration{0};
        std::chrono::milliseconds delay{0};
        QEasingCurve curve{QEasingCurve::OutCubic};
    };
    struct Entrance {
        Part fade;
        Part scale;
        Part rise;
        qreal riseDistance = 20; // logical pixels below its place at the start
    };

    explicit EntranceEffect(QObject *parent = nullptr);

    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);
    qreal scale() const { return m_scale; }
    void setScale(qreal scale);
    qreal rise() const { return m_rise; }
    void setRise(qreal rise);

    // Puts the effect on `widget` at the start values of `entrance` and runs it; the animation
    // belongs to the widget and deletes itself when it ends. Returns it for tests to watch.
    static QAbstractAnimation *play(QWidget *widget, const Entrance &entrance);

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    qreal m_opacity = 1;
    qreal m_scale = 1;
    qreal m_rise = 0;
};

} // namespace kelmar
