// How long the dashboards' animations run. Plain variables so that tests can shorten them; 0
// applies the end state at once.
#pragma once

#include <QEasingCurve>
#include <QVariantAnimation>

#include <functional>

namespace kelmar::dashboards {

namespace motion {

inline int planArrowTurnMs = 220;  // the plan toggle's arrow, when opening only
inline int planCardRevealMs = 240; // the plan card's fade and growth, when opening only
inline int pressScaleMs = 120;     // a quick action shrinking under the pointer
inline int pressColourMs = 180;    // a quick action's fill and border under the pointer
inline int drawerOpenMs = 250;     // the narrow layout's drawer sliding in
inline int railWidthMs = 220;      // the sidebar narrowing to its icon rail and back

} // namespace motion

// Drives `step` with the eased progress from `from` to `to`; a duration of 0 or less steps
// straight to `to`, so the end state never waits for the event loop.
class Motion final : public QVariantAnimation {
public:
    Motion(QObject *owner, std::function<void(qreal)> step)
        : QVariantAnimation(owner)
        , m_step(std::move(step)) {}

    void play(qreal from, qreal to, int ms, QEasingCurve::Type curve) {
        stop();
        if (ms <= 0) {
            m_step(to);
            return;
        }
        setDuration(ms);
        setEasingCurve(curve);
        setStartValue(from);
        setEndValue(to);
        start();
    }

protected:
    void updateCurrentValue(const QVariant &value) override {
        // Setting the values of a stopped animation also lands here.
        if (state() == Running)
            m_step(value.toReal());
    }

private:
    std::function<void(qreal)> m_step;
};

} // namespace kelmar::dashboards
