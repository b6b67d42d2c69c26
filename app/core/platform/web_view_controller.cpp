#include "core/platform/web_view_controller.h"

#include "core/platform/qt_web_view_controller.h"

namespace kelmar::platform {

namespace {
WebViewControllerFactory &factory() {
    static WebViewControllerFactory f = [] {
        return std::make_unique<QtWebViewController>();
    };
    return f;
}
} // namespace

std::unique_ptr<WebViewController> createWebViewController() {
    return factory() ? factory()() : nullptr;
}

WebViewControllerFactory replaceWebViewControllerFactory(WebViewControllerFactory next) {
    return std::exchange(factory(), std::move(next));
}

} // namespace kelmar::platform
