// Test double of the embedded web view: records what the page asks of it, can fail at a chosen
// step (as a machine without the browser runtime does) and can hold `initialize` until the test
// releases it.
#pragma once

#include "core/platform/web_view_controller.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace kelmar::platform {

class ScriptedWebViewController final : public WebViewController {
    Q_OBJECT
public:
    enum class Step { None, Initialize, BackgroundColor, PopupPolicy, Load };

    // What every controller made by `factory` does; shared so that a test can steer and read
    // a controller the page created itself.
    struct Script {
        Step failAt = Step::None;
        bool holdInitialize = false;
        bool holdLoad = false; // `loadUrl` waits for `release` too
        int created = 0;
        int destroyed = 0;
        QList<QColor> backgroundColors;
        QList<int> popupPolicies;
        QList<QUrl> loads;
        int reloads = 0;
        QPointer<ScriptedWebViewController> last;
    };
    static WebViewControllerFactory factory(std::shared_ptr<Script> script);

    explicit ScriptedWebViewController(std::shared_ptr<Script> script);
    ~ScriptedWebViewController() override;

    QCoro::Task<> initialize() override;
    QWidget *widget() const override { return m_widget.data(); }
    QCoro::Task<> setBackgroundColor(QColor color) override;
    QCoro::Task<> setPopupWindowPolicy(int policy) override;
    QCoro::Task<> loadUrl(QUrl url) override;
    QCoro::Task<> reload() override;

    // Lets a held `initialize` or `loadUrl` go on.
    void release() { emit released(); }
    // As if the user followed a link: the navigation rule decides, and the address changes only
    // when the navigation stays in the view.
    NavigationDecision navigate(const QUrl &url) {
        const NavigationDecision decision = decideNavigation(url);
        if (decision == NavigationDecision::Stay)
            emit urlChanged(url);
        return decision;
    }

signals:
    void released();

private:
    void failIf(Step step) const;

    std::shared_ptr<Script> m_script;
    QPointer<QWidget> m_widget;
};

} // namespace kelmar::platform
