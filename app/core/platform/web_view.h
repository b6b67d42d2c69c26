// Embedded web pages (checkout, hosted onboarding). Qt WebEngine costs Chromium-class memory, so
// its implementation is loaded only when the first web page is opened; nothing links it here.
// Only the seam is declared for now.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>

class QWidget;

namespace kelmar::platform {

struct WebViewRequest {
    QUrl url;
    QString title;
    // The page ends when the view navigates to an address starting with one of these.
    QList<QUrl> returnAddresses;
};

struct WebViewResult {
    bool completed = false; // reached a return address
    QUrl finalUrl;          // the return address reached, when completed
};

class WebView {
public:
    virtual ~WebView() = default;
    virtual bool isAvailable() const = 0;
    // Shows the page over `parent` until a return address is reached or the user closes it.
    virtual QCoro::Task<WebViewResult> show(WebViewRequest request, QWidget *parent) = 0;
};

WebView *webView(); // null until an implementation is installed
std::unique_ptr<WebView> replaceWebView(std::unique_ptr<WebView> next);

} // namespace kelmar::platform
