#include "core/widgets/busy_spinner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPen>
#include <QPushButton>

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

void BusySpinner::showInButton(QPushButton *button, bool busy, const QString &label,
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
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max(2.0, width() / 9.0);
    QPen pen(m_color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // Qt counts angles anticlockwise in sixteenths of a degree; a negative start turns clockwise.
    p.drawArc(ring, -m_angle * 16, arcSpan * 16);
}

} // namespace kelmar
