// An embedded web view that lives inside a page (the learning lab's blog), unlike `WebView`,
// which shows a page modally until a return address. Creating one is cheap; the browser engine
// starts only in `initialize`, so nothing of it is loaded before a page asks for it.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QWidget;

namespace kelmar::platform {

// Thrown by the steps of a controller whose engine cannot start or act.
class WebViewUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What becomes of a navigation that the page inside the view starts (a link followed, a form
// sent, a script moving the page): it stays in the view, or the view drops it.
enum class NavigationDecision { Stay, Block };
using NavigationRule = std::function<NavigationDecision(const QUrl &)>;

class WebViewController : public QObject {
    Q_OBJECT
public:
    ~WebViewController() override = default;

    // Asked before each navigation of the view's main frame, the addresses the app loads
    // itself included; without a rule every navigation stays. Frames inside the page are not
    // asked: they never move the view.
    void setNavigationRule(NavigationRule rule) { m_navigationRule = std::move(rule); }
    NavigationDecision decideNavigation(const QUrl &url) const {
        return m_navigationRule ? m_navigationRule(url) : NavigationDecision::Stay;
    }

    // Starts the engine and creates the view. Throws WebViewUnavailable when it cannot.
    virtual QCoro::Task<> initialize() = 0;
    // The view to place in a layout; null before `initialize` completed. The controller keeps
    // ownership: the view goes when the controller does.
    virtual QWidget *widget() const = 0;
    virtual QCoro::Task<> setBackgroundColor(QColor color) = 0;
    // 0 allows pages to open new windows, 1 denies them, 2 opens them in this view.
    virtual QCoro::Task<> setPopupWindowPolicy(int policy) = 0;
    virtual QCoro::Task<> loadUrl(QUrl url) = 0;
    virtual QCoro::Task<> reload() = 0;

signals:
    void urlChanged(const QUrl &url);

private:
    NavigationRule m_navigationRule;
};

// Starts `controller` and sets its background (when given) and pop-up policy. Stops early with
// false once `owner` is gone, so that a page closed meanwhile sends the engine nothing more.
// Throws what the steps throw.
QCoro::Task<bool> startWebViewController(WebViewController &controller, QPointer<QObject> owner,
                                         std::optional<QColor> background, int popupPolicy);

using WebViewControllerFactory = std::function<std::unique_ptr<WebViewController>()>;

// A new controller from the installed factory (the Qt WebEngine one by default).
std::unique_ptr<WebViewController> createWebViewController();
WebViewControllerFactory replaceWebViewControllerFactory(WebViewControllerFactory next);

} // namespace kelmar::platform
