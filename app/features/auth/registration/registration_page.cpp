/*
 * Builds the registration screen in two layouts, a wide one with a branding half beside the form
 * and a narrow one with a logo above it, and shows one of them by window width. Both exist from
 * the start, but there is a single form, which chooseLayout moves into the slot of the layout in
 * use. The constructor must create the form and both layouts before its first call to
 * chooseLayout, which relies on all of them; later calls come from resizeEvent. The branding panel
 * sits in a host that shows it live when it fits and as a shrunken picture when it does not.
 */
#include "features/auth/registration/registration_page.h"

#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"
#include "features/auth/registration/widgets/registration_form.h"
#include "features/auth/widgets/brand_images.h"
#include "features/auth/widgets/pre_login_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kelmar {

namespace {

const QColor deepPurple(0x35, 0x13, 0x4A);

// Holds the branding panel at the width of the half and scales it down uniformly (never up) to
// the half's height, anchored top left, so that a short window never clips it.
class ScaledPanelHost : public QWidget {
public:
    // The panel becomes a child of the host, which owns it from then on. No layout manages it;
    // place() alone sets its size and position.
    explicit ScaledPanelHost(QWidget *panel, QWidget *parent)
        : QWidget(parent)
        , m_panel(panel) {
        // brandingScale() finds the host by this name and casts the result, so no other widget
        // below the page may carry it.
        setObjectName(QStringLiteral("brandingPanelHost"));
        panel->setParent(this);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    qreal scale() const { return m_scale; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    void paintEvent(QPaintEvent *) override {
        // At full scale the live panel is visible and paints itself. Below that it is hidden, and
        // the snapshot is drawn in its place.
        if (m_scale >= 1.0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(m_scale, m_scale);
        p.drawPixmap(0, 0, m_snapshot);
    }

private:
    // Works out the scale from the height the panel needs at the host's width. With a host of 600
    // by 600 and a panel needing 900, the scale is 600 / 900, about 0.67, and the picture comes
    // out about 400 wide, leaving the right part of the host empty. A panel needing 500 keeps
    // scale 1.
    void place() {
        m_panel->setFixedWidth(width());
        // The wrapped labels make the needed height depend on the width, so it is asked for at the
        // current width; the size hint serves only a panel without such a dependency.
        const int natural = m_panel->hasHeightForWidth() ? m_panel->heightForWidth(width())
                                                         : m_panel->sizeHint().height();
        // The panel gets its full height even when the host is shorter, so that the snapshot holds
        // all of it.
        m_panel->setFixedHeight(natural);
        m_panel->move(0, 0);
        m_scale = natural > height() && natural > 0 ? qreal(height()) / natural : 1.0;
        if (m_scale < 1.0) {
            m_panel->show();
            // The snapshot is taken at full size and scaled only when painted. The panel is hidden
            // afterwards, since as a child it would otherwise paint at full size over the scaled
            // picture. The snapshot is a still image, renewed when the host is resized.
            m_snapshot = m_panel->grab();
            m_panel->hide();
        } else {
            m_panel->show();
        }
        update();
    }

    QWidget *m_panel;
    QPixmap m_snapshot;
    qreal m_scale = 1.0;
};

QScrollArea *scrollArea(const QString &name, QWidget *parent) {
    auto *s = new QScrollArea(parent);
    s->setObjectName(name);
    // Lets the content follow the width of the viewport; otherwise it would keep its own size and
    // the form would not widen with the window.
    s->setWidgetResizable(true);
    s->setFrameShape(QFrame::NoFrame);
    return s;
}

} // namespace

RegistrationPage::RegistrationPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("RegistrationPage"));
    auth::PreLoginTheme::apply(this);
    // Created without a parent, which chooseLayout() takes as the sign that the form has not been
    // placed yet.
    m_form = new RegistrationForm;
    m_layouts = new QStackedLayout(this);
    m_desktop = _buildDesktopLayout();
    m_mobile = _buildMobileLayout();
    m_layouts->addWidget(m_desktop);
    m_layouts->addWidget(m_mobile);
    m_wide = false; // forces the first choice to place the form
    chooseLayout();
}

RegistrationPage::~RegistrationPage() = default;

qreal RegistrationPage::brandingScale() const {
    auto *host = findChild<QWidget *>(QStringLiteral("brandingPanelHost"));
    // The plain cast rests on the object name alone. Without a host the panel counts as unscaled.
    return host ? static_cast<ScaledPanelHost *>(host)->scale() : 1.0;
}

QWidget *RegistrationPage::_buildDesktopBrandingBackground() {
    QColor wash = deepPurple;
    // The alpha is set on a copy, as deepPurple itself is an opaque constant.
    wash.setAlphaF(0.72);
    auto *background = new auth::BrandingBackground(
        QStringLiteral(":/assets/images/registration-association-workspace.png"), wash);
    background->setObjectName(QStringLiteral("registrationBranding"));
    auto *v = new QVBoxLayout(background);
    v->setContentsMargins(0, 0, 0, 0);
    m_panelHolder = new ScaledPanelHost(_buildBrandingPanel(), background);
    v->addWidget(m_panelHolder);
    return background;
}

QWidget *RegistrationPage::_buildFeatureItem(const QString &icon, const QString &title,
                                             const QString &text) {
    return auth::buildFeatureRow(icon, title, text, Qt::white, QColor(0xC4, 0xA1, 0xFF));
}

QWidget *RegistrationPage::_buildBrandingPanel() {
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("brandingPanel"));
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(48, 48, 48, 48);
    v->setSpacing(22);
    v->addWidget(auth::buildLogo(QStringLiteral(":/assets/images/kelmar-white.png"), 45,
                                 auth::LogoFallback::Tile, QColor(0x7C, 0x3A, 0xED), panel),
                 0, Qt::AlignLeft);
    auto *headline =
        new QLabel(QStringLiteral("Start managing your association with confidence"), panel);
    headline->setObjectName(QStringLiteral("brandingHeadline"));
    // Wrapping is what gives the panel a height that depends on its width, which the host asks for
    // when it computes the scale.
    headline->setWordWrap(true);
    headline->setFont(core::AppTypography::font(34, QFont::Bold));
    headline->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
    v->addWidget(headline);
    auto *subtitle =
        new QLabel(QStringLiteral("Join thousands of associations already using Kelmar "
                                  "to manage members, finances, meetings, and more."),
                   panel);
    subtitle->setObjectName(QStringLiteral("brandingSubtitle"));
    subtitle->setWordWrap(true);
    subtitle->setFont(core::AppTypography::bodyLarge());
    subtitle->setStyleSheet(
        QStringLiteral("QLabel { color: rgba(255,255,255,220); background: transparent; }"));
    v->addWidget(subtitle);
    v->addWidget(_buildFeatureItem(QStringLiteral("people_outline"),
                                   QStringLiteral("Centralized Member Management"),
                                   QStringLiteral("Easily manage all your members in one secure "
                                                  "platform")));
    v->addWidget(
        _buildFeatureItem(QStringLiteral("trending_up"), QStringLiteral("Transparent Finances"),
                          QStringLiteral("Track dues, expenses, and budgets with real-time "
                                         "reporting")));
    v->addWidget(
        _buildFeatureItem(QStringLiteral("security"), QStringLiteral("Secure Leadership Control"),
                          QStringLiteral("Role-based permissions for your executive team")));
    v->addWidget(_buildFeatureItem(QStringLiteral("how_to_vote"),
                                   QStringLiteral("Election Management"),
                                   QStringLiteral("Conduct secure online elections with automated "
                                                  "results")));
    auto *plan = new QFrame(panel);
    plan->setObjectName(QStringLiteral("freePlanBox"));
    // The selector names this box. A QFrame selector would also match the labels inside, since
    // QLabel derives from QFrame, and give each its own border.
    plan->setStyleSheet(QStringLiteral("#freePlanBox { background-color: rgba(255,255,255,30);"
                                       " border: 1px solid rgba(196,161,255,150);"
                                       " border-radius: 14px; }"));
    auto *row = new QHBoxLayout(plan);
    row->setContentsMargins(16, 14, 16, 14);
    auto *badge = new QLabel(plan);
    badge->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("verified"), 26, QColor(0xC4, 0xA1, 0xFF)));
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    auto *title = new QLabel(QStringLiteral("Free forever plan"), plan);
    title->setFont(core::AppTypography::font(16, QFont::Bold));
    title->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
    auto *line = new QLabel(QStringLiteral("No credit card required • Upgrade anytime"), plan);
    line->setStyleSheet(
        QStringLiteral("QLabel { color: rgba(255,255,255,200); background: transparent; }"));
    texts->addWidget(title);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    v->addWidget(plan);
    v->addStretch(1);
    return panel;
}

