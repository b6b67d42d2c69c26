#include "core/platform/web_view_controller.h"

#include "core/platform/web_view_plugin.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace kelmar::platform {

namespace {

// Stands in for the plugin's controller until `initialize`, which loads the plugin, so that
// making a controller stays cheap and nothing of the engine is mapped before a page starts it.
class PluginWebViewController final : public WebViewController {
public:
    QCoro::Task<> initialize() override {
        if (!m_engine) {
            // One turn of the event loop first: the page paints its progress before the
            // (blocking) load of the engine's libraries.
            QTimer turn;
            turn.setSingleShot(true);
            turn.start(0);
            co_await turn;
            const WebViewPluginApi &plugin = webViewPlugin();
            m_engine.reset(plugin.createController());
            if (!m_engine)
                throw WebViewUnavailable("the web engine plugin made no view");
            connect(m_engine.get(), &WebViewController::urlChanged, this,
                    &WebViewController::urlChanged);
            // The rule stays this controller's: the page may set it before the engine exists.
            m_engine->setNavigationRule([this](const QUrl &url) { return decideNavigation(url); });
        }
        co_await m_engine->initialize();
    }
    QWidget *widget() const override { return m_engine ? m_engine->widget() : nullptr; }
    QCoro::Task<> setBackgroundColor(QColor color) override {
        auto setBackgroundColorTask = engine().setBackgroundColor(color);
        co_await setBackgroundColorTask;
    }
    QCoro::Task<> setPopupWindowPolicy(int policy) override {
        auto setPopupWindowPolicyTask = engine().setPopupWindowPolicy(policy);
        co_await setPopupWindowPolicyTask;
    }
    QCoro::Task<> loadUrl(QUrl url) override { co_await engine().loadUrl(url); }
    QCoro::Task<> reload() override {
        if (m_engine)
            co_await m_engine->reload();
    }

private:
    WebViewController &engine() const {
        if (!m_engine)
            throw WebViewUnavailable("the web view is not initialised");
        return *m_engine;
    }

    std::unique_ptr<WebViewController> m_engine;
};

WebViewControllerFactory &factory() {
    static WebViewControllerFactory f = [] {
        return std::make_unique<PluginWebViewController>();
    };
    return f;
}

} // namespace

QCoro::Task<bool> startWebViewController(WebViewController &controller, QPointer<QObject> owner,
                                         std::optional<QColor> background, int popupPolicy) {
    co_await controller.initialize();
    if (!owner)
        co_return false;
    if (background) {
        co_await controller.setBackgroundColor(*background);
        if (!owner)
            co_return false;
    }
    co_await controller.setPopupWindowPolicy(popupPolicy);
    co_return bool(owner);
}

std::unique_ptr<WebViewController> createWebViewController() {
    return factory() ? factory()() : nullptr;
}

WebViewControllerFactory replaceWebViewControllerFactory(WebViewControllerFactory next) {
    return std::exchange(factory(), std::move(next));
}

} // namespace kelmar::platform
