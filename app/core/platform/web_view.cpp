/*
 * One static pointer, null at first, owns the view; a pointer from webView() is valid only while
 * that view lives.
 */
#include "core/platform/web_view.h"

namespace kelmar::platform {

namespace {
std::unique_ptr<WebView> &instance() {
    static std::unique_ptr<WebView> s;
    return s;
}
} // namespace

WebView *webView() {
    return instance().get();
}

std::unique_ptr<WebView> replaceWebView(std::unique_ptr<WebView> next) {
    return std::exchange(instance(), std::move(next));
}

} // namespace kelmar::platform
