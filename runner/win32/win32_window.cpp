#include "win32_window.h"

#include <dwmapi.h>
#include <shellscalingapi.h>

namespace kelmar::win32 {

namespace {

constexpr DWORD kImmersiveDarkModeAttribute = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr int kAppIconResource = 101;

UINT SystemMonitorDpi(HMONITOR monitor) {
    UINT dpiX = USER_DEFAULT_SCREEN_DPI;
    UINT dpiY = USER_DEFAULT_SCREEN_DPI;
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)))
        return USER_DEFAULT_SCREEN_DPI;
    return dpiX;
}

// Process-wide and touched only on the UI thread.
Win32Window::MonitorDpiQuery g_monitorDpi = SystemMonitorDpi;
Win32Window::DwmAttributeSetter g_setDwmAttribute = DwmSetWindowAttribute;
int g_liveWindows = 0;
bool g_classRegistered = false;

HINSTANCE ExecutableModule() {
    return GetModuleHandleW(nullptr);
}

void RegisterWindowClassOnce() {
    if (g_classRegistered)
        return;
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = Win32Window::StaticWindowProc;
    windowClass.hInstance = ExecutableModule();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kAppIconResource));
    windowClass.lpszClassName = Win32Window::ClassName();
    RegisterClassW(&windowClass);
    g_classRegistered = true;
}

// Without the function (before Windows 10 1607) the caption and borders simply do not scale.
void EnableNonClientDpiScalingIfPresent(HWND window) {
    HMODULE user32 = LoadLibraryExW(L"User32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!user32)
        return;
    using EnableFn = BOOL(WINAPI *)(HWND);
    auto enable = reinterpret_cast<EnableFn>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

int Scale(unsigned int logical, double factor) {
    return static_cast<int>(logical * factor);
}

} // namespace

void Win32Window::SetMonitorDpiQuery(MonitorDpiQuery query) {
    g_monitorDpi = query ? query : SystemMonitorDpi;
}

void Win32Window::SetDwmAttributeSetter(DwmAttributeSetter setter) {
    g_setDwmAttribute = setter ? setter : DwmSetWindowAttribute;
}

const wchar_t *Win32Window::ClassName() {
    return L"KELMAR_MAIN_WINDOW";
}

Win32Window::Win32Window() {
    ++g_liveWindows;
}

Win32Window::~Win32Window() {
    --g_liveWindows;
    TearDown();
}

bool Win32Window::OpenWindow(const std::wstring &title, const Point &origin, const Size &size) {
    TearDown();
    RegisterWindowClassOnce();

    const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    const HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const double factor = g_monitorDpi(monitor) / double(USER_DEFAULT_SCREEN_DPI);

    const HWND window =
        CreateWindowExW(0, ClassName(), title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, factor),
                        Scale(origin.y, factor), Scale(size.width, factor),
                        Scale(size.height, factor), nullptr, nullptr, ExecutableModule(), this);
    if (!window)
        return false;
    ApplySystemTheme(window);
    return AfterCreate();
}

bool Win32Window::ShowNormal() {
    return ShowWindow(m_window, SW_SHOWNORMAL);
}

void Win32Window::TearDown() {
    BeforeTearDown();
    if (m_window) {
        const HWND window = m_window;
        m_window = nullptr;
        DestroyWindow(window);
    }
    if (g_liveWindows == 0 && g_classRegistered) {
        UnregisterClassW(ClassName(), nullptr);
        g_classRegistered = false;
    }
}

void Win32Window::AttachChild(HWND child) {
    m_child = child;
    SetParent(child, m_window);
    const RECT bounds = ClientBounds();
    MoveWindow(child, bounds.left, bounds.top, bounds.right - bounds.left,
               bounds.bottom - bounds.top, TRUE);
    SetFocus(child);
}

RECT Win32Window::ClientBounds() const {
    RECT bounds{};
    GetClientRect(m_window, &bounds);
    return bounds;
}

LRESULT CALLBACK Win32Window::StaticWindowProc(HWND window, UINT message, WPARAM wparam,
                                               LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        EnableNonClientDpiScalingIfPresent(window);
        self->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY)
        // The last message of the window: nothing may reach the object through it afterwards.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (self)
        return self->HandleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_DESTROY:
        m_window = nullptr;
        TearDown();
        if (m_quitWhenClosed)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (m_child) {
            const RECT bounds = ClientBounds();
            MoveWindow(m_child, bounds.left, bounds.top, bounds.right - bounds.left,
                       bounds.bottom - bounds.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (m_child)
            SetFocus(m_child);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window);
        return 0;
    }
    // The window's own handle: during WM_NCDESTROY ours is already forgotten.
    return DefWindowProcW(window, message, wparam, lparam);
}

void Win32Window::ApplySystemTheme(HWND window) {
    DWORD lightTheme = 0;
    DWORD size = sizeof(lightTheme);
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
    if (status != ERROR_SUCCESS)
        return;
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    g_setDwmAttribute(window, kImmersiveDarkModeAttribute, &dark, sizeof(dark));
}

} // namespace kelmar::win32
