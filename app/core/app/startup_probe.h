// Start-up timing for the start-up benchmark. With KELMAR_STARTUP_PROBE set, the first paint of
// the root view and its first paint on screen are printed to stderr as
// "first-frame-ms N" and "shown-frame-ms N", milliseconds since the process started. The
// variable may carry the launch time itself (milliseconds since the epoch), which the benchmark
// sets just before it starts the program; otherwise the process's start time is read from the
// system where it can be.
#pragma once

#include <QString>

namespace kelmar::app {

bool startupProbeEnabled();
// Milliseconds since the process (or the given launch time) started; -1 when unknown.
qint64 millisecondsSinceStart();
void reportStartupMark(const char *name);
// A named value on the same channel ("window-size 1440x900").
void reportStartupValue(const char *name, const QString &value);

} // namespace kelmar::app
