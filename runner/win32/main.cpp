// The host program `kelmar` for Windows: a GUI-subsystem program without a console.
#include "host_main.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return kelmar::win32::RunHost(kelmar::win32::RunMessageLoop);
}
