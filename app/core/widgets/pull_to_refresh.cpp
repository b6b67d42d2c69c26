/*
 * Turns wheel and mouse events at the top of a scroll area into a pull distance, shows it as a
 * growing arc, and runs the owner's action once the distance reaches kTriggerDistance. eventFilter
 * feeds addPull, addPull starts refresh, and refresh brackets the action with setRefreshing, which
 * starts and stops the spin. m_pull and m_refreshing drive both the ring's place and its painting;
 * while m_refreshing is true, addPull and endPull leave the ring alone.
 */
#include "core/widgets/pull_to_refresh.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace kelmar {

class PullToRefreshRing final : public QWidget {
public:
    explicit PullToRefreshRing(PullToRefresh *owner)
        : QWidget(owner)
        , m_owner(owner) {
        setObjectName(QStringLiteral("pullToRefreshRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(PullToRefresh::kRingSize, PullToRefresh::kRingSize);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_owner->m_ringBackground);
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        QPen pen(m_owner->m_ringColor, PullToRefresh::kStrokeWidth);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF arc = QRectF(rect()).adjusted(9, 9, -9, -9);
        if (m_owner->m_refreshing) {
            // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock; the
            // minus sign makes the three-quarter arc turn clockwise, once per loop of the
            // animation.
            const int start = int(m_owner->m_spin->currentValue().toReal() * 360.0 * 16);
            p.drawArc(arc, -start, 270 * 16);
        } else {
            // Starts at twelve o'clock and grows clockwise to 300 degrees: a pull of 40 out of 80
            // draws 150.
            p.drawArc(arc, 90 * 16, -int(m_owner->pullProgress() * 300 * 16));
        }
    }

private:
    PullToRefresh *m_owner;
};

PullToRefresh::PullToRefresh(Action onRefresh, QWidget *parent)
    : QWidget(parent)
    , m_onRefresh(std::move(onRefresh))
    , m_scroll(new QScrollArea(this))
    , m_spin(new QVariantAnimation(this)) {
    m_scroll->setObjectName(QStringLiteral("pullToRefreshScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->installEventFilter(this);
    m_ring = new PullToRefreshRing(this);
    m_ring->hide();
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(1.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, m_ring, qOverload<>(&QWidget::update));
}

void PullToRefresh::setContent(QWidget *content) {
    // takeWidget gives up the scroll area's ownership, so the old content is deleted here; with
    // none set it returns null, which delete accepts.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(content);
    if (content)
        content->installEventFilter(this);
}

QWidget *PullToRefresh::content() const {
    return m_scroll->widget();
}

void PullToRefresh::setColors(const QColor &ring, const QColor &background) {
    m_ringColor = ring;
    m_ringBackground = background;
    m_ring->update();
}

qreal PullToRefresh::pullProgress() const {
    return qBound(0.0, qreal(m_pull) / kTriggerDistance, 1.0);
}

bool PullToRefresh::atTop() const {
    return m_scroll->verticalScrollBar()->value() <= m_scroll->verticalScrollBar()->minimum();
}

void PullToRefresh::addPull(int amount) {
    if (m_refreshing)
        return;
    m_pull = qMax(0, m_pull + amount);
    m_ring->setVisible(m_pull > 0);
    placeRing();
    m_ring->update();
    if (m_pull >= kTriggerDistance) {
        // Cleared before the action starts, so the next pull counts from zero. The coroutine runs
        // at once up to its first suspension and goes on after the returned task is dropped.
        m_pull = 0;
        auto started = refresh();
        Q_UNUSED(started);
    }
}

void PullToRefresh::endPull() {
    m_dragging = false;
    if (m_refreshing)
        return;
    m_pull = 0;
    m_ring->hide();
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Wheel: {
        const int dy = static_cast<QWheelEvent *>(event)->angleDelta().y();
        if (dy > 0 && atTop()) {
            // One notch of a common wheel is 120, past the trigger of 80, so it refreshes at once;
            // finer steps add up over several events.
            addPull(dy);
            return true;
        }
        if (dy < 0)
            endPull();
        break;
    }
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton && atTop()) {
            m_dragging = true;
            m_dragStartY = int(e->globalPosition().y());
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            const int y = int(static_cast<QMouseEvent *>(event)->globalPosition().y());
            const int travelled = y - m_dragStartY;
            if (travelled > 0 && atTop() && !m_refreshing) {
                // The travel is measured from the press, not from the last move, so it replaces
                // the pull: moves at 10 and then 25 give 25, not 35.
                m_pull = 0;
                addPull(travelled);
                if (m_refreshing)
                    m_dragging = false;
            }
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging)
            endPull();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void PullToRefresh::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    placeRing();
}

void PullToRefresh::placeRing() {
    const int travel =
        m_refreshing ? kTriggerDistance / 2 : int(pullProgress() * kTriggerDistance / 2);
    // The ring slides from y = -10 with no pull to 30 at full pull, and 30 is also where it sits
    // while refreshing, so it doesn't jump when the action starts.
    m_ring->move((width() - kRingSize) / 2, travel - kRingSize / 2 + 8);
    m_ring->raise();
}

void PullToRefresh::setRefreshing(bool on) {
    if (m_refreshing == on)
        return;
    m_refreshing = on;
    if (on) {
        m_ring->show();
        m_spin->start();
    } else {
        m_spin->stop();
        m_ring->hide();
    }
    placeRing();
    emit refreshingChanged(on);
}

QCoro::Task<> PullToRefresh::refresh() {
    if (m_refreshing || !m_onRefresh)
        co_return;
    // The view may be deleted while the action runs, so both ways out of the await, the normal one
    // and the exception's, check this pointer before they stop the ring.
    QPointer<PullToRefresh> self(this);
    setRefreshing(true);
    try {
        QCoro::Task<> running = m_onRefresh();
        co_await running;
    } catch (...) {
        if (self)
            self->setRefreshing(false);
        throw;
    }
    if (self)
        self->setRefreshing(false);
}

} // namespace kelmar
