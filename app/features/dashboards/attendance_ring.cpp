/*
 * Paints the attendance ring, the share bars and the trend pill. The ring's numbers are worked out
 * once, at construction, by ringGeometry, and paintEvent turns them into arcs and text; the bars
 * go through the same measuring helpers for the widget's width and for the painting, so both
 * agree. attendanceRingSlot makes two siblings, a fixed placeholder for the layout and the ring
 * itself, tied together by the placeholder's events. Ring and bars ask for the theme at each
 * paint, so a repaint is enough to take on a new one.
 */
#include "features/dashboards/attendance_ring.h"

#include "core/theme/app_theme.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelmar::dashboards {

namespace {
constexpr int kSegments = 12;
// Radians left free at the end of each 30-degree step; about 19.7 degrees of arc remain.
constexpr double kGap = 0.18;
} // namespace

// Segment 0 starts at -π/2, which is twelve o'clock, and segment 3 at 0, which is three o'clock.
double RingGeometry::segmentStart(int i) const {
    return i * std::numbers::pi / 6 - std::numbers::pi / 2;
}

RingGeometry ringGeometry(double rate, double side) {
    RingGeometry g;
    g.value = std::clamp(rate, 0.0, 1.0);
    g.percent = int(std::lround(g.value * 100));
    // A rate of 0.699 reads 70 % and is still amber, as the limits are held against the unrounded
    // value.
    g.color = g.value < 0.4   ? QColor("#EF4444")
              : g.value < 0.7 ? QColor("#F59E0B")
                              : QColor("#10B981");
    // 0.7 gives 8.4 and so 8 segments; below about 4.2 % none is filled, though the percentage may
    // already read 4.
    g.filled = int(std::lround(g.value * kSegments));
    g.stroke = 0.115 * side;
    // A pen paints half its width on either side of the path, so the square is inset by half the
    // stroke to keep the arcs inside the widget: a side of 100 has a stroke of 11.5 and an inset
    // of 5.75.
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
        // Segment 0 comes to a start of 1440 and a span of -315 sixteenths.
        p.drawArc(g.square, int(std::lround(startDeg * 16)), int(std::lround(sweepDeg * 16)));
    }
    const int side = width();
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::lround(0.2 * side))));
    f.setWeight(QFont::ExtraBold);
    p.setFont(f);
    p.setPen(g.color);
    // Both texts are centred as one block with 2 px between them: on a side of 100 the percentage
    // takes 33 to 53 and the word 55 to 67.
    const double h1 = 0.2 * side, h2 = 0.12 * side, top = (side - h1 - 2 - h2) / 2;
    p.drawText(QRectF(0, top, side, h1), Qt::AlignCenter, QString::number(g.percent) + '%');
    f.setPixelSize(std::max(1, int(std::lround(0.12 * side))));
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(dark ? QColor("#6B7280") : QColor("#9CA3AF"));
    p.drawText(QRectF(0, top + h1 + 2, side, h2), Qt::AlignCenter, QStringLiteral("Rate"));
}

namespace {

// The square that the layout sees. The ring is its sibling and not its child, because a child
// widget is clipped to its parent and the ring may be the larger of the two.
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
    // Works in the coordinates of the ring's parent, which has to be an ancestor of this slot for
    // mapTo. Raising the ring keeps siblings made later from covering the part that overflows.
    void follow() {
        if (!m_ring || !m_ring->parentWidget())
            return;
        const QPoint centre = mapTo(m_ring->parentWidget(), rect().center());
        m_ring->move(centre - QPoint(m_ring->width() / 2, m_ring->height() / 2));
        m_ring->raise();
    }
    // The card owns slot and ring alike and may delete the ring first; the pointer is null from
    // then on.
    QPointer<AttendanceRing> m_ring;
};

} // namespace

QWidget *attendanceRingSlot(double rate, int side, int slot, QWidget *card) {
    auto *ring = new AttendanceRing(rate, side, card);
    return new RingSlot(ring, slot, card);
}

const ShareBarsStyle ShareBars::memberStatus{8, 0.31, 18, 40, 7, 24, 0, QSize(82, 58)};
const ShareBarsStyle ShareBars::rsvpPerformance{9, 0.34, 18, 44, 7.5, 0, 4, QSize(88, 66)};

// Each share is rounded by itself and not limited, so three equal thirds read 33 % each and add up
// to 99.
int ShareBars::percentOf(double share) {
    return int(std::lround(share * 100));
}

double ShareBars::barHeight(int percent, const ShareBarsStyle &style) {
    return std::clamp(percent * style.slope + style.minHeight, style.minHeight, style.maxHeight);
}

