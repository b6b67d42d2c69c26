// The application library's entry point, called once by the host program, and the bring-up
// order of the start-up.
#include "core/app/home_screen.h"
#include "core/app/my_app.h"
#include "core/app/shell_hooks.h"
#include "core/app/startup.h"
#include "core/app/startup_probe.h"
#include "core/app/window_ready_action.h"
#include "core/platform/host_api.h"
#include "core/platform/local_video_room_client.h"
#include "core/platform/preferences.h"
#include "core/platform/window_frame.h"
#include "core/services/one_signal_service.h"
#include "core/theme/app_theme.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QVBoxLayout>

#include <ctime>
#include <exception>
#include <stdexcept>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kelmar::app {

namespace {

QStringList &arguments() {
    static QStringList list;
    return list;
}

QCoro::Task<> initializePushNotifications() {
    try {
        auto initializeTask = OneSignalService::instance().initialize();
        co_await initializeTask;
    } catch (const std::exception &e) {
        qWarning().noquote().nospace() << "Push notification initialization failed: " << e.what();
    }
}

void placeInWindow(QWidget *mainWindow, QWidget *rootView) {
    auto *layout = mainWindow->layout();
    if (!layout) {
        layout = new QVBoxLayout(mainWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(rootView);
}

// Nothing after a failed step runs, and a hidden window would leave the user with nothing: say
// what went wrong and end the program.
void reportStartupFailure(const QString &reason) {
    qCritical().noquote() << "Kelmar could not start:" << reason;
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Kelmar"),
                                QStringLiteral("Kelmar could not start.\n\n%1").arg(reason));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, qApp, [] { QCoreApplication::exit(1); });
    box->open();
}

QCoro::Task<> runStartup(QWidget *mainWindow, std::unique_ptr<platform::WindowFrame> frame) {
    try {
        auto startApplicationTask = startApplication(mainWindow, std::move(frame));
        co_await startApplicationTask;
    } catch (const std::exception &e) {
        reportStartupFailure(QString::fromUtf8(e.what()));
    } catch (...) {
        reportStartupFailure(QStringLiteral("unknown error"));
    }
}

} // namespace

const QStringList &entryArguments() {
    return arguments();
}

void setEntryArguments(const QStringList &list) {
    arguments() = list;
}

QCoro::Task<MyApp *> startApplication(QWidget *mainWindow,
                                      std::unique_ptr<platform::WindowFrame> frame) {
    // 1. The UI toolkit: the host created the application object; nothing can run without it.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw std::runtime_error("no QApplication");
    // 2. Screen orientation has no meaning on the desktop.
    // 3. The window manager: every later window call goes through this frame.
    platform::replaceWindowFrame(std::move(frame));
    QPointer<QWidget> window(mainWindow);
    // The live rooms' media client: only its loader now, the media plugin with the first room.
    platform::installLocalVideoRoomClient();

    // 4. The one backend client. Its stored session (a credential-store read, whose first use
    // looks for the system's secret services, and a refresh over the network) is restored once
    // the first frame is drawn: that frame does not wait for it, the first-screen resolution does.
    // A promise dropped unkept (start-up failed, or the window-ready action went unrun) is
    // cancelled, and that begins the restore too.
    auto firstFrameDrawn = std::make_shared<QPromise<void>>();
    firstFrameDrawn->start();
    auto initializeBackendClientTask = initializeBackendClient(firstFrameDrawn->future());
    co_await initializeBackendClientTask;
    // 5 and 6. The cached theme, and the root provider scope started with it.
    if (!platform::preferences().isAvailable())
        throw std::runtime_error("the local preferences cannot be read");
    co_await loadThemeAndStartProviderScope();
    if (!window)
        throw std::runtime_error("the main window is gone");

    // The root view, shown at once (inside the still hidden window). The splash draws neither
    // text nor styled widgets: the fonts and the style sheet follow once it is on screen.
    const QString address = launchAddress();
    const bool styleAfterFirstFrame = chooseHomeScreen(address) == HomeScreen::Splash;
    if (styleAfterFirstFrame)
        core::AppTheme::holdBackTextAndStyle();
    mainWindow->setWindowTitle(QStringLiteral("Kelmar"));
    auto *root = new MyApp(address, mainWindow);
    placeInWindow(mainWindow, root);

    // 7. The push hook, not awaited.
    initializePushNotifications();

    // 8. The window-ready action: after the first frame, size, centre, show and focus.
    auto *ready = new WindowReadyAction(root, platform::windowFrame());
    QObject::connect(ready, &WindowReadyAction::ran, ready,
                     [firstFrameDrawn] { firstFrameDrawn->finish(); });
    QTimer::singleShot(0, ready, &WindowReadyAction::drawFirstFrame);
    if (styleAfterFirstFrame) {
        // After that paint, not inside it; and at the latest when a window that never draws on
        // screen has been shown anyway.
        QObject::connect(ready, &WindowReadyAction::shownFrameDrawn, ready,
                         [] { QTimer::singleShot(0, qApp, &core::AppTheme::releaseTextAndStyle); });
        QTimer::singleShot(2 * kFirstFrameFallback, qApp, &core::AppTheme::releaseTextAndStyle);
    }
    co_return root;
}

} // namespace kelmar::app

extern "C" Q_DECL_EXPORT int
kelmar_app_main(int argc, char **argv, const KelmarWindowFrameApi *frame, QWidget *mainWindow) {
    using namespace kelmar;
    if (!mainWindow || !QCoreApplication::instance())
        return 2;
#if defined(__GLIBC__)
    // Pictures are decoded, scaled and dropped in blocks of megabytes. glibc raises its mmap
    // threshold after the first such block is freed and from then on serves them from the heap,
    // which keeps the freed megabytes resident; a fixed threshold gives each one back.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Without TZ, glibc looks at /etc/localtime again on every local-time conversion (a year's
    // report makes hundreds of thousands); naming that file keeps the same zone, read once.
    if (qEnvironmentVariableIsEmpty("TZ")) {
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
#endif
    // The Windows host hands over UTF-8, as do Linux terminals.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromUtf8(argv[i]));
    app::setEntryArguments(arguments);
    app::reportStartupValue("entry-arguments", app::entryArguments().join(QLatin1Char('|')));

    std::unique_ptr<platform::WindowFrame> windowFrame;
    if (platform::HostWindowFrame::isUsable(frame))
        windowFrame = std::make_unique<platform::HostWindowFrame>(frame);
    else
        windowFrame = std::make_unique<platform::QtWindowFrame>(mainWindow);
    app::runStartup(mainWindow, std::move(windowFrame));
    return 0;
}
