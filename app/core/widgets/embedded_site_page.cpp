/*
 * Shows a web view under an app bar, with a blank page, an error text or the view as its body and
 * a spinner on top. The first show starts the engine in a coroutine. That coroutine and the view's
 * address signal change m_controller, m_error and m_isLoading, and sync() works out from these
 * three what is visible. A change to one of them therefore has to be followed by sync().
 */
#include "core/widgets/embedded_site_page.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kelmar::core {

namespace {

// A circular indeterminate progress indicator laid over the page's body.
class BusyIndicator final : public QWidget {
public:
    explicit BusyIndicator(QWidget *parent)
        : QWidget(parent) {
        // Clicks go through to the page below, although the indicator covers the whole body.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spin.setStartValue(0.0);
        m_spin.setEndValue(360.0);
        m_spin.setDuration(1200);
        // Repeats until stopped, one turn in 1.2 seconds.
        m_spin.setLoopCount(-1);
        connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_angle = v.toReal();
            update();
        });
    }

protected:
    // The animation runs only while the indicator is visible, so a hidden one causes no repaints.
    void showEvent(QShowEvent *) override { m_spin.start(); }
    void hideEvent(QHideEvent *) override { m_spin.stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int d = 36;
        const QRectF r(width() / 2.0 - d / 2.0, height() / 2.0 - d / 2.0, d, d);
        p.setPen(QPen(AppTheme::current().palette().primary, 4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise. The minus sign makes the
        // arc turn clockwise: at 90 it starts at -1440, and its length is 4320, three quarters of
        // a circle.
        p.drawArc(r, int(-m_angle * 16), 270 * 16);
    }

private:
    QVariantAnimation m_spin;
    qreal m_angle = 0;
};

// Lays the indicator over the whole body and keeps it there.
class BodyFrame final : public QWidget {
public:
    using QWidget::QWidget;
    // May be null. It lies outside the stacked layout, which shows one page at a time, so its size
    // is set by hand on each resize.
    QWidget *overlay = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        if (overlay)
            overlay->setGeometry(rect());
    }
};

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

// Only builds widgets and stores the two functions; the web engine waits for the first show.
// sync() comes last because it uses the body, the error label and the progress indicator.
EmbeddedSitePage::EmbeddedSitePage(Texts texts, std::function<QUrl()> address,
                                   std::function<platform::NavigationRule(const QUrl &)> rule,
                                   QWidget *parent)
    : QWidget(parent)
    , m_texts(std::move(texts))
    , m_address(std::move(address))
    , m_rule(std::move(rule)) {
    const QString &prefix = m_texts.objectPrefix;
    setProperty("page", true);
    const auto &palette = AppTheme::current().palette();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(prefix + QStringLiteral("AppBar"));
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 8, 0);
    barRow->setSpacing(4);
    QToolButton *back = barButton(QStringLiteral("arrow_back"), m_texts.backTooltip,
                                  prefix + QStringLiteral("BackButton"), bar);
    connect(back, &QToolButton::clicked, this, [this] {
        // Looked up at the click, since the page need not be in a navigator while it is being
        // built.
        if (AppNavigator *navigator = AppNavigator::of(this))
            navigator->pop();
    });
    barRow->addWidget(back);
    auto *title = new QLabel(bar);
    title->setObjectName(prefix + QStringLiteral("Title"));
    title->setTextFormat(Qt::PlainText);
    title->setText(m_texts.title);
    title->setFont(AppTypography::appBarTitle());
    barRow->addWidget(title, 1);
    QToolButton *refresh = barButton(QStringLiteral("refresh"), m_texts.refreshTooltip,
                                     prefix + QStringLiteral("RefreshButton"), bar);
    connect(refresh, &QToolButton::clicked, this, [this] { _reload(); });
    barRow->addWidget(refresh);
    column->addWidget(bar);

    auto *frame = new BodyFrame(this);
    m_body = new QStackedLayout(frame);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_blank = new QWidget(frame);
    m_blank->setObjectName(prefix + QStringLiteral("Blank"));
    m_errorLabel = new QLabel(frame);
    m_errorLabel->setObjectName(prefix + QStringLiteral("Error"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(32, 32, 32, 32);
    m_errorLabel->setFont(AppTypography::bodyLarge());
    // Needed for the paragraph with a line height that sync() writes, and the reason why the
    // message is escaped there.
    m_errorLabel->setTextFormat(Qt::RichText);
    m_errorLabel->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(palette.mutedText().name(QColor::HexArgb)));
    m_viewHost = new QWidget(frame);
    m_viewHost->setObjectName(prefix + QStringLiteral("ViewHost"));
    auto *hostLayout = new QVBoxLayout(m_viewHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_blank);
    m_body->addWidget(m_errorLabel);
    m_body->addWidget(m_viewHost);
    m_progress = new BusyIndicator(frame);
    m_progress->setObjectName(prefix + QStringLiteral("Progress"));
    frame->overlay = m_progress;
    column->addWidget(frame, 1);
    sync();
}

