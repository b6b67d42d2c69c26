/*
 * Draws the signed-in user's profile: an app bar whose title gives way to the user's avatar and
 * name on scrolling, above six sections in one or two columns. The constructor builds everything
 * on an empty map, and `firstLoad` follows from the event loop. Whatever the controller then holds
 * passes through `_applyProfileState`, which hands one shared map to the sections and the app bar.
 * `m_isLoading` and `m_reveal` together decide blur and tint, and `syncOverlay` must run after a
 * change to either. The coroutines check that page and controller still exist after waiting,
 * before they touch members.
 */
#include "features/profile/pages/profile_page.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/providers/theme_provider.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"
#include "features/profile/widgets/account_actions.h"
#include "features/profile/widgets/account_info_card.h"
#include "features/profile/widgets/notification_settings.h"
#include "features/profile/widgets/preferences_section.h"
#include "features/profile/widgets/profile_header.h"
#include "features/profile/widgets/profile_style.h"
#include "features/profile/widgets/profile_texts.h"
#include "features/profile/widgets/security_section.h"

#include <QDebug>
#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kelmar::profile {

namespace {

// The layer over the body while the profile loads: tints what lies beneath and takes every
// press, so that the sections under it cannot be used.
class LoadingOverlay final : public QWidget {
public:
    explicit LoadingOverlay(QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("profileLoadingOverlay"));
    }
    // Progress of the reveal, written by `syncOverlay` before it asks for a repaint: 0 gives the
    // full tint, 1 none.
    double reveal = 0.0;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QColor tint = darkTheme() ? QColor(Qt::black) : QColor(Qt::white);
        // The tint fades as the reveal advances: alpha 0.2 at 0, 0.1 at 0.5, nothing at 1.
        tint.setAlphaF(0.2 * (1.0 - reveal));
        p.fillRect(rect(), tint);
    }
    // An accepted event stops here; an ignored one would travel on to the parent widget.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
};

// The text up to its first line break, so "a\nb" gives "a"; a text without a break comes back
// whole.
QString firstLine(const QString &text) {
    return text.section(QLatin1Char('\n'), 0, 0);
}

} // namespace

