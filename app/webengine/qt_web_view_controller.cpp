/*
 * Runs a Qt WebEngine view behind the WebViewController interface and exports the table through
 * which a host creates it. Control starts in initialize(), which checks for the helper process,
 * prepares the environment, builds the view with its page and waits for a blank page to load.
 * Until then there is no view: the setters and loadUrl() throw, while reload() does nothing. The
 * view and page call back into the controller for the popup policy and the navigation rule, so the
 * controller has to outlive both.
 */
#include "webengine/qt_web_view_controller.h"

#include "core/platform/web_view_plugin.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <qcoro/qcorosignal.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kelmar::platform {

namespace {

bool runningAsRoot() {
#ifdef Q_OS_UNIX
    return geteuid() == 0;
#else
    return false;
#endif
}

// A configured path decides alone: if it is set but not executable, the result is false even when
// a helper sits in one of the default places. Otherwise Qt's library executables directory is
// tried first, then the application's own directory.
bool engineProcessPresent() {
    const QString configured = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
    if (!configured.isEmpty())
        return QFileInfo(configured).isExecutable();
    const QDir dir(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath));
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("QtWebEngineProcess.exe");
#else
    const QString name = QStringLiteral("QtWebEngineProcess");
#endif
    return QFileInfo(dir.filePath(name)).isExecutable() ||
           QFileInfo(QDir(QCoreApplication::applicationDirPath()).filePath(name)).isExecutable();
}

// A view whose pages may ask for new windows according to the controller's policy.
class PolicyWebView final : public QWebEngineView {
public:
    // Holds the address of the controller's policy, not its value, so a later
    // setPopupWindowPolicy() applies to the next window request.
    explicit PolicyWebView(const int *policy)
        : m_policy(policy) {}

protected:
    QWebEngineView *createWindow(QWebEnginePage::WebWindowType) override {
        // Same-window: the new window's navigation lands in this view. Otherwise the request
        // is refused (no separate browser windows inside the application).
        return *m_policy == 2 ? this : nullptr;
    }

private:
    const int *m_policy;
};

// A page that asks the controller's navigation rule before its main frame moves.
class RulePage final : public QWebEnginePage {
public:
    RulePage(const WebViewController *controller, QObject *parent)
        : QWebEnginePage(parent)
        , m_controller(controller) {}

protected:
    // Frames inside a page load without being asked about. A main frame moves only when the
    // controller decides Stay; otherwise the view keeps its current page.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override {
        return !isMainFrame || m_controller->decideNavigation(url) == NavigationDecision::Stay;
    }

private:
    const WebViewController *m_controller;
};

} // namespace

QtWebViewController::QtWebViewController() = default;

QtWebViewController::~QtWebViewController() {
    // The view may already be gone, deleted by a parent widget. The QPointer is then null and the
    // delete does nothing.
    delete m_view.data();
}

void QtWebViewController::prepareEnvironment() {
    if (runningAsRoot() && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        // Existing flags are kept: "--x" becomes "--x --disable-gpu", and an empty value becomes
        // just "--disable-gpu" after trimming. The check stops a second initialize() from adding
        // the flag again.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--disable-gpu"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --disable-gpu").trimmed());
    }
}

QCoro::Task<> QtWebViewController::initialize() {
    if (!engineProcessPresent())
        throw WebViewUnavailable("the web engine's helper process is missing");
    prepareEnvironment();
    auto *view = new PolicyWebView(&m_popupPolicy);
    // The view is the page's parent, so deleting the view deletes the page too.
    view->setPage(new RulePage(this, view));
    m_view = view;
    connect(view, &QWebEngineView::urlChanged, this, &WebViewController::urlChanged);

    // The engine counts as started once it has rendered a blank page.
    QPointer<QWebEngineView> guard(view);
    // Cleared before the handler below is connected, so that only a crash during this start
    // counts.
    m_engineCrashed = false;
    connect(view->page(), &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status != QWebEnginePage::NormalTerminationStatus)
                    m_engineCrashed = true;
            });
    view->setUrl(QUrl(QStringLiteral("about:blank")));
    // Yields an empty optional when startTimeout passes without the signal, otherwise the signal's
    // own success flag. Both have to be checked.
    auto signalTask = qCoro(view, &QWebEngineView::loadFinished, startTimeout);
    const auto loaded = co_await signalTask;
    // The guard must be tested first. If the controller was destroyed during the wait, its
    // destructor deleted the view, and the short circuit then avoids reading a member of a dead
    // object.
    if (!guard || m_engineCrashed || !loaded.has_value() || !*loaded)
        throw WebViewUnavailable("the web engine did not start");
}

QWidget *QtWebViewController::widget() const {
    return m_view.data();
}

QCoro::Task<> QtWebViewController::setBackgroundColor(QColor color) {
    if (!m_view)
        throw WebViewUnavailable("the web view is not initialised");
    m_view->page()->setBackgroundColor(color);
    co_return;
}

QCoro::Task<> QtWebViewController::setPopupWindowPolicy(int policy) {
    if (!m_view)
        throw WebViewUnavailable("the web view is not initialised");
    m_popupPolicy = policy;
    co_return;
}

QCoro::Task<> QtWebViewController::loadUrl(QUrl url) {
    if (!m_view)
        throw WebViewUnavailable("the web view is not initialised");
    // Returns once the navigation is requested, not when the page has loaded; urlChanged reports
    // the moves.
    m_view->setUrl(url);
    co_return;
}

QCoro::Task<> QtWebViewController::reload() {
    if (m_view)
        m_view->reload();
    co_return;
}

} // namespace kelmar::platform

// C linkage keeps the symbol name unmangled, so that it can be looked up by name in the loaded
// library. The table is static and stays valid while the library is loaded.
extern "C" Q_DECL_EXPORT const kelmar::platform::WebViewPluginApi *kelmar_web_view_plugin() {
    static const kelmar::platform::WebViewPluginApi api{
        kelmar::platform::kWebViewPluginApiVersion, []() -> kelmar::platform::WebViewController * {
            return new kelmar::platform::QtWebViewController;
        }};
    return &api;
}
