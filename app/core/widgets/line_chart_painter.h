// Paints two series of values as lines over a light grid with a label under each point. Each
// series is scaled to its own largest value, so both use the full height whatever their units.
#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;

namespace kelmar {

class LineChartPainter {
public:
    static constexpr qreal margin = 20;
    static constexpr qreal labelGap = 5;
    static constexpr int gridLines = 5;
    static constexpr qreal labelPixelSize = 11;
    static const QColor firstColor;  // #7C3AED
    static const QColor secondColor; // #C4A1FF
    static const QColor labelColor;  // #6B7280
    static QColor gridColor();       // #2A2E35 at 30 %

    LineChartPainter(QList<double> firstSeries, QList<double> secondSeries, QStringList labels,
                     qreal availableWidth);

    void paint(QPainter &painter, const QSizeF &size) const;

    // Geometry of a canvas of `size` (width is the available width given at construction).
    qreal plotWidth() const;
    qreal plotHeight(const QSizeF &size) const;
    QList<qreal> gridLineYs(const QSizeF &size) const;
    QList<QPointF> firstPoints(const QSizeF &size) const;
    QList<QPointF> secondPoints(const QSizeF &size) const;
    // The horizontal centre of each label and the top of every label.
    QList<qreal> labelCentres() const;
    qreal labelTop(const QSizeF &size) const { return size.height() - margin + labelGap; }

private:
    QList<QPointF> points(const QList<double> &series, const QSizeF &size) const;
    qreal xAt(qsizetype index, qsizetype count) const;

    QList<double> m_first;
    QList<double> m_second;
    QStringList m_labels;
    qreal m_width;
};

} // namespace kelmar
