// A small spinning progress ring (the busy mark of the pre-login buttons and fields).
#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace kelmar::auth {

class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(QColor color, int size = 20, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    QTimer *m_timer;
    int m_angle = 0;
};

} // namespace kelmar::auth
