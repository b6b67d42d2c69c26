/*
 * Builds the public start page and paints its slideshow beneath the child widgets. A repeating
 * timer moves to the next slide, an animation drives the cross-fade value, and paintEvent()
 * combines both with images decoded on demand. Showing the page starts a background preload into
 * the same cache that painting uses, and a hide from within the program empties it. The
 * constructor creates the widgets that sync() adjusts, so sync() must not run before they exist.
 * The three buttons share one path that replaces this page and animates the new one in.
 */
#include "features/welcome/welcome_landing_page.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/url_launcher.h"
#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"
#include "features/auth/login/login_page.h"
#include "features/auth/onboarding_routes.h"
#include "features/auth/registration/registration_page.h"
#include "features/auth/widgets/brand_images.h"
#include "features/auth/widgets/page_mount.h"
#include "features/auth/widgets/pre_login_theme.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHideEvent>
#include <QImageReader>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>

#include <qcoro/qcorotimer.h>

namespace kelmar {

namespace {

const QColor lavender(0xF4, 0xED, 0xFF);

QColor alpha(QColor c, qreal a) {
    c.setAlphaF(a);
    return c;
}

// Appends `path` to the configured site address and keeps a path the site already has. Trailing
// slashes go first, so a site path of "/org/" with "/terms" gives "/org/terms", and a bare "/"
// gives "/terms" rather than "//terms". Without a backend client instance the address comes from
// the environment's configuration.
QUrl sitePage(const QString &path) {
    QUrl site = core::BackendClient::hasInstance()
                    ? core::BackendClient::instance().config().siteUrl
                    : core::BackendConfig::fromEnvironment().siteUrl;
    QString base = site.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    site.setPath(base + path);
    return site;
}

QPushButton *landingButton(const QString &name, const QString &text, const QString &icon,
                           const QString &style, QColor iconColor, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setIcon(core::MaterialIcons::icon(icon, iconColor));
    b->setIconSize(QSize(20, 20));
    b->setMinimumHeight(54);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(core::AppTypography::font(16, QFont::DemiBold));
    b->setStyleSheet(style);
    return b;
}

// The route transition of the landing page's ways on: the new page fades in while rising
// from a tenth of its height below its place, ease-out cubic.
void playEnterTransition(QWidget *page, std::chrono::milliseconds duration) {
    // Zero opacity is set before the animation starts, so the page does not flash at full strength
    // first. The animation is a child of the page and ends with it if the page is destroyed early.
    auto *effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(0);
    page->setGraphicsEffect(effect);
    auto *animation = new QVariantAnimation(page);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(duration.count()));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QWidget> target(page);
    QObject::connect(animation, &QVariantAnimation::valueChanged, page,
                     [target, effect](const QVariant &v) {
                         const qreal t = v.toReal();
                         effect->setOpacity(t);
                         // The offset assumes a page placed at its parent's origin: with a height
                         // of 600 it starts 60 pixels down and is 30 down at t = 0.5. Without a
                         // parent, move() would shift a top-level window, so it is skipped.
                         if (target && target->parentWidget())
                             target->move(0, int(target->height() * 0.1 * (1 - t)));
                     });
    QObject::connect(animation, &QVariantAnimation::finished, page, [target] {
        if (!target)
            return;
        target->move(0, 0);
        target->setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

WelcomeLandingPage::WelcomeLandingPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("WelcomeLandingPage"));
    auth::PreLoginTheme::apply(this);
    for (int i = 0; i < slides.size(); ++i) {
        m_cache.append(QImage());
        m_decoded.append(false);
    }

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(24, 24, 24, 24);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("landingContent"));
    m_content->setMaximumWidth(1200);
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Centred, at most 1200 wide: the stretches take what is left.
    root->addStretch(1);
    root->addWidget(m_content, 1000);
    root->addStretch(1);

    auto *column = new QVBoxLayout(m_content);
    column->setSpacing(20);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    column->addWidget(auth::buildLogo(QStringLiteral(":/assets/images/kelmar.png"), 80,
                                      auth::LogoFallback::Word, QColor(0x7C, 0x3A, 0xED),
                                      m_content),
                      0, Qt::AlignLeft);
    m_headline = new QLabel(m_content);
    m_headline->setObjectName(QStringLiteral("landingHeadline"));
    m_headline->setMaximumWidth(660);
    column->addWidget(m_headline, 0, Qt::AlignLeft);
    m_subheadline =
        new QLabel(QStringLiteral("Manage members, dues, meetings, and elections in one "
                                  "unified platform.\nUsed by churches, alumni "
                                  "associations, NGOs, and cooperatives worldwide."),
                   m_content);
    m_subheadline->setObjectName(QStringLiteral("landingSubheadline"));
    m_subheadline->setWordWrap(true);
    m_subheadline->setMaximumWidth(660);
    m_subheadline->setProperty("muted", true);
    column->addWidget(m_subheadline, 0, Qt::AlignLeft);