// A null `controller` is allowed and makes `controller()` read the provider instead. The sections
// must exist before `placeSections` and `syncTheme` run, since both use them.
ProfilePage::ProfilePage(QWidget *parent, ProfileController *controller)
    : QWidget(parent)
    , m_controller(controller) {
    setObjectName(QStringLiteral("ProfilePage"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // App bar.
    m_appBar = new QWidget;
    m_appBar->setObjectName(QStringLiteral("profileAppBar"));
    auto *bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(8, 8, 16, 8);
    bar->setSpacing(8);
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("profileBack"));
    back->setAutoRaise(true);
    back->setIconSize(QSize(24, 24));
    back->setCursor(Qt::PointingHandCursor);
    // The navigator is looked up at the press, when the page sits in its final place in the widget
    // tree; without one the press does nothing.
    connect(back, &QToolButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->maybePop();
    });
    bar->addWidget(back);
    m_titleArea = new QWidget;
    m_titleArea->setFixedHeight(40);
    m_titleArea->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Title and identity lie on top of each other in `m_titleArea` without a layout, because
    // `_onScroll` positions both by hand.
    m_title = new QLabel(QStringLiteral("My Profile"), m_titleArea);
    m_title->setObjectName(QStringLiteral("profileAppBarTitle"));
    m_titleOpacity = new QGraphicsOpacityEffect(m_title);
    m_title->setGraphicsEffect(m_titleOpacity);
    m_identity = new QWidget(m_titleArea);
    m_identity->setObjectName(QStringLiteral("profileAppBarIdentity"));
    auto *identityRow = new QHBoxLayout(m_identity);
    identityRow->setContentsMargins(0, 0, 0, 0);
    identityRow->setSpacing(12);
    m_identityAvatar = new QLabel;
    m_identityAvatar->setObjectName(QStringLiteral("profileAppBarAvatar"));
    m_identityAvatar->setFixedSize(36, 36);
    m_identityAvatar->setAlignment(Qt::AlignCenter);
    identityRow->addWidget(m_identityAvatar);
    m_identityName = new QLabel;
    m_identityName->setObjectName(QStringLiteral("profileAppBarName"));
    m_identityName->setTextFormat(Qt::PlainText);
    identityRow->addWidget(m_identityName);
    identityRow->addStretch();
    m_identityOpacity = new QGraphicsOpacityEffect(m_identity);
    m_identity->setGraphicsEffect(m_identityOpacity);
    bar->addWidget(m_titleArea, 1);
    back->setProperty("backIcon", true);
    outer->addWidget(m_appBar);

    // Body.
    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("profileScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("profileContent"));
    m_content->setAutoFillBackground(false);
    m_columns = new QBoxLayout(QBoxLayout::TopToBottom, m_content);
    m_columns->setSpacing(24);
    m_left = new QVBoxLayout;
    m_left->setSpacing(16);
    m_right = new QVBoxLayout;
    m_right->setSpacing(16);
    m_columns->addLayout(m_left, 1);
    m_columns->addLayout(m_right, 1);
    m_scroll->setWidget(m_content);
    bodyLayout->addWidget(m_scroll);
    // A child of the body beside the scroll area, not of the scrolled content: it stays put when
    // the content scrolls and is not blurred with it. No layout holds it, so `resizeEvent` and
    // `syncOverlay` set its geometry.
    m_overlay = new LoadingOverlay(body);
    outer->addWidget(body, 1);
    m_blur = new QGraphicsBlurEffect(m_content);
    m_blur->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
    m_content->setGraphicsEffect(m_blur);

    // The returned task is dropped on purpose of the callback's plain signature; a QCoro task
    // starts at once and runs on without its handle.
    auto update = [this] {
        _loadUserData();
    };
    auto toggle = [this] {
        onToggleEdit();
    };
    // The sections start on the page's empty map and have no parent yet; adding them to a column
    // in `placeSections` gives them one.
    m_header = new ProfileHeader(m_profile, m_isEditing, toggle, update);
    m_info = new AccountInfoCard(m_profile, m_associationName);
    m_security = new SecuritySection(m_profile, update);
    m_notifications = new NotificationSettings(m_profile, update);
    m_preferences = new PreferencesSection(m_profile, update);
    m_actions = new AccountActions;

    m_blurAnimationController = new QVariantAnimation(this);
    m_blurAnimationController->setStartValue(0.0);
    m_blurAnimationController->setEndValue(1.0);
    m_blurAnimationController->setDuration(kRevealMs);
    m_blurAnimationController->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_blurAnimationController, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) {
                m_reveal = v.toDouble();
                syncOverlay();
            });
    // This comes when the run reaches its end, not when `stop()` cuts it short, so a path that
    // stops the animation has to clear the loading state itself.
    connect(m_blurAnimationController, &QVariantAnimation::finished, this, [this] {
        m_isLoading = false;
        syncOverlay();
    });

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { _onScroll(value); });
    // The subscription is kept in a member, so the watch lasts as long as the page holds it.
    m_themeWatch =
        core::ProviderScope::root().watch(core::themeModeProvider, this, [this] { syncTheme(); });

    // The theme comes before `_onScroll`, because that measures the title and its font size is set
    // by the style sheet.
    placeSections();
    syncTheme();
    _onScroll(0);
    syncOverlay();
    // A held profile is in the first frame; otherwise the first frame shows the sections empty
    // under the full blur. Either way the load starts after it.
    const ProfileState held = this->controller().current();
    if (held.isLoaded)
        _applyProfileState(held, false);
    // With the page as context, the call is dropped if the page is destroyed before the event loop
    // gets to it.
    QTimer::singleShot(0, this, [this] { firstLoad(); });
}

ProfilePage::~ProfilePage() = default;

ProfileController &ProfilePage::controller() const {
    if (m_controller)
        return *m_controller;
    return core::ProviderScope::root().read(profileProvider);
}

// The columns change only when the width crosses the limit, but the overlay must follow every new
// size.
void ProfilePage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeSections();
    if (m_overlay && m_overlay->parentWidget())
        m_overlay->setGeometry(m_overlay->parentWidget()->rect());
}

