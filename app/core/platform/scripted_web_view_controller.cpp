/*
 * All controllers from one factory share one script, whose counters and lists therefore span
 * controllers and outlive them. The steps read their failure and hold flags from it and append
 * their arguments to it.
 */
#include "core/platform/scripted_web_view_controller.h"

#include <qcoro/qcorosignal.h>

namespace kelmar::platform {

WebViewControllerFactory ScriptedWebViewController::factory(std::shared_ptr<Script> script) {
    return [script]() -> std::unique_ptr<WebViewController> {
        return std::make_unique<ScriptedWebViewController>(script);
    };
}

ScriptedWebViewController::ScriptedWebViewController(std::shared_ptr<Script> script)
    : m_script(std::move(script)) {
    ++m_script->created;
    m_script->last = this;
}

ScriptedWebViewController::~ScriptedWebViewController() {
    ++m_script->destroyed;
    // The QPointer is null if a parent widget has already deleted the view, so the view is not
    // deleted twice.
    delete m_widget.data();
}

void ScriptedWebViewController::failIf(Step step) const {
    if (m_script->failAt == step)
        throw WebViewUnavailable("scripted failure");
}

QCoro::Task<> ScriptedWebViewController::initialize() {
    if (m_script->holdInitialize) {
        // The signal is not remembered: a release() before this wait begins does not end it.
        auto signalTask = qCoro(this, &ScriptedWebViewController::released);
        co_await signalTask;
    }
    // Checked after the hold, so a test can still choose the failure while `initialize` is
    // waiting.
    failIf(Step::Initialize);
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("scriptedWebView"));
    m_widget = view;
}

QCoro::Task<> ScriptedWebViewController::setBackgroundColor(QColor color) {
    failIf(Step::BackgroundColor);
    m_script->backgroundColors.append(color);
    co_return;
}

QCoro::Task<> ScriptedWebViewController::setPopupWindowPolicy(int policy) {
    failIf(Step::PopupPolicy);
    m_script->popupPolicies.append(policy);
    co_return;
}

QCoro::Task<> ScriptedWebViewController::loadUrl(QUrl url) {
    failIf(Step::Load);
    // Recorded before the hold, so a test can see the address while the load is pending; a load
    // that fails is not recorded.
    m_script->loads.append(url);
    if (m_script->holdLoad) {
        auto signalTask = qCoro(this, &ScriptedWebViewController::released);
        co_await signalTask;
    }
}

QCoro::Task<> ScriptedWebViewController::reload() {
    ++m_script->reloads;
    co_return;
}

} // namespace kelmar::platform
