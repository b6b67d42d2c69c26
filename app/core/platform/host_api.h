// The contract between the host program `kelmar` and the application library `app`.
//
// The host creates the application object and the main window (hidden), loads `app` from the
// `data` folder next to its executable, and calls `kelmar_app_main` once. The app builds its root
// view into that window and acts on the window only through the table below, so that the Windows
// host can answer with native calls while the portable host answers with Qt's window functions.
//
// Plain C types only: the host includes nothing else of the app.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
class QWidget;
extern "C" {
#else
typedef struct QWidget QWidget;
#endif

#define KELMAR_WINDOW_FRAME_API_VERSION 1

// System metrics of the window frame in physical pixels, as the Windows host reads them
// (GetSystemMetrics / GetSystemMetricsForDpi). The portable host reports the Windows 10 defaults
// at 96 DPI so that the title bar keeps the same proportions everywhere.
typedef struct KelmarFrameMetrics {
    int dpi;            // dots per inch of the window's monitor; 96 when not DPI-aware
    int cySizeFrame;    // SM_CYSIZEFRAME
    int cyCaption;      // SM_CYCAPTION
    int cxPaddedBorder; // SM_CXPADDEDBORDER
    int cxBorder;       // SM_CXBORDER
} KelmarFrameMetrics;

// Every function takes `context` as its first argument. Sizes are logical pixels.
typedef struct KelmarWindowFrameApi {
    int version; // KELMAR_WINDOW_FRAME_API_VERSION
    void *context;

    int (*isLoaded)(void *context);          // 1 once the main window exists
    intptr_t (*getAppWindow)(void *context); // native handle of the main window (0 if none)
    int (*isDpiAware)(void *context);        // 1 when metrics are read per DPI
    void (*setWindowCanBeShown)(void *context, int flag);
    void (*setMinSize)(void *context, int width, int height);
    void (*setSize)(void *context, int width, int height);
    void (*center)(void *context); // centre on the window's screen
    void (*show)(void *context);   // only after setWindowCanBeShown(1)
    void (*focus)(void *context);  // once the window is exposed
    void (*minimize)(void *context);
    void (*maximize)(void *context);
    void (*restore)(void *context);
    int (*isMaximized)(void *context);
    void (*close)(void *context);        // a close request, handled like any other
    int (*dragAppWindow)(void *context); // 0: the system move loop started; else an error
    void (*setFullScreen)(void *context, int flag);
    int (*isFullScreen)(void *context);
    void (*frameMetrics)(void *context, KelmarFrameMetrics *out);
} KelmarWindowFrameApi;

// The app's one entry point. `argv` holds the command-line arguments without the program name
// (argc may be 0). `frame` may be null (the app then acts on `mainWindow` with Qt directly).
// Returns 0 when start-up has been scheduled; the host then runs the event loop. A non-zero
// result means the app could not start and the host should exit with it.
typedef int (*KelmarAppMainFn)(int argc, char **argv, const KelmarWindowFrameApi *frame,
                               QWidget *mainWindow);

#define KELMAR_APP_MAIN_SYMBOL "kelmar_app_main"

#ifdef __cplusplus
}
#endif
