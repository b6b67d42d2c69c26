#include "engine_host_window.h"

#include <utility>

namespace kelmar::win32 {

EngineHostWindow::EngineHostWindow(EngineProject project)
    : m_project(std::move(project)) {}

EngineHostWindow::~EngineHostWindow() {
    TearDown();
}

LRESULT EngineHostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    LRESULT result = 0;
    if (m_frame.HandleMessage(window, message, wparam, lparam, &result))
        return result;
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

bool EngineHostWindow::AfterCreate() {
    if (!Win32Window::AfterCreate())
        return false;
    m_frame.Attach(GetHandle());
    if (!m_app.load(m_project.dataFolder / kAppLibraryFile))
        return false;
    // The app builds its start-up on the event loop and shows the window through the table once
    // its first frame is drawn; without a Qt for Windows build there is no Qt window to pass.
    return m_app.run(m_project.entryArguments, m_frame.Api(), nullptr) == 0;
}

void EngineHostWindow::BeforeTearDown() {
    // The app may still hold the table: from now on its calls find no window and do nothing.
    m_frame.Detach();
    Win32Window::BeforeTearDown();
}

} // namespace kelmar::win32
