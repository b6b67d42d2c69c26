// The main window's frame: what the title bar and start-up do to the window. The window is drawn
// without the system's title bar, so moving, minimising, maximising and closing go through here.
#pragma once

#include "core/platform/host_api.h"

#include <QSize>

#include <memory>

class QWidget;

namespace kelmar::platform {

// Title-bar geometry in logical pixels, derived from the frame metrics.
struct TitleBarMetrics {
    double height = 0;       // frame + caption + padded border (the last rounded up)
    double buttonWidth = 0;  // 2 x caption
    double buttonHeight = 0; // height - border
};

// The metrics scaled by DPI / 96 (DPI 96 when the process is not DPI-aware).
TitleBarMetrics titleBarMetrics(const KelmarFrameMetrics &metrics);
// What a 96-DPI Windows 10 desktop reports; used where there is no native frame.
KelmarFrameMetrics defaultFrameMetrics();

class WindowFrame {
public:
    virtual ~WindowFrame() = default;

    virtual void setCanBeShown(bool canBeShown) = 0;
    virtual void setMinimumSize(QSize size) = 0;
    virtual void setSize(QSize size) = 0;
    virtual void center() = 0;
    virtual void show() = 0;
    // Gives the window the keyboard focus once the window system has it on screen.
    virtual void focus() = 0;
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void restore() = 0;
    virtual bool isMaximized() const = 0;
    virtual void close() = 0;
    // Starts the system's move loop; false when the host could not (nothing changes then).
    virtual bool startDrag() = 0;
    virtual void setFullScreen(bool fullScreen) = 0;
    virtual bool isFullScreen() const = 0;
    virtual KelmarFrameMetrics frameMetrics() const = 0;

    // Restores a maximised window and maximises any other.
    void maximizeOrRestore();
    void toggleFullScreen() { setFullScreen(!isFullScreen()); }
};

// Calls the host program's exported table.
class HostWindowFrame final : public WindowFrame {
public:
    // `api` must be usable.
    explicit HostWindowFrame(const KelmarWindowFrameApi *api);
    // True for a table of this version with every function filled in.
    static bool isUsable(const KelmarWindowFrameApi *api);

    void setCanBeShown(bool canBeShown) override;
    void setMinimumSize(QSize size) override;
    void setSize(QSize size) override;
    void center() override;
    void show() override;
    void focus() override;
    void minimize() override;
    void maximize() override;
    void restore() override;
    bool isMaximized() const override;
    void close() override;
    bool startDrag() override;
    void setFullScreen(bool fullScreen) override;
    bool isFullScreen() const override;
    KelmarFrameMetrics frameMetrics() const override;

private:
    KelmarWindowFrameApi m_api;
};

// Acts on a window with Qt's own window functions (no host table).
class QtWindowFrame final : public WindowFrame {
public:
    explicit QtWindowFrame(QWidget *window);

    void setCanBeShown(bool canBeShown) override;
    void setMinimumSize(QSize size) override;
    void setSize(QSize size) override;
    void center() override;
    void show() override;
    void focus() override;
    void minimize() override;
    void maximize() override;
    void restore() override;
    bool isMaximized() const override;
    void close() override;
    bool startDrag() override;
    void setFullScreen(bool fullScreen) override;
    bool isFullScreen() const override;
    KelmarFrameMetrics frameMetrics() const override;

private:
    QWidget *m_window;
    bool m_canBeShown = false;
};

// The frame of the main window. Until start-up installs one, an inert frame that does nothing.
WindowFrame &windowFrame();
std::unique_ptr<WindowFrame> replaceWindowFrame(std::unique_ptr<WindowFrame> next);

} // namespace kelmar::platform
