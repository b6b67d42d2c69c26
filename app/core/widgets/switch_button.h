// An on/off switch: a checkable button drawn as a track with a knob, in the accent colour while
// on. Its pages give it their accent.
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace kelmar::core {

class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(const QColor &accent, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {46, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_accent;
};

} // namespace kelmar::core
