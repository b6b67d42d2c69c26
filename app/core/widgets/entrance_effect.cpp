/*
 * Takes the widget's rendering as a pixmap on a repaint and draws it back faded, scaled about its
 * centre and shifted down. play() sets up a run: each part with a positive duration gets an
 * animation on the matching property, and a parallel group owned by the widget runs them together.
 * The setters store the value and ask for a repaint, which is how the animations reach draw().
 * When the group finishes it switches the effect off, and when the effect is destroyed it stops
 * the group.
 */
#include "core/widgets/entrance_effect.h"

#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QWidget>

#include <algorithm>

namespace kelmar {

EntranceEffect::EntranceEffect(QObject *parent)
    : QGraphicsEffect(parent) {}

void EntranceEffect::setOpacity(qreal opacity) {
    m_opacity = opacity;
    update();
}

void EntranceEffect::setScale(qreal scale) {
    m_scale = scale;
    update();
}

void EntranceEffect::setRise(qreal rise) {
    m_rise = rise;
    // boundingRectFor() depends on the rise, so Qt has to be told that the rectangle changed.
    updateBoundingRect();
    update();
}

QRectF EntranceEffect::boundingRectFor(const QRectF &rect) const {
    // While rising, the widget is painted below its place.
    return rect.adjusted(0, 0, 0, std::max<qreal>(m_rise, 0));
}

void EntranceEffect::draw(QPainter *painter) {
    if (m_opacity <= 0 || m_scale <= 0)
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    if (pixmap.isNull())
        return;
    // With a pixel ratio of 2, a pixmap of 200 by 80 pixels covers a box of 100 by 40, and the
    // centre is needed in those logical units.
    const QRectF box(offset, pixmap.deviceIndependentSize());
    painter->save();
    painter->setOpacity(painter->opacity() * std::min<qreal>(m_opacity, 1));
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The last call acts on the pixmap first: its centre moves to the origin, is scaled there,
    // then goes back with the rise added.
    painter->translate(box.center() + QPointF(0, m_rise));
    painter->scale(m_scale, m_scale);
    painter->translate(-box.center());
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

namespace {

QAbstractAnimation *partAnimation(EntranceEffect *effect, const QByteArray &property, qreal from,
                                  qreal to, const EntranceEffect::Part &part) {
    auto *animation = new QPropertyAnimation(effect, property);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(int(part.duration.count()));
    animation->setEasingCurve(part.curve);
    if (part.delay.count() <= 0)
        return animation;
    auto *delayed = new QSequentialAnimationGroup;
    delayed->addPause(int(part.delay.count()));
    delayed->addAnimation(animation);
    return delayed;
}

} // namespace

QAbstractAnimation *EntranceEffect::play(QWidget *widget, const Entrance &entrance) {
    auto *effect = new EntranceEffect(widget);
    auto *group = new QParallelAnimationGroup(widget);
    if (entrance.fade.duration.count() > 0) {
        // A delayed part writes nothing during its pause; without this start value the widget
        // would show in full until then.
        effect->m_opacity = 0;
        group->addAnimation(partAnimation(effect, "opacity", 0, 1, entrance.fade));
    }
    if (entrance.scale.duration.count() > 0) {
        effect->m_scale = 0;
        group->addAnimation(partAnimation(effect, "scale", 0, 1, entrance.scale));
    }
    if (entrance.rise.duration.count() > 0) {
        effect->m_rise = entrance.riseDistance;
        group->addAnimation(partAnimation(effect, "rise", entrance.riseDistance, 0, entrance.rise));
    }
    widget->setGraphicsEffect(effect); // replaces (and deletes) an earlier entrance
    QObject::connect(group, &QAbstractAnimation::finished, effect, [effect] {
        // The offscreen pass costs a render per frame; a finished entrance needs none.
        effect->setEnabled(false);
    });
    QObject::connect(effect, &QObject::destroyed, group, &QAbstractAnimation::stop);
    group->start(QAbstractAnimation::DeleteWhenStopped);
    return group;
}

} // namespace kelmar
