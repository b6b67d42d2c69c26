// The shared card surface of the page kit: rounded, bordered, with a soft shadow, in the light
// or dark theme's colours. Under 600 logical pixels of window width the padding is halved and
// the radius capped at 20.
#pragma once

#include <QFrame>

namespace kelmar {

class PremiumSurface : public QFrame {
    Q_OBJECT
public:
    static constexpr int narrowWidth = 600;

    explicit PremiumSurface(QWidget *content, int padding = 24, int radius = 28,
                            QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyMetrics();

    int m_padding;
    int m_radius;
    bool m_narrow = false;
};

} // namespace kelmar
