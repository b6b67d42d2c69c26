// The first screen of every start: the brand colour with a white progress ring in the centre,
// shown while the first screen is resolved. It needs nothing from the backend to draw. Once its
// first frame is drawn it resolves the first screen and, after at least the minimum display time,
// replaces its own route with that screen.
#pragma once

#include "core/navigation/auth_destination.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>

class QTimer;

namespace kelmar {

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kBackground = 0x5F15C8;
    static constexpr int kIndicatorSize = 30; // logical pixels

    explicit SplashScreen(std::chrono::milliseconds minimumDisplayTime, QWidget *parent = nullptr);

    std::chrono::milliseconds minimumDisplayTime() const { return m_minimumDisplayTime; }
    // The ring's rotation, 0..1 of a turn.
    qreal indicatorPhase() const { return m_phase; }

    QCoro::Task<> _initializeApp();
    void _redirectTo(const core::AuthDestination &destination);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::chrono::milliseconds m_minimumDisplayTime;
    QTimer *m_spin;
    qreal m_phase = 0;
    bool m_initializeScheduled = false;
};

} // namespace kelmar
