// The steps of the host's entry point, with the run loop as a parameter: GetMessageW's loop in
// this build, QApplication's (which pumps the same messages and ends on the quit message) under Qt.
#pragma once

namespace kelmar::win32 {

using RunLoop = int (*)();

// Gets, translates and dispatches the thread's messages until the quit message.
int RunMessageLoop();

// COM apartment, project, arguments, window, run loop. Returns the process's exit code: 0 after
// a normal run, 1 when the window or the app cannot be started.
int RunHost(RunLoop runLoop);

} // namespace kelmar::win32
