/*
 * Turns two series and their labels into canvas coordinates and draws them. Horizontal places come
 * from the width given at construction and vertical ones from the size passed to each call, so
 * both must describe the same canvas. Points and labels share xAt(), which puts a label under its
 * point when the two lists are equally long. paint() draws the grid, the first series, the second
 * over it and then the labels.
 */
#include "core/widgets/line_chart_painter.h"

#include "core/theme/app_typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace kelmar {

const QColor LineChartPainter::firstColor = QColor(0x7C, 0x3A, 0xED);
const QColor LineChartPainter::secondColor = QColor(0xC4, 0xA1, 0xFF);
const QColor LineChartPainter::labelColor = QColor(0x6B, 0x72, 0x80);

QColor LineChartPainter::gridColor() {
    QColor c(0x2A, 0x2E, 0x35);
    c.setAlphaF(0.3);
    return c;
}

LineChartPainter::LineChartPainter(QList<double> firstSeries, QList<double> secondSeries,
                                   QStringList labels, qreal availableWidth)
    : m_first(std::move(firstSeries))
    , m_second(std::move(secondSeries))
    , m_labels(std::move(labels))
    , m_width(availableWidth) {}

qreal LineChartPainter::plotWidth() const {
    return std::max<qreal>(0, m_width - 2 * margin);
}

qreal LineChartPainter::plotHeight(const QSizeF &size) const {
    return size.height() - 2 * margin;
}

QList<qreal> LineChartPainter::gridLineYs(const QSizeF &size) const {
    QList<qreal> ys;
    const qreal h = plotHeight(size);
    // The first and last lines lie on the plot's edges: a height of 250 leaves 210 for the plot
    // and gives 20, 72.5, 125, 177.5 and 230.
    for (int k = 0; k < gridLines; ++k)
        ys.append(margin + k * h / (gridLines - 1));
    return ys;
}

// Six points span the plot in five steps; other counts spread the same way, a single point
// sits at the left edge.
qreal LineChartPainter::xAt(qsizetype index, qsizetype count) const {
    if (count < 2)
        return margin;
    // A width of 340 leaves 300 for the plot, so six points stand 60 apart, from 20 to 320.
    return margin + index * plotWidth() / qreal(count - 1);
}

QList<QPointF> LineChartPainter::points(const QList<double> &series, const QSizeF &size) const {
    QList<QPointF> result;
    // The largest value is read through an iterator below, which an empty list doesn't have.
    if (series.isEmpty())
        return result;
    const double largest = *std::max_element(series.begin(), series.end());
    const qreal h = plotHeight(size);
    for (qsizetype i = 0; i < series.size(); ++i) {
        // A series without a positive value has nothing to scale by: it lies on the base line.
        const double share = largest > 0 ? series.at(i) / largest : 0.0;
        // y grows downwards, so the share is taken off the base line. At a height of 250, a value
        // of 20 in a series whose largest is 80 lands at 230 - 52.5 = 177.5. A negative value in
        // such a series falls below the base line.
        result.append(QPointF(xAt(i, series.size()), margin + h - share * h));
    }
    return result;
}

QList<QPointF> LineChartPainter::firstPoints(const QSizeF &size) const {
    return points(m_first, size);
}

QList<QPointF> LineChartPainter::secondPoints(const QSizeF &size) const {
    return points(m_second, size);
}

QList<qreal> LineChartPainter::labelCentres() const {
    QList<qreal> xs;
    for (qsizetype i = 0; i < m_labels.size(); ++i)
        xs.append(xAt(i, m_labels.size()));
    return xs;
}

void LineChartPainter::paint(QPainter &painter, const QSizeF &size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(QPen(gridColor(), 1));
    for (qreal y : gridLineYs(size))
        painter.drawLine(QPointF(margin, y), QPointF(m_width - margin, y));

    auto drawSeries = [&painter](const QList<QPointF> &pts, const QColor &color) {
        // A single point makes no line, so such a series draws nothing.
        if (pts.size() < 2)
            return;
        painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(pts.constData(), int(pts.size()));
    };
    drawSeries(firstPoints(size), firstColor);
    drawSeries(secondPoints(size), secondColor);

    const QFont font = core::AppTypography::font(labelPixelSize);
    painter.setFont(font);
    painter.setPen(labelColor);
    const QFontMetricsF metrics(font);
    const QList<qreal> centres = labelCentres();
    const qreal top = labelTop(size);
    for (qsizetype i = 0; i < m_labels.size(); ++i) {
        const qreal w = metrics.horizontalAdvance(m_labels.at(i));
        // The box is as wide as its text, which centres the label on its point.
        painter.drawText(QRectF(centres.at(i) - w / 2, top, w, metrics.height()), Qt::AlignCenter,
                         m_labels.at(i));
    }
    painter.restore();
}

} // namespace kelmar
