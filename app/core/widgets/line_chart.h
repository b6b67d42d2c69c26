// Two series drawn as lines with a label under each point (the platform overview card). Asks
// for the width it is given and 250 pixels of height; a parent that fixes the height decides.
#pragma once

#include "core/widgets/line_chart_painter.h"

#include <QWidget>

namespace kelmar {

class LineChart final : public QWidget {
    Q_OBJECT
public:
    static constexpr int preferredHeight = 250;

    LineChart(QList<double> firstSeries, QList<double> secondSeries, QStringList labels,
              QWidget *parent = nullptr);

    // The painter for the current size (what paintEvent draws with).
    LineChartPainter painter() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_first;
    QList<double> m_second;
    QStringList m_labels;
};

} // namespace kelmar
