// Loading the application library `app`, shared by the Linux host (dlopen) and the Windows host
// (LoadLibraryExW). Plain C++ on the host contract: no Qt, so the Win32 build can use it as is.
#pragma once

#include "../../app/core/platform/host_api.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kelmar::runner {

// The folder that holds the running executable, whatever the working directory is. Empty when
// the system cannot tell.
std::filesystem::path executableFolder();

// `data/<libraryFileName>` next to the executable: code is never loaded from the working
// directory, which is wherever the program happened to be started.
std::filesystem::path appLibraryPath(const std::filesystem::path &libraryFileName);

class AppLibrary {
public:
    // Loads the library by its full path and resolves `kelmar_app_main`. On Windows the library's
    // own imports are searched in its folder and the system folder only. Returns false with
    // error() set when the file cannot be loaded or lacks the entry point; a library loaded
    // without its entry point is released again.
    bool load(const std::filesystem::path &libraryPath);

    bool isLoaded() const { return m_entry != nullptr; }
    const std::string &error() const { return m_error; }

    // Calls the entry point with `arguments` (UTF-8, without the program name) and returns its
    // result. The library stays loaded for the rest of the process: its code runs in our window
    // until the very end.
    int run(const std::vector<std::string> &arguments, const KelmarWindowFrameApi *frame,
            QWidget *mainWindow) const;

private:
    void *m_handle = nullptr;
    KelmarAppMainFn m_entry = nullptr;
    std::string m_error;
};

} // namespace kelmar::runner
