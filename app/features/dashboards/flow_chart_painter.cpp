/*
 * Works out the chart's geometry from a style, a canvas size and the points, then draws it back to
 * front. The frame gives the plot's edges; the x positions and the shared scale place each value
 * inside it, and the curves and nodes are built on those positions. The pulse changes only glow
 * opacity and node size, so positions hold still between ticks. Painting keeps no state, and the
 * geometry can be asked for without a painter.
 */
#include "features/dashboards/flow_chart_painter.h"

#include "core/theme/app_typography.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace kelmar::dashboards {

// `flowTrendBadge` repeats this green and the red below as strings, so a change of either has to
// be made there too.
const QColor FlowChartPainter::incomeColor = QColor(0x10, 0xB9, 0x81);
const QColor FlowChartPainter::expenseColor = QColor(0xEF, 0x44, 0x44);

// The style is a function-local static, so the reference returned stays valid for the painters and
// widgets that store it. Designated initialisers must follow the order of the struct's fields, and
// a field left out would silently become zero.
const FlowChartStyle &FlowChartStyle::financeSummary() {
    static const FlowChartStyle s{.left = 26,
                                  .top = 6,
                                  .rightInset = 8,
                                  .bottomInset = 16,
                                  .axisWidth = 1,
                                  .axisOpacity = 0.55,
                                  .guideAlpha = 71,
                                  .labelGap = 3,
                                  .labelPixelSize = 8.5,
                                  .labelMaxWidth = 38,
                                  .glowWidth = 7,
                                  .glowBase = 0.12,
                                  .lineWidth = 2.3,
                                  .gradientLine = false,
                                  .radiusBase = 4.2,
                                  .radiusPulse = 1,
                                  .radiusFlat = 3.1,
                                  .haloGrowth = 3.5,
                                  .haloOpacity = 0.12,
                                  .flatHaloOpacity = 0.12,
                                  .centreInset = 1.9,
                                  .centreMin = 1.5,
                                  .legend = false};
    return s;
}

const FlowChartStyle &FlowChartStyle::cashFlow() {
    static const FlowChartStyle s{.left = 44,
                                  .top = 12,
                                  .rightInset = 12,
                                  .bottomInset = 38,
                                  .axisWidth = 1.4,
                                  .axisOpacity = 0.7,
                                  .guideAlpha = 89,
                                  .labelGap = 14,
                                  .labelPixelSize = 10,
                                  .labelMaxWidth = 80,
                                  .glowWidth = 10,
                                  .glowBase = 0.16,
                                  .lineWidth = 3.2,
                                  .gradientLine = true,
                                  .radiusBase = 5.5,
                                  .radiusPulse = 1.8,
                                  .radiusFlat = 4.5,
                                  .haloGrowth = 5,
                                  .haloOpacity = 0.14,
                                  .flatHaloOpacity = 0.08,
                                  .centreInset = 2.4,
                                  .centreMin = 2,
                                  .legend = true};
    return s;
}

FlowChartPainter::FlowChartPainter(const FlowChartStyle &style, bool isDark,
                                   QList<FlowPoint> points, qreal pulse)
    : m_style(style)
    , m_isDark(isDark)
    , m_points(std::move(points))
    , m_pulse(pulse) {}

// In the cash flow style a 356 by 250 canvas gives a baseline at 250 - 38 = 212, a plot 212 - 12 =
// 200 high and 356 - 44 - 12 = 300 wide. The plot's width and height stop at 1 on a canvas smaller
// than the insets, while `right` and `baseline` are not clamped.
FlowChartPainter::Frame FlowChartPainter::frame(const QSizeF &size) const {
    Frame f;
    f.left = m_style.left;
    f.top = m_style.top;
    f.right = size.width() - m_style.rightInset;
    f.baseline = size.height() - m_style.bottomInset;
    f.plotWidth = std::max<qreal>(size.width() - m_style.left - m_style.rightInset, 1);
    f.plotHeight = std::max<qreal>(f.baseline - m_style.top, 1);
    return f;
}

double FlowChartPainter::scale() const {
    // Starting at 1 keeps the division in `positions` defined when there are no points or all are
    // zero; such months then lie on the baseline.
    double m = 1.0;
    for (const FlowPoint &p : m_points)
        m = std::max({m, p.income, p.expense});
    return m;
}

