// The main window's frame as the app sees it through `KelmarWindowFrameApi`: a borderless frame
// the app draws itself (the system keeps the resize edges), the window hidden until the app
// allows it to be shown, and the window-manager calls (sizes, centring, states, dragging).
#pragma once

#include "../../app/core/platform/host_api.h"

#include <windows.h>

namespace kelmar::win32 {

class WindowFrame {
public:
    // Configuration flags, set before the window is created: the frame is decided while it is.
    static constexpr unsigned int kCustomFrame = 1;
    static constexpr unsigned int kHiddenAtStart = 2;

    WindowFrame();
    WindowFrame(const WindowFrame &) = delete;
    WindowFrame &operator=(const WindowFrame &) = delete;

    void Configure(unsigned int flags);

    // Takes the freshly created, still hidden window: forces the frame change and centres it in
    // the work area of the monitor under the cursor. Detach forgets it (the window is going).
    void Attach(HWND window);
    void Detach();

    // The window's messages, before the window base sees them. True when handled, with `result`.
    bool HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result);

    const KelmarWindowFrameApi *Api() const { return &m_api; }

    bool CanBeShown() const { return m_canBeShown; }
    void SetCanBeShown(bool canBeShown) { m_canBeShown = canBeShown; }
    HWND Window() const { return m_window; }
    void Show();
    void SetMinSize(int width, int height);
    void SetSize(int width, int height);
    void Center();
    void Focus();
    void Minimize();
    void Maximize();
    void Restore();
    bool IsMaximized() const;
    void Close();
    bool StartDrag();
    void SetFullScreen(bool fullScreen);
    bool IsFullScreen() const { return m_fullScreen; }
    KelmarFrameMetrics Metrics() const;

private:
    UINT Dpi() const;
    int ToPhysical(int logical) const;
    int ResizeBorder(HWND window) const;
    LRESULT HitTest(HWND window, LPARAM lparam) const;

    KelmarWindowFrameApi m_api;
    HWND m_window = nullptr;
    bool m_customFrame = false;
    bool m_canBeShown = true;
    SIZE m_minSize{0, 0}; // logical
    bool m_fullScreen = false;
    LONG_PTR m_styleBeforeFullScreen = 0;
    WINDOWPLACEMENT m_placementBeforeFullScreen{};
};

} // namespace kelmar::win32
