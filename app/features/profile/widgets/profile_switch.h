// The on/off switch of the profile page's preference rows: a checkable button drawn as a track
// with a knob, in the accent colour while on.
#pragma once

#include <QAbstractButton>

namespace kelmar::profile {

class ProfileSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ProfileSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {46, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kelmar::profile