QWidget *RegistrationPage::_buildDesktopLayout() {
    auto *desktop = new QWidget;
    desktop->setObjectName(QStringLiteral("registrationDesktopLayout"));
    auto *row = new QHBoxLayout(desktop);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Equal stretch factors here and on the scroll area share the width evenly between the two
    // halves.
    row->addWidget(_buildDesktopBrandingBackground(), 1);
    m_desktopScroll = scrollArea(QStringLiteral("registrationDesktopScroll"), desktop);
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_StyledBackground, true);
    content->setObjectName(QStringLiteral("registrationFormHolder"));
    content->setStyleSheet(
        QStringLiteral("#registrationFormHolder { background-color: #F4EDFF; }"));
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(56, 40, 56, 40);
    // chooseLayout() casts this widget's layout to QVBoxLayout, so both slots must keep a layout
    // of that type.
    m_formSlotDesktop = content;
    m_desktopScroll->setWidget(content);
    row->addWidget(m_desktopScroll, 1);
    return desktop;
}

QWidget *RegistrationPage::_buildMobileLayout() {
    auto *mobile = new QWidget;
    mobile->setObjectName(QStringLiteral("registrationMobileLayout"));
    auto *v = new QVBoxLayout(mobile);
    v->setContentsMargins(0, 0, 0, 0);
    m_mobileScroll = scrollArea(QStringLiteral("registrationMobileScroll"), mobile);
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_StyledBackground, true);
    content->setObjectName(QStringLiteral("registrationFormHolder2"));
    content->setStyleSheet(
        QStringLiteral("#registrationFormHolder2 { background-color: #F4EDFF; }"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 24, 20, 32);
    column->setSpacing(24);
    column->addWidget(auth::buildLogo(QStringLiteral(":/assets/images/kelmar.png"), 40,
                                      auth::LogoFallback::Tile, QColor(0x7C, 0x3A, 0xED), content),
                      0, Qt::AlignHCenter);
    // Sits at index 1 until the form is inserted there and pushes it to index 2. The order is then
    // logo, form, gap, so spare height collects at the bottom.
    column->addStretch(1);
    m_formSlotMobile = content;
    m_mobileScroll->setWidget(content);
    v->addWidget(m_mobileScroll);
    return mobile;
}

void RegistrationPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    chooseLayout();
}

void RegistrationPage::chooseLayout() {
    const bool wide = width() >= wideWidth;
    // Stands before the early return so that the request is repeated even when the layout does not
    // change.
    auth::PreLoginTheme::requestLightSystemBars();
    // The parent test matters for a page that starts narrow: wide and m_wide are then both false,
    // yet the form still has to be placed. After that, resizes on the same side of the breakpoint
    // end here.
    if (wide == m_wide && m_form->parentWidget())
        return;
    m_wide = wide;
    // The one form moves between the layouts, so its entries survive a resize across 900.
    QWidget *slot = wide ? m_formSlotDesktop : m_formSlotMobile;
    // Adding the form to this layout also takes it out of the other one and makes the slot its
    // parent, so no explicit removal is needed.
    auto *layout = static_cast<QVBoxLayout *>(slot->layout());
    if (wide)
        layout->addWidget(m_form);
    else
        layout->insertWidget(1, m_form); // under the logo, above the bottom gap
    m_layouts->setCurrentWidget(wide ? m_desktop : m_mobile);
    // Changing a widget's parent hides it, so the form has to be shown again after the move.
    m_form->show();
    m_form->relayout();
}

} // namespace kelmar
