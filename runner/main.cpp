// The host program `kelmar`: creates the application object and the hidden main window, loads
// the application library from the `data` folder next to the executable, hands it the
// command-line arguments (without the program name) and the window-frame table, and runs the
// event loop until the window closes.
#include "host_window.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>

#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelmar"));
    QApplication::setOrganizationName(QStringLiteral("Kelmar"));

    HostWindow window;

    // Never unloaded: the app's widgets live in our window until the very end.
    QLibrary library(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app")));
    if (!library.load()) {
        std::fprintf(stderr, "kelmar: cannot load the application library: %s\n",
                     qPrintable(library.errorString()));
        return 1;
    }
    const auto entry = reinterpret_cast<KelmarAppMainFn>(library.resolve(KELMAR_APP_MAIN_SYMBOL));
    if (!entry) {
        std::fprintf(stderr, "kelmar: the application library has no entry point %s\n",
                     KELMAR_APP_MAIN_SYMBOL);
        return 1;
    }

    // The arguments as given to us, without the program name. QApplication may have taken its own
    // options out of argv; what is left is the app's.
    std::vector<char *> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    arguments.push_back(nullptr);
    const int result = entry(int(arguments.size()) - 1, arguments.data(), window.api(), &window);
    if (result != 0)
        return result;
    return application.exec();
}
