// The shared card surface of the page kit: rounded, bordered, with a soft shadow, in the light
// or dark theme's colours. In a window narrower than 600 logical pixels the padding becomes the
// same on all four sides (16 when the left and right paddings add up to 48, else half their
// sum) and the radius is at most 20. The surface paints itself: a style sheet of its own would
// polish everything inside it again each time it, or a box around it, takes a new parent.
#pragma once

#include <QColor>
#include <QFrame>
#include <QMargins>

namespace kelmar {

class PremiumSurface : public QFrame {
    Q_OBJECT
public:
    static constexpr int narrowWidth = 600;
    static constexpr int narrowMaxRadius = 20;

    explicit PremiumSurface(QWidget *content, int padding = 24, int radius = 28,
                            QWidget *parent = nullptr);
    PremiumSurface(QWidget *content, QMargins padding, int radius, QWidget *parent = nullptr);

    // The padding and radius in use for a window `narrow` or not.
    static QMargins effectivePadding(QMargins padding, bool narrow);
    static int effectiveRadius(int radius, bool narrow);
    // The solid fill inside the border in the current theme (what a child sees beneath itself).
    static QColor fillColor();
    // The radius the surface is drawn with now.
    int cornerRadius() const { return m_shownRadius; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyMetrics();

    QMargins m_padding;
    int m_radius;
    int m_shownRadius = 0;
    QColor m_fill;
    QColor m_border;
    bool m_narrow = false;
};

} // namespace kelmar
