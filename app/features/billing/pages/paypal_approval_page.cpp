/*
 * Runs a checkout address in an embedded browser and closes the page with true or false once the
 * browser reaches the return address. The first show event launches start, a coroutine that
 * prepares the browser controller and loads the address. Address changes pass through onUrlChanged
 * to returnResult, and a recognised return makes close pop the page. When no controller can be
 * made or a step throws, start shows a message with a runtime download button instead.
 */
#include "features/billing/pages/paypal_approval_page.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/url_launcher.h"
#include "features/shared/widgets/meetings_shell.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace kelmar {

namespace {

const QUrl
    kRuntimeDownload(QStringLiteral("https://developer.microsoft.com/microsoft-edge/webview2/"));

// Compares scheme, host and effective port, so an https address without a port equals one with
// port 443. A subdomain counts as a different host.
bool sameOrigin(const QUrl &a, const QUrl &b) {
    return a.scheme().toLower() == b.scheme().toLower() &&
           a.host().toLower() == b.host().toLower() &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

// None means the address is not the awaited return and the page stays open. False means it is, but
// its status is something other than "success", a missing status included.
std::optional<bool> PayPalApprovalPage::returnResult(const QUrl &url, const QString &providerKey,
                                                     const QUrl &origin) {
    // backendOrigin gives an empty, invalid address when there is no backend client; then no
    // address is taken as the return.
    if (!url.isValid() || !origin.isValid() || !sameOrigin(url, origin))
        return std::nullopt;
    if (!url.path().contains(QLatin1String(returnPath)))
        return std::nullopt;
    const QUrlQuery query(url);
    const QString provider =
        query.queryItemValue(QStringLiteral("provider"), QUrl::FullyDecoded).trimmed().toLower();
    if (provider != providerKey.trimmed().toLower())
        return std::nullopt;
    const QString status =
        query.queryItemValue(QStringLiteral("status"), QUrl::FullyDecoded).trimmed().toLower();
    return status == QLatin1String("success");
}

QUrl PayPalApprovalPage::backendOrigin() {
    return core::BackendClient::hasInstance() ? core::BackendClient::instance().config().url
                                              : QUrl();
}

PayPalApprovalPage::PayPalApprovalPage(QUrl address, QString providerKey, QString title,
                                       QWidget *parent)
    : QWidget(parent)
    , m_address(std::move(address))
    , m_providerKey(std::move(providerKey)) {
    setObjectName(QStringLiteral("PayPalApprovalPage"));
    m_shell = new MeetingsShell(title, QString(), {});
    auto *body = new QWidget;
    m_stack = new QStackedLayout(body);
    // All layers stay visible at once, so the progress can lie over the browser while it loads.
    // This is why layers are raised explicitly below.
    m_stack->setStackingMode(QStackedLayout::StackAll);
    auto *progressBox = new QWidget;
    auto *progressLayout = new QVBoxLayout(progressBox);
    auto *bar = new QProgressBar;
    // An empty range makes the bar a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(240);
    progressLayout->addWidget(bar, 0, Qt::AlignCenter);
    m_progress = progressBox;
    m_progress->setObjectName(QStringLiteral("checkoutProgress"));
    m_stack->addWidget(m_progress);
    m_shell->setBody(body);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
}

PayPalApprovalPage::~PayPalApprovalPage() = default;

void PayPalApprovalPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Show events recur whenever the page is hidden and shown again; the flag keeps the checkout
    // from being loaded a second time.
    if (m_started)
        return;
    m_started = true;
    // Not awaited: the page shows its progress while the browser starts.
    start();
}

QCoro::Task<> PayPalApprovalPage::start() {
    // The page can be destroyed during any wait below, so `self` is checked after each co_await
    // before a member is touched.
    QPointer<PayPalApprovalPage> self(this);
    std::unique_ptr<platform::WebViewController> controller = platform::createWebViewController();
    bool failed = controller == nullptr;
    if (controller) {
        try {
            co_await controller->initialize();
            if (!self)
                co_return;
            co_await controller->setPopupWindowPolicy(2);
            if (!self)
                co_return;
            // Connected before loading starts, so redirects during the first load are noticed too.
            connect(controller.get(), &platform::WebViewController::urlChanged, this,
                    [this](const QUrl &url) { onUrlChanged(url); });
            if (QWidget *view = controller->widget()) {
                m_stack->addWidget(view);
                m_stack->setCurrentWidget(view);
                m_progress->raise();
            }
            // The page takes ownership before the load, because the browser has to outlive this
            // coroutine. The local pointer is empty from here on.
            m_controller = std::move(controller);
            co_await m_controller->loadUrl(m_address);
            if (!self)
                co_return;
            m_loading = false;
            m_progress->hide();
        } catch (const std::exception &e) {
            // Only the flag is set here; the code after the block builds the message for this case
            // and for a missing controller alike.
            qWarning().noquote() << "Checkout browser could not start:" << e.what();
            failed = true;
        }
    }
    // An exception can also arrive after the page is gone, so `self` is tested once more.
    if (!failed || !self)
        co_return;
    m_controller.reset();
    m_loading = false;
    m_unavailable = true;
    m_progress->hide();
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("checkoutUnavailable"));
    // The layers beneath stay visible in this stack, so the message needs its own background to
    // cover them.
    box->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(box);
    column->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(
        QStringLiteral("The secure checkout could not open inside the app on this desktop yet."));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto *download = new QPushButton(QStringLiteral("Download the WebView2 runtime"));
    download->setObjectName(QStringLiteral("webViewRuntimeDownload"));
    connect(download, &QPushButton::clicked, this,
            [] { platform::urlLauncher().open(kRuntimeDownload); });
    column->addWidget(download, 0, Qt::AlignCenter);
    m_failure = box;
    m_stack->addWidget(box);
    m_stack->setCurrentWidget(box);
    box->raise();
}

void PayPalApprovalPage::onUrlChanged(const QUrl &url) {
    if (const std::optional<bool> result = returnResult(url, m_providerKey, backendOrigin()))
        close(*result);
}

void PayPalApprovalPage::close(bool result) {
    // Several address changes can match the return address; the first one that pops the page wins.
    if (m_closed)
        return;
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        return;
    // Set only once a navigator is found, so a later address change can try again, and before the
    // pop, so a call made during it returns at once.
    m_closed = true;
    nav->pop(result);
}

} // namespace kelmar