    auto *buttonBox = new QWidget(m_content);
    buttonBox->setObjectName(QStringLiteral("landingButtons"));
    buttonBox->setMaximumWidth(660);
    m_buttons = new QBoxLayout(QBoxLayout::LeftToRight, buttonBox);
    m_buttons->setContentsMargins(0, 8, 0, 8);
    auto *login = landingButton(
        QStringLiteral("landingLoginButton"), QStringLiteral("Login"), QStringLiteral("login"),
        QStringLiteral("QPushButton { background-color: rgba(255,255,255,190); color: #160D1F;"
                       " border: 1px solid rgba(22,13,31,120); border-radius: 14px; }"
                       " QPushButton:hover { background-color: white; }"),
        QColor(0x16, 0x0D, 0x1F), buttonBox);
    auto *signUp = landingButton(
        QStringLiteral("landingSignUpButton"), QStringLiteral("Sign Up Free"),
        QStringLiteral("person_add"),
        QStringLiteral("QPushButton { background-color: #7C3AED; color: white; border: none;"
                       " border-radius: 14px; } QPushButton:hover { background-color: #8B4CF0; }"),
        Qt::white, buttonBox);
    auto *shadow = new QGraphicsDropShadowEffect(signUp);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 8);
    shadow->setColor(alpha(QColor(0x7C, 0x3A, 0xED), 0.35));
    signUp->setGraphicsEffect(shadow);
    auto *join =
        landingButton(QStringLiteral("landingJoinButton"), QStringLiteral("Join Communities"),
                      QStringLiteral("groups"),
                      QStringLiteral("QPushButton { background-color: #EDE4FF; color: #7C3AED;"
                                     " border: 1px solid #7C3AED; border-radius: 14px; }"
                                     " QPushButton:hover { background-color: #E4D6FF; }"),
                      QColor(0x7C, 0x3A, 0xED), buttonBox);
    m_buttonList = {login, signUp, join};
    for (QPushButton *b : m_buttonList)
        m_buttons->addWidget(b, 1);
    connect(login, &QPushButton::clicked, this, &WelcomeLandingPage::_navigateToLogin);
    connect(signUp, &QPushButton::clicked, this, &WelcomeLandingPage::_navigateToSignUp);
    connect(join, &QPushButton::clicked, this, &WelcomeLandingPage::_navigateToCommunities);
    column->addWidget(buttonBox, 0, Qt::AlignLeft);
    column->addStretch(1);

    auto *footer = new QLabel(m_content);
    footer->setObjectName(QStringLiteral("landingFooter"));
    footer->setAlignment(Qt::AlignCenter);
    footer->setWordWrap(true);
    footer->setFont(core::AppTypography::bodySmall());
    footer->setTextFormat(Qt::RichText);
    footer->setText(QStringLiteral(
        "<div style='color:#35134A'>We’ll never share anything without your permission.<br>"
        "By signing up, you agree to our <a href='terms' style='color:#160D1F;font-weight:700;"
        "text-decoration:underline'>Terms and Conditions</a> and <a href='privacy' "
        "style='color:#160D1F;font-weight:700;text-decoration:underline'>Privacy "
        "Policy</a></div>"));
    connect(footer, &QLabel::linkActivated, this, [this](const QString &link) {
        _openPolicyUrl(link == QLatin1String("terms") ? termsUrl() : privacyUrl());
    });
    column->addWidget(footer);

    m_fadeAnimation = new QGraphicsOpacityEffect(m_content);
    m_fadeAnimation->setOpacity(0);
    m_content->setGraphicsEffect(m_fadeAnimation);
    m_fadeController = new QVariantAnimation(this);
    m_fadeController->setStartValue(0.0);
    m_fadeController->setEndValue(1.0);
    m_fadeController->setDuration(int(contentFade.count()));
    m_fadeController->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fadeController, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_fadeAnimation->setOpacity(v.toReal()); });
    connect(m_fadeController, &QVariantAnimation::finished, this, [this] {
        // The effect costs a render pass per frame; it is not needed once fully shown.
        m_content->setGraphicsEffect(nullptr);
        // The widget owned the effect and has just deleted it, so the pointer must not outlive it.
        m_fadeAnimation = nullptr;
    });
    m_fadeController->start();

    m_slideAnimation = new QVariantAnimation(this);
    m_slideAnimation->setStartValue(0.0);
    m_slideAnimation->setEndValue(1.0);
    m_slideAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_slideAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fade = v.toReal();
        update();
    });

    _startSlideshow();
    sync();
}

