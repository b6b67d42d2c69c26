#include "host_main.h"

#include "engine_host_window.h"
#include "entry_arguments.h"

#include <objbase.h>

namespace kelmar::win32 {

int RunMessageLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

int RunHost(RunLoop runLoop) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int exitCode = 1;
    {
        // The data folder beside the executable, never one relative to the working directory:
        // that would load code from wherever the program was started.
        EngineProject project{runner::executableFolder() / L"data", CollectEntryArguments()};
        EngineHostWindow window(std::move(project));
        window.ConfigureFrame(WindowFrame::kCustomFrame | WindowFrame::kHiddenAtStart);
        if (window.OpenWindow(L"Kelmar", {10, 10}, {1440, 900})) {
            window.SetQuitWhenClosed(true);
            runLoop();
            exitCode = 0;
        }
    }
    CoUninitialize();
    return exitCode;
}

} // namespace kelmar::win32