QList<qreal> FlowChartPainter::xs(const QSizeF &size) const {
    const Frame f = frame(size);
    QList<qreal> out;
    const qsizetype n = m_points.size();
    // The first month sits on the vertical axis and the last on the right edge: seven points over
    // a plot 300 wide from 44 are 50 apart, at 44, 94 and so on to 344. A single point has no gap
    // to divide by and takes the left edge.
    for (qsizetype i = 0; i < n; ++i)
        out << (n > 1 ? f.left + i * f.plotWidth / qreal(n - 1) : f.left);
    return out;
}

QList<QPointF> FlowChartPainter::positions(const QSizeF &size, bool income) const {
    const Frame f = frame(size);
    const double m = scale();
    const QList<qreal> x = xs(size);
    QList<QPointF> out;
    for (qsizetype i = 0; i < m_points.size(); ++i) {
        // Both lines divide by the same scale, so their heights compare directly. With a scale of
        // 2000, a baseline of 212 and a plot height of 200, a value of 500 lands at 212 - 50 =
        // 162.
        const double v = income ? m_points.at(i).income : m_points.at(i).expense;
        out << QPointF(x.at(i), f.baseline - v / m * f.plotHeight);
    }
    return out;
}

QList<QPointF> FlowChartPainter::incomePositions(const QSizeF &size) const {
    return positions(size, true);
}

QList<QPointF> FlowChartPainter::expensePositions(const QSizeF &size) const {
    return positions(size, false);
}

// In the cash flow style a positive value runs from 5.5 to 7.3 as the emphasis goes from 0 to 1,
// and a zero stays at 4.5.
qreal FlowChartPainter::nodeRadius(double value, qreal emphasis) const {
    // A month at zero does not pulse.
    return value > 0 ? m_style.radiusBase + m_style.radiusPulse * emphasis : m_style.radiusFlat;
}

qreal FlowChartPainter::haloOpacity(double value) const {
    return value > 0 ? m_style.haloOpacity : m_style.flatHaloOpacity;
}

// The floor keeps the centre visible in small nodes: a flat finance summary node gives 3.1 - 1.9 =
// 1.2, which is raised to 1.5.
qreal FlowChartPainter::centreRadius(qreal radius) const {
    return std::max(radius - m_style.centreInset, m_style.centreMin);
}

qreal FlowChartPainter::glowOpacity(qreal emphasis) const {
    return m_style.glowBase + 0.12 * emphasis;
}

QPainterPath FlowChartPainter::flowPath(const QList<QPointF> &positions) {
    QPainterPath path;
    if (positions.isEmpty())
        return path;
    path.moveTo(positions.first());
    for (qsizetype i = 1; i < positions.size(); ++i) {
        const QPointF q = positions.at(i - 1), p = positions.at(i);
        // Both control points share the middle x and take the height of their own end. From (0,
        // 100) to (50, 20) they are (25, 100) and (25, 20), so the curve never rises above or dips
        // below its two months.
        const qreal mid = q.x() + (p.x() - q.x()) / 2;
        path.cubicTo(QPointF(mid, q.y()), QPointF(mid, p.y()), p);
    }
    return path;
}

QColor FlowChartPainter::gridColor() const {
    return m_isDark ? QColor(0x2A, 0x2E, 0x35) : QColor(0xE5, 0xE7, 0xEB);
}

QColor FlowChartPainter::labelColor() const {
    return m_isDark ? QColor(0x9A, 0xA3, 0xB4) : QColor(0x5A, 0x6B, 0x7C);
}

QColor FlowChartPainter::centreColor() const {
    return m_isDark ? QColor(0x12, 0x14, 0x17) : QColor(Qt::white);
}

// The points are compared by shared storage, not by value: a list built anew counts as different
// even with equal months, while a plain copy of the same list does not.
bool FlowChartPainter::differsFrom(const FlowChartPainter &previous) const {
    return m_isDark != previous.m_isDark || m_pulse != previous.m_pulse ||
           !m_points.isSharedWith(previous.m_points);
}

