// The host program `kelmar`: creates the application object and the hidden main window, loads
// the application library from the `data` folder next to the executable, hands it the
// command-line arguments (without the program name) and the window-frame table, and runs the
// event loop until the window closes.
#include "app_loader/app_loader.h"
#include "host_window.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelmar"));
    QApplication::setOrganizationName(QStringLiteral("Kelmar"));

    HostWindow window;

    // The library lies in the data folder next to the executable, under the file name the build
    // gives it; it is never unloaded, its widgets live in our window until the very end.
    kelmar::runner::AppLibrary library;
    if (!library.load(kelmar::runner::appLibraryPath(KELMAR_APP_LIBRARY_FILE))) {
        std::fprintf(stderr, "kelmar: %s\n", library.error().c_str());
        return 1;
    }

    // The arguments as given to us, without the program name. QApplication may have taken its own
    // options out of argv; what is left is the app's.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int result = library.run(arguments, window.api(), &window);
    if (result != 0)
        return result;
    return application.exec();
}