// The subscription goes first, so an address change reported while the view shuts down can't call
// sync() on a page being destroyed. The controller is then released before QWidget deletes the
// child widgets.
EmbeddedSitePage::~EmbeddedSitePage() {
    if (m_urlSubscription)
        disconnect(m_urlSubscription);
    m_controller.reset();
}

void EmbeddedSitePage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_started)
        return;
    // Set before the start, so hiding and showing the page again doesn't create a second view.
    m_started = true;
    // Not awaited: the page shows its progress while the view starts.
    _initializeWindowsWebView();
}

// Keeps the controller in a local variable until the address has loaded, so m_controller is null
// during the start and after a failure. A missing controller and an exception both lead to the
// error text at the end.
QCoro::Task<> EmbeddedSitePage::_initializeWindowsWebView() {
    // The page can be deleted while the coroutine is suspended; this pointer then becomes null.
    QPointer<EmbeddedSitePage> self(this);
    std::unique_ptr<platform::WebViewController> controller = platform::createWebViewController();
    bool failed = controller == nullptr;
    if (controller) {
        try {
            if (!co_await platform::startWebViewController(*controller, this, QColor(Qt::white), 1))
                co_return;
            const QUrl address = m_address();
            // Set once the engine has started: its own blank start page is not the site's.
            if (m_rule)
                controller->setNavigationRule(m_rule(address));
            m_urlSubscription = connect(controller.get(), &platform::WebViewController::urlChanged,
                                        this, [this](const QUrl &) {
                                            // The first reported address ends the progress,
                                            // possibly before loadUrl() has finished. Until
                                            // m_controller is set, sync() keeps the blank page.
                                            m_isLoading = false;
                                            sync();
                                        });
            co_await controller->loadUrl(address);
            // If the page has gone, leaving here destroys the local controller and its view with
            // it.
            if (!self)
                co_return;
            // Has to come before sync(), which takes the widget to show from m_controller.
            m_controller = std::move(controller);
            m_isLoading = false;
            sync();
        } catch (...) {
            failed = true;
        }
    }
    // An exception may arrive after the page was deleted, so this is tested before a member is
    // touched.
    if (!failed || !self)
        co_return;
    // The view never became the page's: drop its subscription with it.
    if (m_urlSubscription)
        disconnect(m_urlSubscription);
    m_urlSubscription = {};
    m_error = m_texts.runtimeMissing;
    m_isLoading = false;
    sync();
}

// Does nothing until the first load has succeeded, and nothing after a failed start.
void EmbeddedSitePage::_reload() {
    if (!m_controller)
        return;
    // Dropped on purpose: the view reports its own progress.
    m_controller->reload();
}

// An error wins over the view, and the view over the blank page. It can be called repeatedly, as
// it is for each address change.
void EmbeddedSitePage::sync() {
    if (!m_error.isEmpty()) {
        // Escaping makes characters such as "<" and "&" appear as written instead of being read as
        // markup.
        m_errorLabel->setText(
            QStringLiteral("<p style=\"line-height:150%\">%1</p>").arg(m_error.toHtmlEscaped()));
        m_body->setCurrentWidget(m_errorLabel);
    } else if (m_controller && m_controller->widget()) {
        QWidget *view = m_controller->widget();
        // Adding the view also makes m_viewHost its parent, so later calls skip this step.
        if (view->parentWidget() != m_viewHost)
            m_viewHost->layout()->addWidget(view);
        m_body->setCurrentWidget(m_viewHost);
    } else {
        m_body->setCurrentWidget(m_blank);
    }
    m_progress->setVisible(m_isLoading);
    // Switching the body's page can raise that page above its siblings, so the indicator is put
    // back on top.
    if (m_isLoading)
        m_progress->raise();
}

} // namespace kelmar::core