WelcomeLandingPage::~WelcomeLandingPage() = default;

QUrl WelcomeLandingPage::termsUrl() {
    return sitePage(QStringLiteral("/terms"));
}

QUrl WelcomeLandingPage::privacyUrl() {
    return sitePage(QStringLiteral("/privacy"));
}

bool WelcomeLandingPage::isSlideshowRunning() const {
    return m_slideshow && m_slideshow->isActive();
}

bool WelcomeLandingPage::slideLoaded(int index) const {
    return index >= 0 && index < m_decoded.size() && m_decoded[index] && !m_cache[index].isNull();
}

// A second call reuses the timer and only restarts its interval, so tick() is not connected twice.
// A changed slideInterval takes effect here, not on a running timer.
void WelcomeLandingPage::_startSlideshow() {
    if (!m_slideshow) {
        m_slideshow = new QTimer(this);
        connect(m_slideshow, &QTimer::timeout, this, &WelcomeLandingPage::tick);
    }
    m_slideshow->start(int(slideInterval.count()));
}

// Makes the current slide the outgoing one and advances with wrap-around: with seven slides, index
// 6 is followed by 0. m_previous must be taken before m_index changes. A running fade is stopped,
// so one longer than the interval starts afresh with the new pair. The signal goes out last, when
// listeners already see the new state.
void WelcomeLandingPage::tick() {
    if (!auth::isMounted(this))
        return;
    m_previous = m_index;
    m_index = (m_index + 1) % int(slides.size());
    m_fade = 0;
    m_slideAnimation->stop();
    m_slideAnimation->setDuration(int(slideFade.count()));
    m_slideAnimation->start();
    update();
    emit slideChanged(m_index);
}

// Decodes on first use and serves later calls from the cache. Painting and preloading both come
// through here, so whichever asks first does the work. `index` must be valid, as it is not
// checked.
QImage WelcomeLandingPage::slideImage(int index) {
    if (!m_decoded[index]) {
        // The pictures show only faintly through the page colour and its wash, where a third of
        // their resolution in 16-bit colour cannot be told from the original (the drawn page
        // differs from one with the full pictures by at most 7 of 255 levels, 0.07 on average):
        // the seven slides take 1.6 MB decoded instead of 28 MB.
        QImageReader reader(slides[index]);
        reader.setScaledSize(reader.size() / slideScale);
        m_cache[index] = reader.read().convertToFormat(QImage::Format_RGB16);
        // Set even when decoding failed, so that an unreadable picture is tried once and not again
        // on every repaint.
        m_decoded[index] = true;
    }
    return m_cache[index];
}

// The flags are cleared along with the images, because a set flag with a null image reads as a
// failed decode and paints the fallback gradient. Resetting m_preloadStarted lets the next show
// event preload again.
void WelcomeLandingPage::_releaseSlides() {
    for (int i = 0; i < slides.size(); ++i) {
        m_cache[i] = QImage();
        m_decoded[i] = false;
    }
    m_preloaded = 0;
    m_preloadStarted = false;
}

// The caller keeps no handle on the task, so the page can be destroyed while it waits. After each
// wait the page is checked and reached through `self`, not through `this`.
QCoro::Task<> WelcomeLandingPage::_preloadImages() {
    QPointer<WelcomeLandingPage> self(this);
    for (int i = 0; i < slides.size(); ++i) {
        // One slide per turn of the event loop, so the page stays responsive meanwhile.
        auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await turn;
        if (!auth::isMounted(self))
            co_return;
        self->slideImage(i);
        self->m_preloaded = i + 1;
    }
}

// Show events also come from the window system, for example when a minimised window is restored,
// and m_preloadStarted keeps those from starting a second preload.
void WelcomeLandingPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    auth::PreLoginTheme::requestLightSystemBars();
    if (!m_preloadStarted) {
        m_preloadStarted = true;
        _preloadImages();
    }
}

void WelcomeLandingPage::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Covered by another page (or gone): the slides are decoded again when it shows once more.
    if (!event->spontaneous())
        _releaseSlides();
}

