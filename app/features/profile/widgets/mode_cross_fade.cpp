/*
 * Fades between two stacked child widgets while the box's height glides from one child's height to
 * the other's. A single progress value from 0 to 1 drives everything: setShowSecond picks the
 * target and runs the animation, and each animation tick calls apply, which derives opacity,
 * visibility, input and geometry from it. The size hints read the same progress, so the parent
 * layout follows the fade because apply ends by announcing new geometry.
 */
#include "features/profile/widgets/mode_cross_fade.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

#include <cmath>

namespace kelmar::profile {

ModeCrossFade::ModeCrossFade(QWidget *first, QWidget *second, bool showSecond, QWidget *parent)
    : QWidget(parent)
    , m_first(first)
    , m_second(second)
    , m_firstOpacity(new QGraphicsOpacityEffect(this))
    , m_secondOpacity(new QGraphicsOpacityEffect(this))
    , m_animation(new QVariantAnimation(this))
    , m_showSecond(showSecond)
    , m_progress(showSecond ? 1.0 : 0.0) {
    // The layout only asks heightForWidth when the size policy says so; overriding
    // hasHeightForWidth alone does not set this flag.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (QWidget *w : {m_first, m_second}) {
        w->setParent(this);
        // A side whose own content changes size asks the box to follow.
        w->installEventFilter(this);
    }
    m_first->setGraphicsEffect(m_firstOpacity);
    m_second->setGraphicsEffect(m_secondOpacity);
    m_animation->setDuration(int(kModeCrossFade.count()));
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { apply(value.toDouble()); });
    // No animation runs at construction, so the starting state is applied by hand; without it both
    // sides would be visible at full opacity.
    apply(m_progress);
}

void ModeCrossFade::setShowSecond(bool showSecond) {
    if (m_showSecond == showSecond)
        return;
    // Set before apply can run, because apply reads it to decide which side is on top and takes
    // the mouse.
    m_showSecond = showSecond;
    const double target = showSecond ? 1.0 : 0.0;
    m_animation->stop();
    if (!isVisible()) {
        apply(target);
        return;
    }
    // A change back halfway runs from where the fade stands, in the time still needed.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    // A change back at progress 0.25 has 0.25 of the way left, so it takes 0.25 * 280 = 70 ms. The
    // lower bound of 1 keeps the duration from rounding to zero.
    m_animation->setDuration(
        std::max(1, int(std::lround(std::abs(target - m_progress) * kModeCrossFade.count()))));
    m_animation->start();
}

void ModeCrossFade::apply(double progress) {
    m_progress = progress;
    // The two curves are not complementary: at progress 0.5 the first gives 0.875 and the second
    // 0.125, so both sides stand at opacity 0.125.
    const double firstFade = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress);
    const double secondFade = QEasingCurve(QEasingCurve::InCubic).valueForProgress(progress);
    m_firstOpacity->setOpacity(1.0 - firstFade);
    m_secondOpacity->setOpacity(secondFade);
    // At rest the shown side is drawn directly, without an offscreen pass.
    m_firstOpacity->setEnabled(m_firstOpacity->opacity() < 1.0);
    m_secondOpacity->setEnabled(m_secondOpacity->opacity() < 1.0);
    m_first->setVisible(progress < 1.0);
    m_second->setVisible(progress > 0.0);
    // The side coming in takes the input as soon as the change starts.
    m_first->setAttribute(Qt::WA_TransparentForMouseEvents, m_showSecond);
    m_second->setAttribute(Qt::WA_TransparentForMouseEvents, !m_showSecond);
    (m_showSecond ? m_second : m_first)->raise();
    place();
    updateGeometry();
}

int ModeCrossFade::heightOf(const QWidget *w, int width) {
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

// Blends the two heights at the given width. With sides of 100 and 300 at progress 0.25 the curve
// gives 0.0625, so the result is 112.5, rounded to 113.
int ModeCrossFade::heightForWidth(int width) const {
    const double grow = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(m_progress);
    const int from = heightOf(m_first, width);
    const int to = heightOf(m_second, width);
    return int(std::lround(from + (to - from) * grow));
}

QSize ModeCrossFade::sizeHint() const {
    const int width = std::max(m_first->sizeHint().width(), m_second->sizeHint().width());
    return {width, heightForWidth(width)};
}

QSize ModeCrossFade::minimumSizeHint() const {
    const int width =
        std::max(m_first->minimumSizeHint().width(), m_second->minimumSizeHint().width());
    return {width, heightForWidth(width)};
}

void ModeCrossFade::place() {
    // Both sides hang from the top at their own height; the box clips the taller one.
    for (QWidget *w : {m_first, m_second})
        w->setGeometry(0, 0, width(), heightOf(w, width()));
}

void ModeCrossFade::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

bool ModeCrossFade::eventFilter(QObject *watched, QEvent *event) {
    if ((watched == m_first || watched == m_second) && event->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    // The event is only observed, not consumed, so the side still handles its own layout request.
    return QWidget::eventFilter(watched, event);
}

} // namespace kelmar::profile
