// The base of the host's top-level window: one window class per process, creation scaled to the
// DPI of the window's monitor, messages routed to a virtual handler, one child filling the client
// area, and a title bar that follows the system's dark or light app mode.
#pragma once

#include <windows.h>

#include <string>

namespace kelmar::win32 {

class Win32Window {
public:
    struct Point {
        unsigned int x;
        unsigned int y;
    };
    struct Size {
        unsigned int width;
        unsigned int height;
    };

    // Seams over the system calls whose answer a test must choose: the DPI of a monitor and the
    // desktop window manager's attribute setter. Null restores the system's.
    using MonitorDpiQuery = UINT (*)(HMONITOR monitor);
    using DwmAttributeSetter = HRESULT (*)(HWND window, DWORD attribute, LPCVOID value, DWORD size);
    static void SetMonitorDpiQuery(MonitorDpiQuery query);
    static void SetDwmAttributeSetter(DwmAttributeSetter setter);

    // The class name of the main window.
    static const wchar_t *ClassName();

    Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;
    virtual ~Win32Window();

    // Creates the window, not yet visible. Origin and size are logical (96 DPI) units.
    bool OpenWindow(const std::wstring &title, const Point &origin, const Size &size);
    bool ShowNormal();
    // Destroys the window; with the last object alive, unregisters the class.
    void TearDown();
    // Makes `child` the content: it fills the client area and has the focus.
    void AttachChild(HWND child);
    RECT ClientBounds() const;
    HWND GetHandle() const { return m_window; }
    void SetQuitWhenClosed(bool quitWhenClosed) { m_quitWhenClosed = quitWhenClosed; }

    static LRESULT CALLBACK StaticWindowProc(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam);
    // Dark title bar when the system's apps use the dark mode; untouched when it cannot be read.
    static void ApplySystemTheme(HWND window);

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool AfterCreate() { return true; }
    virtual void BeforeTearDown() {}

private:
    bool m_quitWhenClosed = false;
    HWND m_window = nullptr;
    HWND m_child = nullptr;
};

} // namespace kelmar::win32
