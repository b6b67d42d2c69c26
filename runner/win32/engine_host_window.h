// The main window of the Windows host: the window base with the app's frame, which starts the
// application library `app` once the (still hidden) window exists and hands it the frame table.
#pragma once

#include "../app_loader/app_loader.h"
#include "win32_window.h"
#include "window_frame.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kelmar::win32 {

// What the app is started from: the data folder and the entry arguments.
struct EngineProject {
    std::filesystem::path dataFolder;
    std::vector<std::string> entryArguments;
};

// The library's file name as the Windows build names it.
inline constexpr wchar_t kAppLibraryFile[] = L"app.dll";

class EngineHostWindow : public Win32Window {
public:
    explicit EngineHostWindow(EngineProject project);
    ~EngineHostWindow() override;

    // Frame flags (WindowFrame::kCustomFrame, kHiddenAtStart); before OpenWindow.
    void ConfigureFrame(unsigned int flags) { m_frame.Configure(flags); }

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool AfterCreate() override;
    void BeforeTearDown() override;

private:
    EngineProject m_project;
    WindowFrame m_frame;
    runner::AppLibrary m_app;
};

} // namespace kelmar::win32
