#include "features/super_admin/support_cms/super_admin_support_cms_page.h"

#include "core/backend/backend_config.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/url_launcher.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"
#include "features/auth/widgets/progress_ring.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::super_admin {

namespace {

using core::AppTheme;
using core::AppTypography;
using core::MaterialIcons;
using platform::NavigationDecision;

bool isWeb(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

int effectivePort(const QUrl &url) {
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443
                                                                                           : 80);
}

QToolButton *barButton(const QString &icon, const QString &tooltip, const QString &name,
                       QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(MaterialIcons::icon(icon, AppTheme::current().palette().onSurface));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    return button;
}

} // namespace

const QString SuperAdminSupportCmsPage::runtimeMissingText = QStringLiteral(
    "Blog & Article needs Microsoft Edge WebView2 to display inside this Windows app.");

QUrl SuperAdminSupportCmsPage::staffUrl() {
    QUrl site;
    try {
        site = core::BackendConfig::load().supportSiteUrl;
    } catch (...) {
        site = core::BackendConfig::fromEnvironment().supportSiteUrl;
    }
    if (site.isEmpty() || !site.isValid() || !isWeb(site) || site.host().isEmpty())
        return QUrl(QStringLiteral("about:blank"));
    QString path = site.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    site.setPath(path + QStringLiteral("/staff"));
    site.setQuery(QString());
    site.setFragment(QString());
    return site;
}

NavigationDecision SuperAdminSupportCmsPage::decideNavigation(const QUrl &site,
                                                              const QUrl &target) {
    if (!isWeb(target) || target.host().isEmpty())
        return NavigationDecision::Block;
    const bool sameOrigin = isWeb(site) &&
                            site.scheme().compare(target.scheme(), Qt::CaseInsensitive) == 0 &&
                            site.host().compare(target.host(), Qt::CaseInsensitive) == 0 &&
                            effectivePort(site) == effectivePort(target);
    if (sameOrigin)
        return NavigationDecision::Stay;
    platform::urlLauncher().open(target);
    return NavigationDecision::Block;
}

SuperAdminSupportCmsPage::SuperAdminSupportCmsPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SuperAdminSupportCmsPage"));
    setProperty("page", true);
    const auto &palette = AppTheme::current().palette();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("supportCmsAppBar"));
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 8, 0);
    barRow->setSpacing(4);
    QToolButton *back = barButton(QStringLiteral("arrow_back"), QStringLiteral("Back to dashboard"),
                                  QStringLiteral("supportCmsBackButton"), bar);
    connect(back, &QToolButton::clicked, this, [this] {
        if (core::AppNavigator *navigator = core::AppNavigator::of(this))
            navigator->maybePop();
    });
    barRow->addWidget(back);
    auto *title = new QLabel(QStringLiteral("Blog & Article"), bar);
    title->setObjectName(QStringLiteral("supportCmsTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppTypography::appBarTitle());
    barRow->addWidget(title, 1);
    QToolButton *refresh =
        barButton(QStringLiteral("refresh"), QStringLiteral("Refresh Blog & Article"),
                  QStringLiteral("supportCmsRefreshButton"), bar);
    connect(refresh, &QToolButton::clicked, this, [this] { _reload(); });
    barRow->addWidget(refresh);
    column->addWidget(bar);

    // The progress indicator lies over the view area, in the same cell.
    auto *frame = new QWidget(this);
    auto *cell = new QGridLayout(frame);
    cell->setContentsMargins(0, 0, 0, 0);
    m_body = new QStackedWidget(frame);
    m_blank = new QWidget(m_body);
    m_blank->setObjectName(QStringLiteral("supportCmsBlank"));
    m_errorLabel = new QLabel(m_body);
    m_errorLabel->setObjectName(QStringLiteral("supportCmsError"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(32, 32, 32, 32);
    m_errorLabel->setFont(AppTypography::bodyLarge());
    m_errorLabel->setTextFormat(Qt::RichText);
    m_errorLabel->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }")
            .arg((palette.isDark() ? QColor(0x9A, 0xA3, 0xB4) : QColor(0x5A, 0x6B, 0x7C)).name()));
    m_viewHost = new QWidget(m_body);
    m_viewHost->setObjectName(QStringLiteral("supportCmsViewHost"));
    auto *hostLayout = new QVBoxLayout(m_viewHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_blank);
    m_body->addWidget(m_errorLabel);
    m_body->addWidget(m_viewHost);
    cell->addWidget(m_body, 0, 0);
    m_progress = new auth::ProgressRing(palette.primary, 36, frame);
    m_progress->setObjectName(QStringLiteral("supportCmsProgress"));
    cell->addWidget(m_progress, 0, 0, Qt::AlignCenter);
    column->addWidget(frame, 1);
    sync();
}

SuperAdminSupportCmsPage::~SuperAdminSupportCmsPage() {
    if (m_urlSubscription)
        disconnect(m_urlSubscription);
    m_controller.reset();
}

void SuperAdminSupportCmsPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // Not awaited: the page shows its progress while the view starts.
    _initializeWindowsWebView();
}

QCoro::Task<> SuperAdminSupportCmsPage::_initializeWindowsWebView() {
    QPointer<SuperAdminSupportCmsPage> self(this);
    std::unique_ptr<platform::WebViewController> controller = platform::createWebViewController();
    bool failed = controller == nullptr;
    if (controller) {
        try {
            if (!co_await platform::startWebViewController(*controller, this, QColor(Qt::white), 1))
                co_return;
            const QUrl address = staffUrl();
            // Set once the engine has started: its own blank start page is not the site's.
            controller->setNavigationRule(
                [address](const QUrl &target) { return decideNavigation(address, target); });
            m_urlSubscription = connect(controller.get(), &platform::WebViewController::urlChanged,
                                        this, [this](const QUrl &) {
                                            m_isLoading = false;
                                            sync();
                                        });
            co_await controller->loadUrl(address);
            if (!self)
                co_return;
            m_controller = std::move(controller);
            m_isLoading = false;
            sync();
        } catch (...) {
            failed = true;
        }
    }
    if (!failed || !self)
        co_return;
    // The view never became the page's: drop its subscription with it.
    if (m_urlSubscription)
        disconnect(m_urlSubscription);
    m_urlSubscription = {};
    m_error = runtimeMissingText;
    m_isLoading = false;
    sync();
}

void SuperAdminSupportCmsPage::_reload() {
    if (!m_controller)
        return;
    // Dropped on purpose: the view reports its own progress.
    m_controller->reload();
}

void SuperAdminSupportCmsPage::sync() {
    if (!m_error.isEmpty()) {
        m_errorLabel->setText(
            QStringLiteral("<p style=\"line-height:150%\">%1</p>").arg(m_error.toHtmlEscaped()));
        m_body->setCurrentWidget(m_errorLabel);
    } else if (m_controller && m_controller->widget()) {
        QWidget *view = m_controller->widget();
        if (view->parentWidget() != m_viewHost)
            m_viewHost->layout()->addWidget(view);
        m_body->setCurrentWidget(m_viewHost);
    } else {
        m_body->setCurrentWidget(m_blank);
    }
    m_progress->setVisible(m_isLoading);
    if (m_isLoading)
        m_progress->raise();
}

} // namespace kelmar::super_admin
