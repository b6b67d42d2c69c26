// Start-up of the application inside the host's main window, in its fixed bring-up order.
#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

class QWidget;

namespace kelmar::platform {
class WindowFrame;
}

namespace kelmar::app {

class MyApp;

// Brings the program up inside `mainWindow`, acting on the window through `frame` (installed as
// the process-wide window frame). Completes once the root view is built and the window-ready
// action is registered; the window is shown after the root view's first frame. Throws when the
// backend client or the local preferences cannot be set up.
QCoro::Task<MyApp *> startApplication(QWidget *mainWindow,
                                      std::unique_ptr<platform::WindowFrame> frame);

// The host's command-line arguments without the program name.
const QStringList &entryArguments();
// Set once by the entry point before start-up (and by tests).
void setEntryArguments(const QStringList &arguments);

} // namespace kelmar::app
