// The embedded web view on Qt WebEngine (Chromium), the controller of the `kelmar_webengine`
// plugin. The app never links it: the plugin is loaded when a page first starts a web view, and
// the engine itself starts in the first `initialize`.
#pragma once

#include "core/platform/web_view_controller.h"

#include <QPointer>

#include <chrono>

class QWebEngineView;

namespace kelmar::platform {

class QtWebViewController final : public WebViewController {
    Q_OBJECT
public:
    // How long the engine may take to render its first blank page before it counts as missing.
    static constexpr std::chrono::milliseconds startTimeout{20000};

    QtWebViewController();
    ~QtWebViewController() override;

    QCoro::Task<> initialize() override;
    QWidget *widget() const override;
    QCoro::Task<> setBackgroundColor(QColor color) override;
    QCoro::Task<> setPopupWindowPolicy(int policy) override;
    QCoro::Task<> loadUrl(QUrl url) override;
    QCoro::Task<> reload() override;

    // Sets the process environment the engine reads when it starts: no sandbox when running as
    // root (Chromium refuses otherwise), no GPU on platforms without GL.
    static void prepareEnvironment();

private:
    QPointer<QWebEngineView> m_view;
    int m_popupPolicy = 0;
    bool m_engineCrashed = false;
};

} // namespace kelmar::platform
