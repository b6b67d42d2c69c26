#include "app_loader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kelmar::runner {

namespace {

// For messages only: UTF-8 on every system, never an exception for a name the code page lacks.
std::string displayPath(const std::filesystem::path &path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

#ifdef _WIN32

void *openLibrary(const std::filesystem::path &path, std::string &error) {
    // The full path, and for the library's own imports its folder and System32: neither the
    // working directory nor PATH can slip other code in.
    HMODULE module = LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module)
        error =
            "cannot load " + displayPath(path) + " (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void *>(module);
}

void *findSymbol(void *handle, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void closeLibrary(void *handle) {
    FreeLibrary(static_cast<HMODULE>(handle));
}

#else

void *openLibrary(const std::filesystem::path &path, std::string &error) {
    // Lazy binding, as the host always loaded it: the large library starts faster.
    void *handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        const char *reason = dlerror();
        error = reason ? reason : "cannot load " + displayPath(path);
    }
    return handle;
}

void *findSymbol(void *handle, const char *name) {
    return dlsym(handle, name);
}

void closeLibrary(void *handle) {
    dlclose(handle);
}

#endif

} // namespace

std::filesystem::path executableFolder() {
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            return {};
        // A full buffer means the path was cut: try again with more room.
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::filesystem::path(buffer).parent_path();
#else
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
#endif
}

std::filesystem::path appLibraryPath(const std::filesystem::path &libraryFileName) {
    const auto folder = executableFolder();
    if (folder.empty())
        return {};
    return folder / "data" / libraryFileName;
}

bool AppLibrary::load(const std::filesystem::path &libraryPath) {
    m_error.clear();
    if (libraryPath.empty() || !libraryPath.is_absolute()) {
        m_error = "the application library needs a full path";
        return false;
    }
    void *handle = openLibrary(libraryPath, m_error);
    if (!handle)
        return false;
    auto entry = reinterpret_cast<KelmarAppMainFn>(findSymbol(handle, KELMAR_APP_MAIN_SYMBOL));
    if (!entry) {
        m_error = "the application library has no entry point " KELMAR_APP_MAIN_SYMBOL;
        closeLibrary(handle);
        return false;
    }
    m_handle = handle;
    m_entry = entry;
    return true;
}

int AppLibrary::run(const std::vector<std::string> &arguments, const KelmarWindowFrameApi *frame,
                    QWidget *mainWindow) const {
    if (!m_entry)
        return 1;
    // The entry point gets C strings; `arguments` outlives the call and the app copies what it
    // keeps.
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    return m_entry(int(arguments.size()), argv.data(), frame, mainWindow);
}

} // namespace kelmar::runner
