// Paints a month-by-month income line (green) and expense line (red) on one shared scale, over
// axes with a guide and a label at each month, with round nodes that pulse: the income nodes and
// glow grow with the pulse while the expense ones shrink, and the other way round. The
// administrator's financial summary and the treasurer's cash flow draw the same picture at two
// sizes; a style holds what differs.
#pragma once

#include "features/dashboards/ledger_flow.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace kelmar::dashboards {

struct FlowChartStyle {
    qreal left, top, rightInset, bottomInset; // the plot frame's insets
    qreal axisWidth;
    qreal axisOpacity; // of the grid colour, for the axes
    int guideAlpha;    // of 255, for the vertical guides
    qreal labelGap;    // from the baseline to the labels' top
    qreal labelPixelSize;
    qreal labelMaxWidth;
    qreal glowWidth, glowBase; // glow opacity = glowBase + 0.12 x emphasis
    qreal lineWidth;
    bool gradientLine;                         // the line fades at its ends
    qreal radiusBase, radiusPulse, radiusFlat; // value > 0: base + pulse x emphasis, else flat
    qreal haloGrowth, haloOpacity, flatHaloOpacity;
    qreal centreInset, centreMin;
    bool legend; // "Income" and "Expenses" captions on the chart

    static const FlowChartStyle &financeSummary(); // five months, 92 high
    static const FlowChartStyle &cashFlow();       // seven months, 250 high
};

class FlowChartPainter {
public:
    static const QColor incomeColor;  // #10B981
    static const QColor expenseColor; // #EF4444

    FlowChartPainter(const FlowChartStyle &style, bool isDark, QList<FlowPoint> points,
                     qreal pulse);

    void paint(QPainter &painter, const QSizeF &size) const;

    // Geometry of a canvas of `size`.
    struct Frame {
        qreal left, top, right, baseline, plotWidth, plotHeight;
    };
    Frame frame(const QSizeF &size) const;
    // The largest income or expense of the points, at least 1.
    double scale() const;
    QList<qreal> xs(const QSizeF &size) const;
    QList<QPointF> incomePositions(const QSizeF &size) const;
    QList<QPointF> expensePositions(const QSizeF &size) const;
    // The emphasis of each line: the pulse for income, its complement for expenses.
    qreal incomeEmphasis() const { return m_pulse; }
    qreal expenseEmphasis() const { return 1 - m_pulse; }
    qreal nodeRadius(double value, qreal emphasis) const;
    qreal haloRadius(qreal radius) const { return radius + m_style.haloGrowth; }
    qreal haloOpacity(double value) const;
    qreal centreRadius(qreal radius) const;
    qreal glowOpacity(qreal emphasis) const;
    // Through every position, leaving and reaching each one horizontally.
    static QPainterPath flowPath(const QList<QPointF> &positions);

    QColor gridColor() const;
    QColor labelColor() const;
    QColor centreColor() const;

    // Whether a painter for the next frame draws something else.
    bool differsFrom(const FlowChartPainter &previous) const;

private:
    QList<QPointF> positions(const QSizeF &size, bool income) const;
    void drawLine(QPainter &painter, const QList<QPointF> &positions, const QColor &color,
                  qreal emphasis) const;
    void drawNode(QPainter &painter, const QPointF &centre, const QColor &color, qreal emphasis,
                  double value) const;

    const FlowChartStyle &m_style;
    bool m_isDark;
    QList<FlowPoint> m_points;
    qreal m_pulse;
};

} // namespace kelmar::dashboards
