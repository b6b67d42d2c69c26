// A small turning arc that says work is under way, in the colour given, over whatever is behind
// it. It turns only while shown and lets clicks through to the widget below.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace kelmar {

class BusySpinner final : public QWidget {
public:
    BusySpinner(const QColor &color, int side, QWidget *parent = nullptr);
    bool isTurning() const { return m_timer.isActive(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace kelmar
