#include "core/platform/web_view_plugin.h"

#include "core/platform/plugin_library.h"
#include "core/platform/web_view_controller.h"

#include <QCoreApplication>
#include <QtGui/qtguiglobal.h>
#if QT_CONFIG(opengl)
#include <QOpenGLContext>

// Qt's global share context, exported by Qt Gui for the modules that need one.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE
#endif

namespace kelmar::platform {

namespace {

// Qt WebEngine composes its pages with the GL context that every later context shares with. A
// host that links the engine gets it made before the application object; made then, it would
// load the GL driver at every start-up. Made here, before the engine's libraries are mapped, it
// costs only the runs that open a web view; no context exists before it that would have to
// share (the widgets paint in raster).
void ensureGlobalShareContext() {
#if QT_CONFIG(opengl)
    if (qt_gl_global_share_context())
        return;
    auto *context = new QOpenGLContext(QCoreApplication::instance());
    // Without GL (the offscreen platform) the context stays invalid, as the engine expects there.
    context->create();
    qt_gl_set_global_share_context(context);
#endif
}

} // namespace

QStringList webViewPluginCandidates() {
    return pluginCandidates(kWebViewPluginName);
}

const WebViewPluginApi &webViewPlugin() {
    static const WebViewPluginApi *loaded = nullptr;
    if (loaded)
        return *loaded;
    ensureGlobalShareContext();
    QStringList reasons;
    loaded = loadPlugin<WebViewPluginApi>(
        kWebViewPluginName, kWebViewPluginEntrySymbol, kWebViewPluginApiVersion, "web view plugin",
        [](const WebViewPluginApi &api) { return api.createController != nullptr; }, reasons);
    if (loaded)
        return *loaded;
    throw WebViewUnavailable(QStringLiteral("the web engine plugin cannot be loaded: %1")
                                 .arg(reasons.join(u"; "))
                                 .toStdString());
}

} // namespace kelmar::platform
