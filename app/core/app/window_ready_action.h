// Shows the main window once the root view has drawn its first frame, so that the window never
// appears empty: minimum size, size, centred, shown, then focused once on screen.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

#include <chrono>

class QWidget;

namespace kelmar::platform {
class WindowFrame;
}

namespace kelmar::app {

inline constexpr QSize kMinimumWindowSize{1100, 700};
inline constexpr QSize kInitialWindowSize{1440, 900};
inline constexpr std::chrono::milliseconds kFirstFrameFallback{2000};

class WindowReadyAction : public QObject {
    Q_OBJECT
public:
    // Watches `rootView` (and everything in it) for its first paint and then acts on `frame` (which
    // must outlive it).
    WindowReadyAction(QWidget *rootView, platform::WindowFrame &frame);

    bool hasRun() const { return m_ran; }

    // Draws the root view once off screen while the window is still hidden: a hidden window
    // gets no paint of its own, and the first frame is what allows showing it.
    void drawFirstFrame();

signals:
    void ran();
    // The first paint with the window on screen.
    void shownFrameDrawn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void run();
    bool isInsideRootView(QObject *object) const;

    QPointer<QWidget> m_rootView;
    platform::WindowFrame &m_frame;
    bool m_painted = false;
    bool m_ran = false;
    bool m_paintedOnScreen = false;
};

} // namespace kelmar::app