// Distributes the sections over one or two columns by the page's width. `m_placed` lets the first
// call through even on a narrow page, where `m_wide` already has the matching value.
void ProfilePage::placeSections() {
    const bool wide = width() >= kWideLayoutWidth;
    if (m_placed && wide == m_wide)
        return;
    m_placed = true;
    m_wide = wide;
    const QList<QWidget *> left{m_header, m_info};
    const QList<QWidget *> right{m_security, m_notifications, m_preferences, m_actions};
    // Each section is taken out of both columns, as either may hold it; removing a widget from a
    // layout that lacks it does nothing.
    for (QWidget *w : left + right) {
        m_left->removeWidget(w);
        m_right->removeWidget(w);
    }
    // What is left are the stretches of an earlier wide arrangement. `takeAt` passes ownership to
    // the caller, so they are deleted here; left in place, they would pile up with each switch.
    while (QLayoutItem *item = m_left->takeAt(0))
        delete item;
    while (QLayoutItem *item = m_right->takeAt(0))
        delete item;
    if (wide) {
        m_columns->setDirection(QBoxLayout::LeftToRight);
        m_columns->setContentsMargins(48, 16, 48, 16);
        m_columns->setSpacing(24);
        for (QWidget *w : left)
            m_left->addWidget(w);
        for (QWidget *w : right)
            m_right->addWidget(w);
        // The stretches take up the spare height, so the shorter column keeps its sections
        // together at the top.
        m_left->addStretch();
        m_right->addStretch();
    } else {
        m_columns->setDirection(QBoxLayout::TopToBottom);
        m_columns->setContentsMargins(16, 16, 16, 16);
        m_columns->setSpacing(16);
        for (QWidget *w : left + right)
            m_left->addWidget(w);
    }
    m_columns->setStretch(0, 1);
    // In the narrow arrangement the right column is empty and gets no share of the height.
    m_columns->setStretch(1, wide ? 1 : 0);
}

void ProfilePage::syncTheme() {
    const bool dark = darkTheme();
    const ProfileColors colors = profileColors(dark);
    // A palette, not a style sheet: a sheet on the page would polish every widget under it
    // again.
    QPalette background = palette();
    background.setColor(QPalette::Window, colors.background);
    setPalette(background);
    setAutoFillBackground(true);
    m_title->setStyleSheet(
        QStringLiteral("color:%1;font-size:20px;font-weight:600;").arg(colors.text.name()));
    m_identityName->setStyleSheet(
        QStringLiteral("color:%1;font-size:16px;font-weight:600;").arg(colors.text.name()));
    if (auto *back = findChild<QToolButton *>(QStringLiteral("profileBack")))
        back->setIcon(core::MaterialIcons::icon(QStringLiteral("arrow_back"), colors.text));
    // The sections style themselves when they are made; only a change of theme restyles them.
    if (m_styledDark && *m_styledDark != dark) {
        m_header->restyle();
        m_info->restyle();
        m_security->restyle();
        m_notifications->restyle();
        m_preferences->restyle();
        m_actions->restyle();
    }
    m_styledDark = dark;
    update();
}

// Brings overlay and blur in line with `m_isLoading` and `m_reveal`. It keeps no state of its own,
// so repeating the call is harmless.
void ProfilePage::syncOverlay() {
    m_overlay->setVisible(m_isLoading);
    if (m_isLoading) {
        m_overlay->raise();
        static_cast<LoadingOverlay *>(m_overlay)->reveal = m_reveal;
        m_overlay->setGeometry(m_overlay->parentWidget()->rect());
        m_overlay->update();
    }
    // Qt's blur radius is about twice the Gaussian's sigma.
    m_blur->setBlurRadius(m_isLoading ? 2.0 * 8.0 * (1.0 - m_reveal) : 0.0);
    // A disabled effect lets the content paint directly, sparing the blur pass on every later
    // repaint.
    m_blur->setEnabled(m_isLoading && m_reveal < 1.0);
}

// Turns the scroll offset into positions and opacities for the two app bar faces. Both are centred
// first and then shifted, the title upwards and the identity downwards: in the 40 pixel area the
// identity rests at y = 2, and a shift of 10 puts it at 12.
void ProfilePage::_onScroll(int offset) {
    m_scrollOffset = offset;
    const AppBarFade fade = appBarFade(m_scrollOffset);
    const int h = m_titleArea->height();
    m_title->adjustSize();
    m_title->move(0, int((h - m_title->height()) / 2.0 - fade.titleShift));
    m_titleOpacity->setOpacity(fade.titleOpacity);
    m_identity->resize(qMax(0, m_titleArea->width()), 36);
    m_identity->move(0, int((h - 36) / 2.0 + fade.identityShift));
    m_identityOpacity->setOpacity(fade.identityOpacity);
    // A face with no opacity left is hidden altogether, not merely drawn transparent.
    m_identity->setVisible(fade.identityOpacity > 0.0);
    m_title->setVisible(fade.titleOpacity > 0.0);
}

void ProfilePage::onToggleEdit() {
    m_isEditing = !m_isEditing;
    m_header->setEditing(m_isEditing);
}

