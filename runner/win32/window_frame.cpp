#include "window_frame.h"

#include <dwmapi.h>

#include <algorithm>

namespace kelmar::win32 {

namespace {

WindowFrame *frame(void *context) {
    return static_cast<WindowFrame *>(context);
}

namespace api {

int isLoaded(void *c) {
    return frame(c)->Window() ? 1 : 0;
}
intptr_t getAppWindow(void *c) {
    return reinterpret_cast<intptr_t>(frame(c)->Window());
}
int isDpiAware(void *) {
    return 1; // the manifest makes the process per-monitor aware
}
void setWindowCanBeShown(void *c, int flag) {
    frame(c)->SetCanBeShown(flag != 0);
}
void setMinSize(void *c, int width, int height) {
    frame(c)->SetMinSize(width, height);
}
void setSize(void *c, int width, int height) {
    frame(c)->SetSize(width, height);
}
void center(void *c) {
    frame(c)->Center();
}
void show(void *c) {
    frame(c)->Show();
}
void focus(void *c) {
    frame(c)->Focus();
}
void minimize(void *c) {
    frame(c)->Minimize();
}
void maximize(void *c) {
    frame(c)->Maximize();
}
void restore(void *c) {
    frame(c)->Restore();
}
int isMaximized(void *c) {
    return frame(c)->IsMaximized() ? 1 : 0;
}
void close(void *c) {
    frame(c)->Close();
}
int dragAppWindow(void *c) {
    return frame(c)->StartDrag() ? 0 : 1;
}
void setFullScreen(void *c, int flag) {
    frame(c)->SetFullScreen(flag != 0);
}
int isFullScreen(void *c) {
    return frame(c)->IsFullScreen() ? 1 : 0;
}
void frameMetrics(void *c, KelmarFrameMetrics *out) {
    if (out)
        *out = frame(c)->Metrics();
}

} // namespace api

RECT WorkAreaUnderCursor() {
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

} // namespace

WindowFrame::WindowFrame()
    : m_api{KELMAR_WINDOW_FRAME_API_VERSION,
            this,
            api::isLoaded,
            api::getAppWindow,
            api::isDpiAware,
            api::setWindowCanBeShown,
            api::setMinSize,
            api::setSize,
            api::center,
            api::show,
            api::focus,
            api::minimize,
            api::maximize,
            api::restore,
            api::isMaximized,
            api::close,
            api::dragAppWindow,
            api::setFullScreen,
            api::isFullScreen,
            api::frameMetrics} {}

void WindowFrame::Configure(unsigned int flags) {
    m_customFrame = (flags & kCustomFrame) != 0;
    m_canBeShown = (flags & kHiddenAtStart) == 0;
}

void WindowFrame::Attach(HWND window) {
    m_window = window;
    if (m_customFrame) {
        // A one-pixel sliver of frame keeps the system's shadow around the borderless window.
        const MARGINS margins{0, 0, 1, 0};
        DwmExtendFrameIntoClientArea(window, &margins);
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Center();
}

void WindowFrame::Detach() {
    m_window = nullptr;
    m_fullScreen = false;
}

bool WindowFrame::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                LRESULT *result) {
    switch (message) {
    case WM_NCCALCSIZE:
        if (!m_customFrame || !wparam)
            return false;
        // The whole window is client area. Maximised, the system places the frame off screen:
        // keep the content inside the monitor by taking the border back.
        if (IsZoomed(window) && !m_fullScreen) {
            auto *params = reinterpret_cast<NCCALCSIZE_PARAMS *>(lparam);
            const int border = ResizeBorder(window);
            params->rgrc[0].left += border;
            params->rgrc[0].top += border;
            params->rgrc[0].right -= border;
            params->rgrc[0].bottom -= border;
        }
        *result = 0;
        return true;
    case WM_NCHITTEST:
        if (!m_customFrame)
            return false;
        *result = HitTest(window, lparam);
        return true;
    case WM_GETMINMAXINFO: {
        auto *info = reinterpret_cast<MINMAXINFO *>(lparam);
        info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, ToPhysical(m_minSize.cx));
        info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, ToPhysical(m_minSize.cy));
        *result = 0;
        return true;
    }
    case WM_WINDOWPOSCHANGING:
        // Every way of showing the window passes here, the app's own ShowWindow calls included.
        if (!m_canBeShown)
            reinterpret_cast<WINDOWPOS *>(lparam)->flags &= ~UINT(SWP_SHOWWINDOW);
        return false;
    }
    return false;
}

void WindowFrame::Show() {
    if (m_window && m_canBeShown)
        ShowWindow(m_window, SW_SHOWNORMAL);
}

