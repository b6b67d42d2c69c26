// The finance cards' chart area: paints the month points with a `FlowChartPainter` and drives
// its pulse, 0 to 1 and back over `halfPeriod` each way, without end while it is shown. Only
// this widget repaints on a pulse tick.
#pragma once

#include "features/dashboards/flow_chart_painter.h"

#include <QWidget>

#include <chrono>

class QVariantAnimation;

namespace kelmar::dashboards {

class FlowChart final : public QWidget {
    Q_OBJECT
public:
    FlowChart(const FlowChartStyle &style, std::chrono::milliseconds halfPeriod, int height,
              QWidget *parent = nullptr);

    void setPoints(QList<FlowPoint> points);
    const QList<FlowPoint> &points() const { return m_points; }
    qreal pulse() const { return m_pulse; }
    bool isPulsing() const;
    // The painter of the frame on screen.
    FlowChartPainter painter() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    const FlowChartStyle &m_style;
    QList<FlowPoint> m_points;
    qreal m_pulse = 0;
    QVariantAnimation *_pulseController;
};

// The trend badge of both finance cards: rising and green from 0 up, falling and red below.
QWidget *flowTrendBadge(double trendPercent, QWidget *parent = nullptr);

} // namespace kelmar::dashboards
