#include "core/widgets/busy_spinner.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QStyle>

#include <algorithm>
#include <chrono>

namespace kelmar {

namespace {

constexpr std::chrono::milliseconds frameInterval{40};
constexpr int degreesPerFrame = 18;
// The arc covers three quarters of the circle.
constexpr int arcSpan = 270;

} // namespace

BusySpinner::BusySpinner(const QColor &color, int side, QWidget *parent)
    : QWidget(parent)
    , m_color(color) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(frameInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + degreesPerFrame) % 360;
        update();
    });
}

namespace {

// The arc, `angle` degrees on, in `pen`'s colour inside `box`.
void paintArc(QPainter &p, const QRectF &box, const QColor &color, int angle) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max(2.0, box.width() / 9.0);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF ring = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // Qt counts angles anticlockwise in sixteenths of a degree; a negative start turns clockwise.
    p.drawArc(ring, -angle * 16, arcSpan * 16);
}

// A busy button takes no second press and keeps its fill (the theme's rule for "busy"); its icon
// makes way for the spinner and comes back afterwards.
void markBusy(QAbstractButton *button, bool busy) {
    if (busy)
        button->setEnabled(false);
    if (busy == button->property("busy").toBool())
        return;
    if (busy) {
        button->setProperty("idleIcon", button->icon());
        button->setIcon(QIcon());
    } else {
        button->setIcon(button->property("idleIcon").value<QIcon>());
    }
    button->setProperty("busy", busy);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

} // namespace

void BusySpinner::showInButton(QAbstractButton *button, bool busy, const QString &label,
                               const QColor &color, int side) {
    const QString name = button->objectName() + QStringLiteral("Spinner");
    auto *spinner = button->findChild<BusySpinner *>(name, Qt::FindDirectChildrenOnly);
    if (busy && !spinner) {
        // A layout of its own keeps the spinner centred however wide the button grows.
        auto *centre = new QHBoxLayout(button);
        centre->setContentsMargins(0, 0, 0, 0);
        spinner = new BusySpinner(color, side, button);
        spinner->setObjectName(name);
        centre->addWidget(spinner, 0, Qt::AlignCenter);
    }
    if (spinner)
        spinner->setVisible(busy);
    button->setText(busy ? QString() : label);
    markBusy(button, busy);
}

void BusySpinner::showBesideLabel(QAbstractButton *button, bool busy, const QString &label,
                                  const QString &busyLabel, const QColor &color) {
    markBusy(button, busy);
    button->setText(busy ? busyLabel : label);
    const QString name = button->objectName() + QStringLiteral("IconSpinner");
    auto *turn = button->findChild<QTimer *>(name, Qt::FindDirectChildrenOnly);
    if (!busy) {
        delete turn;
        return;
    }
    if (turn)
        return;
    // The spinner is the button's icon, drawn afresh at each step, so it sits where the icon sat.
    turn = new QTimer(button);
    turn->setObjectName(name);
    turn->setInterval(frameInterval);
    auto step = [button, color, angle = 0]() mutable {
        const QSize size = button->iconSize();
        const qreal dpr = button->devicePixelRatioF();
        QPixmap frame(size * dpr);
        frame.setDevicePixelRatio(dpr);
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        const int side = std::min(size.width(), size.height());
        paintArc(p, QRectF((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side),
                 color, angle);
        p.end();
        button->setIcon(QIcon(frame));
        angle = (angle + degreesPerFrame) % 360;
    };
    QObject::connect(turn, &QTimer::timeout, button, step);
    step();
    turn->start();
}

void BusySpinner::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_timer.start();
}

void BusySpinner::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_timer.stop();
}

void BusySpinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintArc(p, QRectF(rect()), m_color, m_angle);
}

} // namespace kelmar