void WindowFrame::SetMinSize(int width, int height) {
    m_minSize = SIZE{std::max(0, width), std::max(0, height)};
    if (!m_window)
        return;
    RECT bounds{};
    GetWindowRect(m_window, &bounds);
    const int minWidth = ToPhysical(m_minSize.cx);
    const int minHeight = ToPhysical(m_minSize.cy);
    if (bounds.right - bounds.left < minWidth || bounds.bottom - bounds.top < minHeight)
        SetWindowPos(m_window, nullptr, 0, 0, std::max<int>(bounds.right - bounds.left, minWidth),
                     std::max<int>(bounds.bottom - bounds.top, minHeight),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowFrame::SetSize(int width, int height) {
    if (!m_window)
        return;
    SetWindowPos(m_window, nullptr, 0, 0, ToPhysical(std::max<int>(width, m_minSize.cx)),
                 ToPhysical(std::max<int>(height, m_minSize.cy)),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowFrame::Center() {
    if (!m_window)
        return;
    RECT bounds{};
    GetWindowRect(m_window, &bounds);
    const RECT work = WorkAreaUnderCursor();
    const LONG width = bounds.right - bounds.left;
    const LONG height = bounds.bottom - bounds.top;
    SetWindowPos(m_window, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowFrame::Focus() {
    if (!m_window)
        return;
    SetForegroundWindow(m_window);
    SetActiveWindow(m_window);
}

void WindowFrame::Minimize() {
    if (m_window)
        ShowWindow(m_window, SW_MINIMIZE);
}

void WindowFrame::Maximize() {
    if (m_window)
        ShowWindow(m_window, SW_MAXIMIZE);
}

void WindowFrame::Restore() {
    if (m_window)
        ShowWindow(m_window, SW_RESTORE);
}

bool WindowFrame::IsMaximized() const {
    return m_window && IsZoomed(m_window);
}

void WindowFrame::Close() {
    // A request like the user's, so the app and the window base see the usual WM_CLOSE.
    if (m_window)
        PostMessageW(m_window, WM_CLOSE, 0, 0);
}

bool WindowFrame::StartDrag() {
    if (!m_window || m_fullScreen)
        return false;
    // A press on the caption as the system sees it: its move loop follows the mouse until the
    // button is released.
    POINT cursor{};
    GetCursorPos(&cursor);
    ReleaseCapture();
    return PostMessageW(m_window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
}

void WindowFrame::SetFullScreen(bool fullScreen) {
    if (!m_window || fullScreen == m_fullScreen)
        return;
    if (fullScreen) {
        m_styleBeforeFullScreen = GetWindowLongPtrW(m_window, GWL_STYLE);
        m_placementBeforeFullScreen.length = sizeof(m_placementBeforeFullScreen);
        GetWindowPlacement(m_window, &m_placementBeforeFullScreen);
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        GetMonitorInfoW(MonitorFromWindow(m_window, MONITOR_DEFAULTTONEAREST), &info);
        m_fullScreen = true;
        SetWindowLongPtrW(m_window, GWL_STYLE,
                          (m_styleBeforeFullScreen & ~LONG_PTR(WS_OVERLAPPEDWINDOW)) | WS_POPUP);
        SetWindowPos(m_window, HWND_TOP, info.rcMonitor.left, info.rcMonitor.top,
                     info.rcMonitor.right - info.rcMonitor.left,
                     info.rcMonitor.bottom - info.rcMonitor.top,
                     SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    } else {
        m_fullScreen = false;
        SetWindowLongPtrW(m_window, GWL_STYLE, m_styleBeforeFullScreen);
        SetWindowPlacement(m_window, &m_placementBeforeFullScreen);
        SetWindowPos(m_window, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    }
}

KelmarFrameMetrics WindowFrame::Metrics() const {
    const UINT dpi = Dpi();
    return KelmarFrameMetrics{int(dpi), GetSystemMetricsForDpi(SM_CYSIZEFRAME, dpi),
                              GetSystemMetricsForDpi(SM_CYCAPTION, dpi),
                              GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi),
                              GetSystemMetricsForDpi(SM_CXBORDER, dpi)};
}

UINT WindowFrame::Dpi() const {
    const UINT dpi = m_window ? GetDpiForWindow(m_window) : 0;
    return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

int WindowFrame::ToPhysical(int logical) const {
    return MulDiv(logical, int(Dpi()), USER_DEFAULT_SCREEN_DPI);
}

int WindowFrame::ResizeBorder(HWND window) const {
    const UINT dpi = GetDpiForWindow(window);
    return GetSystemMetricsForDpi(SM_CXSIZEFRAME, dpi ? dpi : USER_DEFAULT_SCREEN_DPI) +
           GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi ? dpi : USER_DEFAULT_SCREEN_DPI);
}

LRESULT WindowFrame::HitTest(HWND window, LPARAM lparam) const {
    if (IsZoomed(window) || m_fullScreen)
        return HTCLIENT;
    RECT bounds{};
    GetWindowRect(window, &bounds);
    // Screen coordinates, signed: monitors left of or above the primary one are negative.
    const POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    if (!PtInRect(&bounds, point))
        return HTNOWHERE;
    // The app draws the caption and asks for the drag itself; only the edges are the system's.
    const int border = ResizeBorder(window);
    const bool left = point.x < bounds.left + border;
    const bool right = point.x >= bounds.right - border;
    const bool top = point.y < bounds.top + border;
    const bool bottom = point.y >= bounds.bottom - border;
    if (top)
        return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (bottom)
        return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left)
        return HTLEFT;
    if (right)
        return HTRIGHT;
    return HTCLIENT;
}

} // namespace kelmar::win32
