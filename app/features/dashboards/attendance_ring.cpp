#include "features/dashboards/attendance_ring.h"

#include "core/theme/app_theme.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelmar::dashboards {

namespace {
constexpr int kSegments = 12;
constexpr double kGap = 0.18;
} // namespace

double RingGeometry::segmentStart(int i) const {
    return i * std::numbers::pi / 6 - std::numbers::pi / 2;
}

RingGeometry ringGeometry(double rate, double side) {
    RingGeometry g;
    g.value = std::clamp(rate, 0.0, 1.0);
    g.percent = int(std::lround(g.value * 100));
    g.color = g.value < 0.4   ? QColor("#EF4444")
              : g.value < 0.7 ? QColor("#F59E0B")
                              : QColor("#10B981");
    g.filled = int(std::lround(g.value * kSegments));
    g.stroke = 0.115 * side;
    const double inner = side - g.stroke;
    g.square = QRectF((side - inner) / 2, (side - inner) / 2, inner, inner);
    g.segmentSweep = std::numbers::pi / 6 - kGap;
    return g;
}

AttendanceRing::AttendanceRing(double rate, int side, QWidget *parent)
    : QWidget(parent)
    , m_geometry(ringGeometry(rate, side)) {
    setObjectName(QStringLiteral("attendanceRing"));
    setFixedSize(side, side);
}

void AttendanceRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = core::AppTheme::current().palette().isDark();
    QColor track = dark ? QColor(Qt::white) : QColor(Qt::black);
    track.setAlphaF(0.08);
    const RingGeometry &g = m_geometry;
    for (int i = 0; i < kSegments; ++i) {
        p.setPen(QPen(i < g.filled ? g.color : track, g.stroke, Qt::SolidLine, Qt::RoundCap));
        // Qt counts sixteenths of a degree anticlockwise.
        const double startDeg = -g.segmentStart(i) * 180 / std::numbers::pi;
        const double sweepDeg = -g.segmentSweep * 180 / std::numbers::pi;
        p.drawArc(g.square, int(std::lround(startDeg * 16)), int(std::lround(sweepDeg * 16)));
    }
    const int side = width();
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::lround(0.2 * side))));
    f.setWeight(QFont::ExtraBold);
    p.setFont(f);
    p.setPen(g.color);
    const double h1 = 0.2 * side, h2 = 0.12 * side, top = (side - h1 - 2 - h2) / 2;
    p.drawText(QRectF(0, top, side, h1), Qt::AlignCenter, QString::number(g.percent) + '%');
    f.setPixelSize(std::max(1, int(std::lround(0.12 * side))));
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(dark ? QColor("#6B7280") : QColor("#9CA3AF"));
    p.drawText(QRectF(0, top + h1 + 2, side, h2), Qt::AlignCenter, QStringLiteral("Rate"));
}

namespace {

class RingSlot final : public QWidget {
public:
    RingSlot(AttendanceRing *ring, int slot, QWidget *card)
        : QWidget(card)
        , m_ring(ring) {
        setObjectName(QStringLiteral("attendanceRingSlot"));
        setFixedSize(slot, slot);
    }

protected:
    void moveEvent(QMoveEvent *event) override {
        QWidget::moveEvent(event);
        follow();
    }
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        follow();
    }
    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        follow();
    }

private:
    void follow() {
        if (!m_ring || !m_ring->parentWidget())
            return;
        const QPoint centre = mapTo(m_ring->parentWidget(), rect().center());
        m_ring->move(centre - QPoint(m_ring->width() / 2, m_ring->height() / 2));
        m_ring->raise();
    }
    QPointer<AttendanceRing> m_ring;
};

} // namespace

QWidget *attendanceRingSlot(double rate, int side, int slot, QWidget *card) {
    auto *ring = new AttendanceRing(rate, side, card);
    return new RingSlot(ring, slot, card);
}

ShareBars::ShareBars(std::array<ShareBar, 3> bars, QWidget *parent)
    : QWidget(parent)
    , m_bars(std::move(bars)) {
    setObjectName(QStringLiteral("shareBars"));
    setFixedSize(78, 56);
}

void ShareBars::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(8);
    p.setFont(f);
    for (int i = 0; i < 3; ++i) {
        const ShareBar &bar = m_bars[std::size_t(i)];
        const double share = std::clamp(bar.share, 0.0, 1.0);
        const qreal x = 6 + i * 24, h = 4 + share * 26;
        p.setPen(bar.color);
        p.drawText(QRectF(x - 4, 42 - h - 12, 22, 10), Qt::AlignCenter,
                   QString::number(std::lround(share * 100)) + QLatin1Char('%'));
        p.setPen(Qt::NoPen);
        p.setBrush(bar.color);
        p.drawRoundedRect(QRectF(x + 2, 42 - h, 10, h), 3, 3);
        p.setPen(bar.color);
        p.drawText(QRectF(x, 44, 14, 10), Qt::AlignCenter, bar.label);
    }
}

QWidget *trendPill(const QString &text, bool positive, QWidget *parent) {
    const QColor color = positive ? QColor("#10B981") : QColor("#EF4444");
    auto *pill = new QLabel(parent);
    pill->setObjectName(QStringLiteral("trendPill"));
    pill->setProperty("positive", positive);
    pill->setText((positive ? QStringLiteral("▲ ") : QStringLiteral("▼ ")) + text);
    pill->setStyleSheet(QStringLiteral("color:%1;background:rgba(%2,%3,%4,26);border-radius:9px;"
                                       "padding:2px 8px;font-size:11px;font-weight:600;")
                            .arg(color.name())
                            .arg(color.red())
                            .arg(color.green())
                            .arg(color.blue()));
    return pill;
}

} // namespace kelmar::dashboards
