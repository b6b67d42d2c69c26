/*
 * Holds the series and labels and builds a new LineChartPainter for each paint, so the drawing
 * follows the current width with no cached geometry to refresh.
 */
#include "core/widgets/line_chart.h"

#include <QPainter>

namespace kelmar {

LineChart::LineChart(QList<double> firstSeries, QList<double> secondSeries, QStringList labels,
                     QWidget *parent)
    : QWidget(parent)
    , m_first(std::move(firstSeries))
    , m_second(std::move(secondSeries))
    , m_labels(std::move(labels)) {
    setObjectName(QStringLiteral("lineChart"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

LineChartPainter LineChart::painter() const {
    return LineChartPainter(m_first, m_second, m_labels, width());
}

QSize LineChart::sizeHint() const {
    // Repeating the present width leaves the height as the hint's only request.
    return {qMax(width(), 0), preferredHeight};
}

void LineChart::paintEvent(QPaintEvent *) {
    QPainter p(this);
    painter().paint(p, QSizeF(size()));
}

} // namespace kelmar
