// A stand-in for `app` that kelmar.exe loads from its data folder: it records what the host
// handed over and, once the run loop turns, drives the window-frame table and records what each
// call did to the window. The record (data\record.txt, "key value" lines) is read by the test.
#include "host_api.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Runs in two stages on one thread. The entry point opens the record, writes down the arguments
// and the window's state, sets a timer and returns; the host's message loop then dispatches Drive,
// which takes the window through its states, closes the record and finally the window. The two
// globals carry the frame table and the open file from the first stage to the second, so the table
// must stay valid after the entry point has returned.
const KelmarWindowFrameApi *g_frame = nullptr;
// Open from the entry point until the end of Drive; Record writes to it without a null check.
FILE *g_record = nullptr;

// Looks up the module by an address inside it, because a null module would name the executable
// instead of this library. With the library at data\app.dll the result is data\record.txt. The
// reference count stays unchanged, so nothing has to be released.
std::wstring RecordPath() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&RecordPath), &self);
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + L"record.txt";
}

// The reader splits at the first space, so a key must not contain one, while a value may. Flushing
// each line keeps the earlier steps on disk if the process is terminated halfway.
void Record(const char *key, const std::string &value) {
    std::fprintf(g_record, "%s %s\n", key, value.c_str());
    std::fflush(g_record);
}

void Record(const char *key, long value) {
    Record(key, std::to_string(value));
}

// Keeps spaces and non-ASCII bytes intact in the line format: "last" becomes 6c617374, and an
// empty text becomes "-". The unsigned type matters, as a negative char would be widened and print
// as ff.
std::string Hex(const char *text) {
    std::string hex;
    char digits[3];
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; ++c) {
        std::snprintf(digits, sizeof(digits), "%02x", *c);
        hex += digits;
    }
    return hex.empty() ? "-" : hex;
}

// Gives screen coordinates as left,top,WIDTHxHEIGHT; the test cuts the size out after the last
// comma.
std::string Bounds(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

void CALLBACK Drive(HWND, UINT, UINT_PTR timer, DWORD) {
    // A timer repeats until killed, and a second run would find the record closed. Without a
    // window the system chose the id, which arrives as the parameter.
    KillTimer(nullptr, timer);
    const KelmarWindowFrameApi &f = *g_frame;
    void *c = f.context;
    const HWND window = reinterpret_cast<HWND>(f.getAppWindow(c));

    // Every way of showing it is held back until the app allows it.
    f.show(c);
    // These two calls go past the table straight to the system, so the hold must work on the
    // window itself.
    ShowWindow(window, SW_SHOWNORMAL);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    Record("visible-before-allowed", IsWindowVisible(window));

    // The borderless frame: the whole window is client area, the edges resize it.
    RECT client{};
    GetClientRect(window, &client);
    Record("client", std::to_string(client.right) + "x" + std::to_string(client.bottom));
    Record("initial", Bounds(window));
    RECT r{};
    GetWindowRect(window, &r);
    // WM_NCHITTEST takes screen coordinates, hence the window rectangle and not the client one.
    const LONG midX = (r.left + r.right) / 2;
    const LONG midY = (r.top + r.bottom) / 2;
    Record("hit-centre", long(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(midX, midY))));
    Record("hit-top-left", long(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(r.left, r.top))));
    // The right and bottom of a RECT lie just outside the window, so the last pixel is one less.
    Record("hit-right", long(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(r.right - 1, midY))));
    Record("hit-bottom",
           long(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(midX, r.bottom - 1))));

    f.setWindowCanBeShown(c, 1);
    f.show(c);
    Record("visible-after-show", IsWindowVisible(window));

    f.setMinSize(c, 1100, 700);
    // Smaller than the minimum on purpose: the test expects 1100x700 at 96 DPI and 1650x1050 at
    // 144.
    f.setSize(c, 800, 600);
    Record("size-below-minimum", Bounds(window));
    f.setSize(c, 1440, 900);
    // These bounds are the reference: leaving the maximized and the full-screen state must both
    // come back to them.
    f.center(c);
    Record("centred", Bounds(window));

    f.maximize(c);
    // Records the table's answer next to the system's own, so a disagreement shows.
    Record("maximized", std::to_string(f.isMaximized(c)) + "," + std::to_string(IsZoomed(window)));
    f.restore(c);
    Record("restored", std::to_string(f.isMaximized(c)) + " " + Bounds(window));

    f.minimize(c);
    Record("minimized", long(IsIconic(window)));
    f.restore(c);

    f.setFullScreen(c, 1);
    Record("full-screen", std::to_string(f.isFullScreen(c)) + " " + Bounds(window));
    f.setFullScreen(c, 0);
    Record("windowed", std::to_string(f.isFullScreen(c)) + " " + Bounds(window));

    KelmarFrameMetrics metrics{};
    f.frameMetrics(c, &metrics);
    // The order of the fields must match Metrics() in the test, which compares whole strings.
    Record("metrics", std::to_string(metrics.dpi) + "," + std::to_string(metrics.cySizeFrame) +
                          "," + std::to_string(metrics.cyCaption) + "," +
                          std::to_string(metrics.cxPaddedBorder) + "," +
                          std::to_string(metrics.cxBorder));
    Record("window-dpi", long(GetDpiForWindow(window)));

    // Written last, as proof that the steps before it were reached; the file is closed before the
    // window, since closing ends the host.
    Record("closing", 1);
    std::fclose(g_record);
    g_record = nullptr;
    f.close(c);
}

} // namespace

extern "C" __declspec(dllexport) int kelmar_app_main(int argc, char **argv,
                                                     const KelmarWindowFrameApi *frame,
                                                     QWidget *mainWindow) {
    g_record = _wfopen(RecordPath().c_str(), L"w");
    if (!g_record)
        return 3;
    Record("argc", argc);
    for (int i = 0; i < argc; ++i)
        Record(("arg" + std::to_string(i)).c_str(), Hex(argv[i]));
    // Reads one element past the last argument, so the array must have argc + 1 entries.
    Record("argv-terminated", argv[argc] == nullptr);
    Record("qt-window", mainWindow != nullptr);
    // Checked before any function of the table is called, but after the arguments are recorded, so
    // those can still be read on a mismatch.
    if (!frame || frame->version != KELMAR_WINDOW_FRAME_API_VERSION)
        return 4;
    g_frame = frame;
    const HWND window = reinterpret_cast<HWND>(frame->getAppWindow(frame->context));
    Record("loaded", frame->isLoaded(frame->context));
    Record("dpi-aware", frame->isDpiAware(frame->context));
    Record("visible-at-entry", IsWindowVisible(window));
    // Like the real app: start-up continues on the run loop.
    SetTimer(nullptr, 0, 0, Drive);
    return 0;
}
