// Stands in for a number on a dashboard card while it loads: an indeterminate bar moving inside
// a pill-shaped track, in the card's own colour.
#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace kelmar {

class InlineValueLoadingBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int cycleMs = 1800;

    // Callers pass 132 wide in place of money values, 42 in place of counts; 9 high.
    InlineValueLoadingBar(const QColor &color, int width, int height, QWidget *parent = nullptr);

    QColor trackColor() const;
    QColor barColor() const;
    // The moving bar's span inside the track at the current phase, in widget coordinates.
    QRectF barRect() const;
    qreal phase() const { return m_phase; }
    void setPhase(qreal phase);

    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    qreal m_phase = 0;
    QVariantAnimation m_animation;
};

} // namespace kelmar