ShareBars::ShareBars(std::array<ShareBar, 3> bars, const ShareBarsStyle &style, QWidget *parent)
    : QWidget(parent)
    , m_bars(std::move(bars))
    , m_style(style) {
    setObjectName(QStringLiteral("shareBars"));
    int width = m_style.box.width();
    // Packed columns are as wide as their widest text or bar, with two gaps between the three; the
    // sum is rounded up but never exceeds the box. Stepped columns keep the whole box.
    if (m_style.columnStep == 0) {
        double packed = 2.0 * m_style.gap;
        for (int i = 0; i < 3; ++i)
            packed += columnWidth(i);
        width = std::min(width, int(std::ceil(packed)));
    }
    setFixedSize(width, m_style.box.height());
}

QFont ShareBars::textFont() const {
    QFont f = font();
    // Pixel sizes are whole numbers, so 7.5 is drawn as 8.
    f.setPixelSize(std::max(1, int(std::lround(m_style.fontPx))));
    f.setBold(true);
    return f;
}

double ShareBars::columnWidth(int i) const {
    const QFontMetricsF metrics(textFont());
    const ShareBar &bar = m_bars[std::size_t(i)];
    const QString percent = QString::number(percentOf(bar.share)) + QLatin1Char('%');
    return std::max({m_style.barWidth, metrics.horizontalAdvance(percent),
                     metrics.horizontalAdvance(bar.label)});
}

void ShareBars::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = core::AppTheme::current().palette().isDark();
    const QFont f = textFont();
    p.setFont(f);
    // One text line is the font's size and a pixel: the percentage, a 40 or 44 px bar and the
    // label then fit the card's slot (the face's own line height would push the top one out).
    const double line = m_style.fontPx + 1;
    const double bottom = height();
    double x = 0;
    for (int i = 0; i < 3; ++i) {
        const ShareBar &bar = m_bars[std::size_t(i)];
        const int percent = percentOf(bar.share);
        const double column = columnWidth(i), h = barHeight(percent, m_style);
        // A fixed step replaces the x added up at the end of the loop.
        if (m_style.columnStep > 0)
            x = double(i * m_style.columnStep);
        // Stacked from the bottom: label, 1 px, bar, 1 px, percentage. A full memberStatus bar
        // needs 8 + 1 + 40 + 1 + 8 = 58 px, exactly its box.
        const double labelTop = bottom - line, barTop = labelTop - 1 - h;
        const QRectF barRect(x + (column - m_style.barWidth) / 2, barTop, m_style.barWidth, h);
        const double radius = m_style.barWidth / 2;
        // A soft shadow 2 px down: rings of falling opacity out to the blur's reach.
        QColor shadow = bar.color;
        const double shadowAlpha = dark ? 0.22 : 0.18;
        p.setPen(Qt::NoPen);
        for (int ring = 4; ring >= 1; --ring) {
            // Each ring has a quarter of the opacity; they overlap, so the shadow is darkest near
            // the bar, where all four lie on each other, and faintest where only the outermost
            // reaches.
            shadow.setAlphaF(shadowAlpha / 4);
            p.setBrush(shadow);
            const QRectF spread = barRect.translated(0, 2).adjusted(-ring, -ring, ring, ring);
            p.drawRoundedRect(spread, radius + ring, radius + ring);
        }
        QLinearGradient fill(barRect.bottomLeft(), barRect.topLeft());
        QColor top = bar.color;
        top.setAlphaF(0.7);
        fill.setColorAt(0, bar.color);
        fill.setColorAt(1, top);
        p.setBrush(fill);
        p.drawRoundedRect(barRect, radius, radius);
        p.setPen(bar.color);
        // Four extra pixels on both sides give the text room without moving its centre.
        p.drawText(QRectF(x - 4, barTop - 1 - line, column + 8, line),
                   Qt::AlignHCenter | Qt::AlignBottom, QString::number(percent) + QLatin1Char('%'));
        p.setPen(dark ? QColor("#6B7280") : QColor("#9CA3AF"));
        p.drawText(QRectF(x - 4, labelTop, column + 8, line), Qt::AlignHCenter | Qt::AlignTop,
                   bar.label);
        x += column + m_style.gap;
    }
}

QWidget *trendPill(const QString &text, bool positive, QWidget *parent) {
    const QColor color = positive ? QColor("#10B981") : QColor("#EF4444");
    auto *pill = new QLabel(parent);
    pill->setObjectName(QStringLiteral("trendPill"));
    pill->setProperty("positive", positive);
    pill->setText((positive ? QStringLiteral("▲ ") : QStringLiteral("▼ ")) + text);
    // The fill is the text's own colour at 26 of 255, about a tenth.
    pill->setStyleSheet(QStringLiteral("color:%1;background:rgba(%2,%3,%4,26);border-radius:9px;"
                                       "padding:2px 8px;font-size:11px;font-weight:600;")
                            .arg(color.name())
                            .arg(color.red())
                            .arg(color.green())
                            .arg(color.blue()));
    return pill;
}

} // namespace kelmar::dashboards
