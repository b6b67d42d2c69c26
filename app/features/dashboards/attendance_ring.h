// The attendance-rate ring of the summary and overview cards: twelve round-capped segments
// filling clockwise from twelve o'clock, one per twelfth of the rate, in red below 40 %, amber
// below 70 % and green from there, with the whole percentage and "Rate" in its middle.
#pragma once

#include <QColor>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <array>

namespace kelmar::dashboards {

struct RingGeometry {
    double value = 0; // the rate limited to 0..1
    int percent = 0;  // rounded, halves away from zero
    QColor color;     // from the unrounded value
    int filled = 0;   // segments drawn in the colour
    double stroke = 0;
    QRectF square;                    // the arcs' square
    double segmentSweep = 0;          // radians
    double segmentStart(int i) const; // radians, 0 at three o'clock, clockwise
};

RingGeometry ringGeometry(double rate, double side);

class AttendanceRing final : public QWidget {
public:
    AttendanceRing(double rate, int side, QWidget *parent = nullptr);
    const RingGeometry &geometry() const { return m_geometry; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RingGeometry m_geometry;
};

// The ring centred on a `slot`-pixel square of its card's row that it may overflow: the row keeps
// the slot's size, the ring (a child of `card`) follows the slot wherever the layout puts it.
QWidget *attendanceRingSlot(double rate, int side, int slot, QWidget *card);

// Three labelled vertical bars of shares (0 to 1), bottom-aligned: each a column of its whole
// percentage in its colour, the bar (fully rounded, a gradient from its colour at the bottom to
// 70 % at the top, a soft shadow in its colour) and its grey label. The two dashboards draw them
// at their own sizes.
struct ShareBar {
    double share;
    QColor color;
    QString label;
};
struct ShareBarsStyle {
    double barWidth;
    double slope; // bar height per percent, above the minimum
    double minHeight, maxHeight;
    double fontPx;
    int columnStep; // columns this far apart from the left; 0: packed `gap` apart
    int gap;
    QSize box; // the area the bars may fill (and overflow up to); packed rows take their width
};
class ShareBars final : public QWidget {
public:
    // The administrator's member-status bars and the member's RSVP bars.
    static const ShareBarsStyle memberStatus;
    static const ShareBarsStyle rsvpPerformance;

    ShareBars(std::array<ShareBar, 3> bars, const ShareBarsStyle &style, QWidget *parent = nullptr);

    // The share as a whole percentage, halves away from zero.
    static int percentOf(double share);
    static double barHeight(int percent, const ShareBarsStyle &style);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont textFont() const;
    double columnWidth(int i) const;

    std::array<ShareBar, 3> m_bars;
    ShareBarsStyle m_style;
};

// A pill with a rising or falling arrow and `text`, green or red by `positive` alone.
QWidget *trendPill(const QString &text, bool positive, QWidget *parent = nullptr);

} // namespace kelmar::dashboards