void FlowChartPainter::drawLine(QPainter &painter, const QList<QPointF> &positions,
                                const QColor &color, qreal emphasis) const {
    if (positions.isEmpty())
        return;
    const QPainterPath path = flowPath(positions);
    QColor glow = color;
    // The wide translucent stroke goes first, so that the solid line lies on top of it.
    glow.setAlphaF(glowOpacity(emphasis));
    painter.strokePath(path,
                       QPen(glow, m_style.glowWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QBrush brush(color);
    if (m_style.gradientLine) {
        const QRectF box = path.boundingRect();
        // Only x matters to this horizontal gradient. It spans the path's own box, so the fade
        // sits at the first and last month whatever the canvas width.
        QLinearGradient g(box.left(), 0, box.right(), 0);
        QColor start = color, end = color;
        start.setAlphaF(0.7);
        end.setAlphaF(0.75);
        g.setColorAt(0, start);
        g.setColorAt(0.5, color);
        g.setColorAt(1, end);
        brush = QBrush(g);
    }
    painter.strokePath(path,
                       QPen(brush, m_style.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void FlowChartPainter::drawNode(QPainter &painter, const QPointF &centre, const QColor &color,
                                qreal emphasis, double value) const {
    const qreal r = nodeRadius(value, emphasis);
    QColor halo = color;
    halo.setAlphaF(haloOpacity(value));
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    // Three discs are stacked from large to small, each covering the middle of the one before,
    // which leaves a halo, a coloured ring and a centre. At radius 7.3 in the cash flow style they
    // measure 12.3, 7.3 and 4.9.
    painter.drawEllipse(centre, haloRadius(r), haloRadius(r));
    painter.setBrush(color);
    painter.drawEllipse(centre, r, r);
    painter.setBrush(centreColor());
    painter.drawEllipse(centre, centreRadius(r), centreRadius(r));
}

void FlowChartPainter::paint(QPainter &painter, const QSizeF &size) const {
    if (size.width() <= 0 || size.height() <= 0)
        return;
    // Paired with the restore at the end, so the caller's pen, brush, font and render hints come
    // back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const Frame f = frame(size);
    QColor axis = gridColor();
    axis.setAlphaF(m_style.axisOpacity);
    painter.setPen(QPen(axis, m_style.axisWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(f.left, f.baseline), QPointF(f.left, f.top));
    painter.drawLine(QPointF(f.left, f.baseline), QPointF(f.right, f.baseline));

    QFont font = core::AppTypography::font(m_style.labelPixelSize);
    font.setBold(true);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    QColor guide = axis;
    // This replaces the axis opacity copied with the colour and does not multiply it: 89 of 255 is
    // about 0.35.
    guide.setAlpha(m_style.guideAlpha);
    const QList<qreal> x = xs(size);
    for (qsizetype i = 0; i < m_points.size(); ++i) {
        painter.setPen(QPen(guide, 1));
        painter.drawLine(QPointF(x.at(i), f.baseline), QPointF(x.at(i), f.top));
        const QString text =
            metrics.elidedText(m_points.at(i).label, Qt::ElideRight, m_style.labelMaxWidth);
        // Measured after eliding, so that a shortened label is still centred under its month. The
        // extra unit of width below leaves room for rounding.
        const qreal w = metrics.horizontalAdvance(text);
        painter.setPen(labelColor());
        painter.drawText(
            QRectF(x.at(i) - w / 2, f.baseline + m_style.labelGap, w + 1, metrics.height()),
            Qt::AlignLeft | Qt::AlignTop, text);
    }

    const QList<QPointF> income = incomePositions(size), expense = expensePositions(size);
    // Both lines come before the nodes, so no line crosses a node; where the values are equal, the
    // expense drawing covers the income one.
    drawLine(painter, income, incomeColor, incomeEmphasis());
    drawLine(painter, expense, expenseColor, expenseEmphasis());
    for (qsizetype i = 0; i < m_points.size(); ++i) {
        drawNode(painter, income.at(i), incomeColor, incomeEmphasis(), m_points.at(i).income);
        drawNode(painter, expense.at(i), expenseColor, expenseEmphasis(), m_points.at(i).expense);
    }
    if (m_style.legend) {
        painter.setFont(font);
        painter.setPen(incomeColor);
        // `drawText` at a point takes the text's baseline, so adding the ascent makes 12 the top
        // of the caption.
        painter.drawText(QPointF(36, 12 + metrics.ascent()), QStringLiteral("Income"));
        painter.setPen(expenseColor);
        painter.drawText(QPointF(size.width() - 58, f.baseline - 24 + metrics.ascent()),
                         QStringLiteral("Expenses"));
    }
    painter.restore();
}

} // namespace kelmar::dashboards