void WelcomeLandingPage::paintSlide(QPainter &p, int index, qreal opacity) {
    if (opacity <= 0)
        return;
    p.setOpacity(opacity);
    const QImage image = slideImage(index);
    if (image.isNull()) {
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, lavender);
        g.setColorAt(1, alpha(QColor(0xC4, 0xA1, 0xFF), 0.32));
        p.fillRect(rect(), g);
    } else {
        // Scales the picture to cover the widget and centres it, letting the excess fall outside.
        // A 400 by 200 picture in a 1000 by 800 widget becomes 1600 by 800 at x = -300, so 300
        // pixels are cut on either side.
        const QSize target = image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect r((width() - target.width()) / 2, (height() - target.height()) / 2,
                      target.width(), target.height());
        p.drawImage(r, image);
        // The picture is only faintly visible under the page colour.
        p.fillRect(rect(), alpha(lavender, 0.75));
    }
    p.setOpacity(1);
}

// Paints from back to front: page colour, outgoing slide, incoming slide, wash. Before the first
// tick m_previous is -1 and the first slide is drawn at full opacity with no fade. At m_fade =
// 0.25 the old slide is painted at 0.75 and the new one over it at 0.25.
void WelcomeLandingPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), lavender);
    if (m_previous >= 0 && m_fade < 1)
        paintSlide(p, m_previous, 1 - m_fade);
    paintSlide(p, m_index, m_previous >= 0 ? m_fade : 1.0);
    // The wash is weakest at 48 % of the height. There a settled picture keeps 0.25 of its
    // strength under the veil from paintSlide() and 0.28 of that under the wash, about 0.07 in
    // all.
    QLinearGradient wash(0, 0, 0, height());
    wash.setColorAt(0, alpha(lavender, 0.90));
    wash.setColorAt(0.48, alpha(lavender, 0.72));
    wash.setColorAt(1, alpha(lavender, 0.92));
    p.fillRect(rect(), wash);
}

void WelcomeLandingPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    sync();
}

// Switches between the two layouts by the page's own width: 599 is compact, 600 is not. Each
// property that differs is set in both cases, so widening undoes what narrowing set and the method
// can run on each resize.
void WelcomeLandingPage::sync() {
    const bool compact = isCompact();
    m_headline->setText(compact ? QStringLiteral("The Operating\nSystem for Modern\nAssociations")
                                : QStringLiteral("The Operating System\nfor Modern Associations"));
    m_headline->setFont(core::AppTypography::font(compact ? 30 : 48, QFont::Bold));
    m_subheadline->setFont(core::AppTypography::font(compact ? 16 : 18));
    m_buttons->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_buttons->setSpacing(compact ? 8 : 16);
    // Left-aligned items of the column take their own width: give them the column's.
    const int columnWidth = qMin(660, qMax(0, width() - 48));
    m_buttons->parentWidget()->setMinimumWidth(compact ? 0 : columnWidth);
    m_subheadline->setMinimumWidth(compact ? 0 : columnWidth);
    // Two given lines on wide windows; a compact window wraps them.
    m_subheadline->setWordWrap(compact);
    m_subheadline->setMaximumWidth(compact ? 660 : QWIDGETSIZE_MAX);
    // The size hint depends on the text and font set above, so this line has to follow them.
    // Taking the smaller value keeps the headline from demanding more than the column's width.
    m_headline->setMinimumWidth(qMin(columnWidth, m_headline->sizeHint().width()));
}

// Takes over `page`, which arrives without a parent: it goes to the navigator or, when there is
// none, is deleted here. After the replacement only `page` and a static duration are used, so the
// transition does not depend on this widget still being there.
void WelcomeLandingPage::_navigateWithTransition(QWidget *page) {
    auth::PreLoginTheme::requestLightSystemBars();
    auto *nav = core::AppNavigator::of(this);
    if (!nav) {
        delete page;
        return;
    }
    nav->pushReplacement(page);
    playEnterTransition(page, pageTransition);
}

void WelcomeLandingPage::_navigateToLogin() {
    _navigateWithTransition(new LoginPage);
}

void WelcomeLandingPage::_navigateToSignUp() {
    _navigateWithTransition(new RegistrationPage);
}

void WelcomeLandingPage::_navigateToCommunities() {
    _navigateWithTransition(auth::buildJoinCommunitiesPage());
}

// An invalid address is not passed to the launcher and counts as a failed opening, which a snack
// bar reports. Nothing is awaited, so the body runs straight through; co_return is what makes it a
// coroutine.
QCoro::Task<> WelcomeLandingPage::_openPolicyUrl(QUrl address) {
    QPointer<WelcomeLandingPage> self(this);
    const bool opened = address.isValid() && platform::urlLauncher().open(address);
    if (!opened && auth::isMounted(self)) {
        if (auto *nav = core::AppNavigator::of(self))
            nav->showSnackBarMessage(openFailedText, std::chrono::milliseconds(4000));
    }
    co_return;
}

} // namespace kelmar
