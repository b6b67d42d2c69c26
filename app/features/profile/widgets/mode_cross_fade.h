// Two widgets in one place, one shown at a time: a change of side cross-fades them over
// `kModeCrossFade`, the first fading on an ease-out cubic curve, the second on an ease-in cubic
// one, while the height moves from the one's to the other's on an ease-in-out cubic curve. At
// rest only the shown side is visible, so the box is exactly as tall as what it shows.
#pragma once

#include <QWidget>

#include <chrono>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace kelmar::profile {

inline constexpr std::chrono::milliseconds kModeCrossFade{280};

class ModeCrossFade final : public QWidget {
    Q_OBJECT
public:
    ModeCrossFade(QWidget *first, QWidget *second, bool showSecond, QWidget *parent = nullptr);

    // Shows the second widget (or the first), animated unless the box is hidden.
    void setShowSecond(bool showSecond);
    bool showsSecond() const { return m_showSecond; }

    // 0 shows the first widget alone, 1 the second; in between both are drawn.
    double progress() const { return m_progress; }
    QVariantAnimation *animation() const { return m_animation; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply(double progress);
    void place();
    static int heightOf(const QWidget *w, int width);

    QWidget *m_first;
    QWidget *m_second;
    QGraphicsOpacityEffect *m_firstOpacity;
    QGraphicsOpacityEffect *m_secondOpacity;
    QVariantAnimation *m_animation;
    bool m_showSecond;
    double m_progress;
};

} // namespace kelmar::profile
