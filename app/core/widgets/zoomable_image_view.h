// A picture that the user pans by dragging and zooms with the wheel (or pinch) between a
// lower and an upper factor; it starts fitted to the view.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace kelmar {

class ZoomableImageView final : public QWidget {
    Q_OBJECT
public:
    explicit ZoomableImageView(QWidget *parent = nullptr, double minScale = 0.8,
                               double maxScale = 4.0);
    void setPixmap(const QPixmap &pixmap);
    const QPixmap &pixmap() const { return m_pixmap; }
    // The zoom relative to the fitted size.
    double scale() const { return m_scale; }
    void setScale(double scale);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPixmap m_pixmap;
    double m_minScale;
    double m_maxScale;
    double m_scale = 1.0;
    QPointF m_offset;
    QPointF m_dragStart;
};

} // namespace kelmar