// A held profile is shown at once and refreshed behind; with none held, the page waits under the
// blur and then reveals itself.
QCoro::Task<> ProfilePage::firstLoad() {
    QPointer<ProfilePage> self(this);
    ProfileController &holder = controller();
    // Page and controller can each be destroyed while the coroutine waits. These pointers turn
    // null then, and the coroutine leaves before using either.
    QPointer<ProfileController> watched(&holder);
    const ProfileState held = holder.current();
    if (held.isLoaded) {
        _applyProfileState(held, false);
        try {
            co_await holder.refreshInBackground();
        } catch (const std::exception &) {
            // The held profile stays on screen.
        }
        if (!self || !watched)
            co_return;
        // This runs after a failed refresh as well, and then applies what the controller still
        // holds.
        _applyProfileState(watched->current(), false);
        co_return;
    }
    // The failure is only noted in the handler, so that the check for a destroyed page comes
    // before the message is shown on it.
    std::optional<QString> failure;
    try {
        co_await holder.ensureLoaded();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || !watched)
        co_return;
    if (failure) {
        qDebug().noquote() << "Error loading profile: " + *failure;
        // The message on screen carries the first line of the error; the log above has all of it.
        showRedSnack(this, QStringLiteral("Error loading profile: ") + firstLine(*failure),
                     QStringLiteral("profileLoadErrorSnack"));
        // The blur is lifted after a failure too, otherwise the overlay would keep taking the
        // presses and even the sections' own refresh would be out of reach.
        _finishLoading();
        co_return;
    }
    _applyProfileState(watched->current(), true);
}

// Takes over a state and passes it to the app bar and the sections. The profile pointer must not
// be null, since it is dereferenced for name and avatar; an empty map is fine and shows "User".
void ProfilePage::_applyProfileState(const ProfileState &state, bool animated) {
    m_profile = state.profile;
    m_associationName = state.associationName;
    // An animated reveal stays in the loading state until the animation's `finished` handler ends
    // it.
    if (!animated)
        m_isLoading = false;
    m_header->setProfile(m_profile);
    m_info->setAssociationName(m_associationName);
    m_info->setProfile(m_profile);
    m_security->setProfile(m_profile);
    m_notifications->setProfile(m_profile);
    m_preferences->setProfile(m_profile);
    const QString name = fullName(*m_profile);
    m_identityName->setText(name.isEmpty() ? QStringLiteral("User") : name);
    const QString avatar = textOf(*m_profile, QStringLiteral("avatar_url"));
    m_identityAvatar->setStyleSheet(QStringLiteral("background:rgba(124,58,237,0.1);"
                                                   "border-radius:18px;color:#7C3AED;"
                                                   "font-size:14px;font-weight:600;"));
    if (avatar.isEmpty()) {
        // Forgetting the address makes the same avatar load again if it is set anew later.
        m_shownIdentityAvatar.clear();
        m_identityAvatar->setPixmap({});
        m_identityAvatar->setText(initialsFor(name));
    } else if (avatar != m_shownIdentityAvatar) {
        m_shownIdentityAvatar = avatar;
        // Initials fill the gap only when there is no picture yet; an earlier one stays up while
        // its successor loads.
        if (m_identityAvatar->pixmap().isNull())
            m_identityAvatar->setText(initialsFor(name));
        // `findChild` searches the whole tree below the page, so one manager, once found or made,
        // serves later loads too.
        auto *network = findChild<QNetworkAccessManager *>();
        if (!network)
            network = new QNetworkAccessManager(this);
        NetworkImage::load(m_identityAvatar, avatar, 18, network);
    }
    if (animated) {
        _finishLoading();
    } else {
        // Stopping does not emit `finished`, so the end state is set by hand: reveal 1, with
        // loading already cleared above.
        m_blurAnimationController->stop();
        m_reveal = 1.0;
        syncOverlay();
    }
}

void ProfilePage::_finishLoading() {
    // `start()` does nothing on a running animation; stopping first makes it begin again from 0.
    m_blurAnimationController->stop();
    m_blurAnimationController->start();
}

// Fetches afresh and applies the result without blur. On failure the shown profile stays and the
// error is only printed; that handler uses no member, so it needs no check of `self`.
QCoro::Task<> ProfilePage::_loadUserData() {
    QPointer<ProfilePage> self(this);
    ProfileController &holder = controller();
    QPointer<ProfileController> watched(&holder);
    try {
        co_await holder.refreshManually();
        if (!self || !watched)
            co_return;
        _applyProfileState(watched->current(), false);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error loading profile: " + QString::fromUtf8(e.what());
    }
}

} // namespace kelmar::profile
