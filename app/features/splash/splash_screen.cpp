#include "features/splash/splash_screen.h"

#include "core/navigation/app_navigator.h"
#include "core/navigation/auth_destination_resolver.h"
#include "core/navigation/route.h"
#include "core/platform/clock.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace kelmar {

namespace {
constexpr int kFrameIntervalMs = 16;
constexpr qreal kTurnsPerFrame = kFrameIntervalMs / 1333.0; // one turn in about 1.3 s
constexpr qreal kStrokeWidth = 4.0;
} // namespace

SplashScreen::SplashScreen(std::chrono::milliseconds minimumDisplayTime, QWidget *parent)
    : QWidget(parent)
    , m_minimumDisplayTime(minimumDisplayTime)
    , m_spin(new QTimer(this)) {
    setObjectName(QStringLiteral("SplashScreen"));
    setProperty(core::AppNavigator::ownTitleBarProperty, true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_spin->setInterval(kFrameIntervalMs);
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_phase = std::fmod(m_phase + kTurnsPerFrame, 1.0);
        const int side = kIndicatorSize + 2 * int(kStrokeWidth);
        update(QRect(rect().center() - QPoint(side / 2, side / 2), QSize(side, side)));
    });
}

void SplashScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(kBackground));
    p.setRenderHint(QPainter::Antialiasing);

    // An indeterminate ring: an arc that grows and shrinks while it turns.
    const qreal inset = kStrokeWidth / 2;
    const QRectF ring(QPointF(rect().center()) -
                          QPointF(kIndicatorSize / 2.0, kIndicatorSize / 2.0),
                      QSizeF(kIndicatorSize, kIndicatorSize));
    const qreal sweep = 40 + 230 * (0.5 - 0.5 * std::cos(m_phase * 2 * M_PI));
    const qreal start = -m_phase * 720;
    p.setPen(QPen(Qt::white, kStrokeWidth, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(ring.adjusted(inset, inset, -inset, -inset), int(start * 16), int(sweep * 16));

    if (!m_initializeScheduled) {
        m_initializeScheduled = true;
        // After this frame, not inside it: the resolution may navigate away.
        QTimer::singleShot(0, this, [this] { _initializeApp(); });
    }
}

QCoro::Task<> SplashScreen::_initializeApp() {
    const QPointer<SplashScreen> self(this);
    // Started before the resolution so that the two run at the same time: the splash stays up
    // for the longer of the two.
    QCoro::Task<> minimumDisplay = platform::clock().sleep(m_minimumDisplayTime);
    const core::AuthDestination destination = co_await core::resolveSplashDestination();
    co_await minimumDisplay;
    if (!self)
        co_return;
    _redirectTo(destination);
}

void SplashScreen::_redirectTo(const core::AuthDestination &destination) {
    core::AppNavigator *navigator = core::AppNavigator::of(this);
    core::Route *route = core::Route::of(this);
    if (!navigator || !route || !route->isActive())
        return;
    // The route completes only when it leaves the navigator; nobody waits for it.
    navigator->replace(route, core::buildAuthDestination(destination));
}

void SplashScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_spin->start();
}

void SplashScreen::hideEvent(QHideEvent *event) {
    m_spin->stop();
    QWidget::hideEvent(event);
}

} // namespace kelmar
