/*
 * Builds a scrolling page of fixed texts under a header that shrinks as the user scrolls. The
 * constructor creates the sections once, leaving their card grids empty; sync() then picks the
 * narrow or wide look from the page width, sets fonts and card widths and fills the grids. It runs
 * at the end of construction and on every resize, and finishes with placeHeader(), which scrolling
 * also triggers by itself. The lists of labels and cards that the builders fill are what sync()
 * works on, so the builders have to run first.
 */
#include "features/about/about_page.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"
#include "features/auth/widgets/pre_login_theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar {

namespace {

const QColor deepPurple(0x35, 0x13, 0x4A);
const QColor nearBlack(0x16, 0x0D, 0x1F);
const QColor accent(0x7C, 0x3A, 0xED);

// A surface with the deep-purple to near-black diagonal gradient.
class GradientPanel : public QWidget {
public:
    explicit GradientPanel(int radius, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The gradient is made from the current rect at each paint, so it spans corner to corner
        // while the header changes height.
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, deepPurple);
        g.setColorAt(1, nearBlack);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(rect(), m_radius, m_radius);
    }

private:
    int m_radius;
};

QLabel *text(const QString &value, const QString &name, QWidget *parent, QColor color,
             Qt::Alignment align = Qt::AlignLeft) {
    auto *l = new QLabel(value, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setAlignment(align);
    // HexArgb keeps the alpha in the style sheet: white at 0.9 becomes #e6ffffff, where the
    // default name format would drop the transparency.
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                         .arg(color.name(QColor::HexArgb)));
    return l;
}

QLabel *pill(const QString &value, QWidget *parent) {
    auto *l = new QLabel(value, parent);
    l->setObjectName(QStringLiteral("pill"));
    l->setFont(core::AppTypography::font(12, QFont::DemiBold));
    l->setStyleSheet(QStringLiteral("QLabel { color: #7C3AED; background-color: #EDE4FF;"
                                    " border: 1px solid #C4A1FF; border-radius: 12px;"
                                    " padding: 4px 12px; }"));
    return l;
}

QLabel *iconTile(const QString &icon, QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setFixedSize(48, 48);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("QLabel { background-color: #EDE4FF; border-radius: 12px; }"));
    l->setPixmap(core::MaterialIcons::pixmap(icon, 26, accent));
    return l;
}

QWidget *card(const QString &name, QWidget *parent) {
    auto *c = new QWidget(parent);
    c->setObjectName(name);
    // Lets the widget paint the background and border of its style sheet. The sheet selects by
    // object name, so the labels inside the card don't take on its border.
    c->setAttribute(Qt::WA_StyledBackground, true);
    c->setStyleSheet(QStringLiteral("#%1 { background-color: #F4EDFF; border: 1px solid #C4A1FF;"
                                    " border-radius: 16px; }")
                         .arg(name));
    return c;
}

// Lays `items` out in rows of `columns`, centred; a column count of 1 stretches them.
void fill(QGridLayout *grid, const QList<QWidget *> &items, int columns) {
    // Taking an item out of the grid leaves its widget alive with the same parent, so the same
    // cards can be placed again in another number of columns.
    while (grid->count() > 0)
        grid->takeAt(0);
    // With 3 columns, item 4 lands in row 1, column 1. Adding to the grid also gives a card that
    // was made without a parent to the widget that owns the layout.
    for (int i = 0; i < items.size(); ++i)
        grid->addWidget(items[i], i / columns, i % columns,
                        columns == 1 ? Qt::Alignment() : Qt::AlignTop | Qt::AlignHCenter);
}

} // namespace

AboutPage::AboutPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AboutPage"));
    auth::PreLoginTheme::apply(this);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("aboutScroll"));
    // The body follows the viewport's width, so the word-wrapped texts reflow instead of scrolling
    // sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("aboutBody"));
    body->setAttribute(Qt::WA_StyledBackground, true);
    body->setStyleSheet(QStringLiteral("#aboutBody { background-color: #F4EDFF; }"));
    auto *column = new QVBoxLayout(body);
    // The header lies over the scroll area rather than above it, so the top margin reserves its
    // full height plus 32. The narrow header is 20 lower, which leaves a gap of 52 there.
    column->setContentsMargins(24, expandedHeaderHeight + 32, 24, 0);
    column->setSpacing(56);
    column->addWidget(_buildMissionSection(false));
    column->addWidget(_buildWhyChooseSection(false));
    column->addWidget(_buildStatsSection(false));
    column->addWidget(_buildTrustSection(false));
    column->addWidget(_buildFinalCTA(false));
    column->addSpacing(48 - 56);
    column->addStretch(1);
    // The scroll area takes ownership of the body, which was made without a parent.
    m_scroll->setWidget(body);

    // The header stays pinned over the scroll and shrinks from its expanded height to 56.
    m_header = new GradientPanel(0, this);
    m_header->setObjectName(QStringLiteral("aboutHeader"));
    auto *back = new QToolButton(m_header);
    back->setObjectName(QStringLiteral("aboutBackButton"));
    back->setIcon(core::MaterialIcons::icon(QStringLiteral("arrow_back"), Qt::white));
    back->setIconSize(QSize(22, 22));
    back->setFixedSize(40, 40);
    back->setStyleSheet(QStringLiteral("QToolButton { background-color: rgba(255,255,255,40);"
                                       " border: none; border-radius: 10px; }"));
    // 8 above, 40 of button and 8 below make 56, so the button still fits when the header is fully
    // collapsed.
    back->move(12, 8);
    connect(back, &QToolButton::clicked, this, &AboutPage::close_);
    m_title =
        text(QStringLiteral("The Modern Platform Built Exclusively for Associations Worldwide"),
             QStringLiteral("aboutTitle"), m_header, Qt::white);
    QColor faded = Qt::white;
    faded.setAlphaF(0.9);
    m_subtitle = text(QStringLiteral("Kelmar represents a fundamental shift in how associations "
                                     "manage their communities, operations, and growth."),
                      QStringLiteral("aboutSubtitle"), m_header, faded);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { placeHeader(); });
    // Set only now, because sync() uses the header, the labels, the grids and the button without
    // null checks; a resize handled earlier returns at once.
    m_built = true;
    sync();
}

AboutPage::~AboutPage() = default;

QWidget *AboutPage::_buildMissionSection(bool) {
    auto *s = new QWidget;
    s->setObjectName(QStringLiteral("missionSection"));
    s->setMaximumWidth(800);
    auto *v = new QVBoxLayout(s);
    v->setSpacing(18);
    v->addWidget(pill(QStringLiteral("Our Purpose"), s), 0, Qt::AlignHCenter);
    auto *h = text(QStringLiteral("Redefining what's possible for associations through technology, "
                                  "innovation, and unwavering commitment"),
                   QStringLiteral("missionHeading"), s, nearBlack, Qt::AlignCenter);
    // Both sizes travel with the label as dynamic properties. sync() reads them back by these
    // names for every label in m_sizedLabels, so a label added to that list needs both, or its
    // size reads as 0.
    h->setProperty("wideSize", 32);
    h->setProperty("narrowSize", 24);
    h->setProperty("bold", true);
    m_sizedLabels << h;
    v->addWidget(h);
    auto *p1 = text(
        QStringLiteral("Associations represent one of society's most powerful engines for "
                       "progress, connection, and professional advancement. Yet for decades they "
                       "have been held back by technology: forced to choose between expensive, "
                       "complex enterprise systems built for other purposes and piecemeal tools "
                       "that create more problems than they solve."),
        QStringLiteral("missionParagraph1"), s, deepPurple);
    auto *p2 =
        text(QStringLiteral("Kelmar was created to close this gap permanently. It reimagines "
                            "association management technology from the ground up, built for the "
                            "specific needs of membership organisations rather than adapted from "
                            "something else."),
             QStringLiteral("missionParagraph2"), s, deepPurple);
    for (QLabel *p : {p1, p2}) {
        p->setFont(core::AppTypography::bodyLarge());
        v->addWidget(p);
    }
    // The wrapper centres the section once its maximum width of 800 is reached. Below that, the
    // stretch of 1000 against 1 and 1 gives it nearly the whole row; in a row of 1200, the spare
    // 400 is split into 200 on each side.
    auto *wrap = new QWidget;
    auto *row = new QHBoxLayout(wrap);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(s, 1000);
    row->addStretch(1);
    return wrap;
}

QWidget *AboutPage::_buildWhyChooseSection(bool) {
    auto *s = new QWidget;
    s->setObjectName(QStringLiteral("whyChooseSection"));
    auto *v = new QVBoxLayout(s);
    v->setSpacing(18);
    v->addWidget(pill(QStringLiteral("Why Associations Choose Kelmar"), s), 0, Qt::AlignHCenter);
    auto *h = text(QStringLiteral("Eight fundamental principles that differentiate the Kelmar "
                                  "platform"),
                   QStringLiteral("whyChooseHeading"), s, nearBlack, Qt::AlignCenter);
    h->setProperty("wideSize", 24);
    h->setProperty("narrowSize", 20);
    h->setProperty("bold", true);
    m_sizedLabels << h;
    v->addWidget(h);
    // Each row holds icon name, title, text and badge, read by position below, so a row needs all
    // four strings. The heading says "Eight", so it has to change along with the number of rows.
    const QList<QStringList> rows = {
        {"verified", "Built Exclusively for Associations",
         "Every feature addresses actual association needs without compromise.",
         "100% Association-Focused"},
        {"auto_awesome", "Simplicity Without Compromise",
         "Volunteer board members master the platform in minutes.", "70% Less Training Time"},
        {"security", "Enterprise-Grade Security",
         "SOC 2 Type II certified with end-to-end encryption.", "99.99% Security Uptime"},
        {"psychology", "Intelligent Automation & AI",
         "Predictive analytics and automated content personalization.", "40% Efficiency Gain"},
        {"attach_money", "Transparent, Fair Pricing", "No hidden fees, no surprise charges.",
         "$0-$59/month"},
        {"public", "Global Scale with Local Feel", "Multi-language support, localized compliance.",
         "50+ Countries"},
        {"support_agent", "Dedicated Support Ecosystem",
         "Comprehensive resources and direct access to experts.", "98% Satisfaction Rate"},
        {"trending_up", "Continuous Innovation", "Regular updates based on direct feedback.",
         "Monthly Updates"},
    };
    for (const QStringList &r : rows)
        m_principles << _buildPrincipleCard(r[0], r[1], r[2], r[3]);
    // The grid stays empty here: the column count depends on the page width, so the first sync()
    // places the cards.
    m_principleGrid = new QGridLayout;
    m_principleGrid->setSpacing(24);
    v->addLayout(m_principleGrid);
    return s;
}

QWidget *AboutPage::_buildPrincipleCard(const QString &icon, const QString &title,
                                        const QString &body, const QString &badge) {
    auto *c = card(QStringLiteral("principleCard"), nullptr);
    auto *v = new QVBoxLayout(c);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(10);
    v->addWidget(iconTile(icon, c));
    auto *t = text(title, QStringLiteral("principleTitle"), c, nearBlack);
    t->setFont(core::AppTypography::font(17, QFont::DemiBold));
    v->addWidget(t);
    auto *d = text(body, QStringLiteral("principleText"), c, deepPurple);
    d->setFont(core::AppTypography::bodyMedium());
    v->addWidget(d);
    // Takes up any spare height, which keeps the badge at the lower edge of the card.
    v->addStretch(1);
    v->addWidget(pill(badge, c), 0, Qt::AlignLeft);
    return c;
}

QWidget *AboutPage::_buildStatsSection(bool) {
    auto *band = new GradientPanel(24);
    band->setObjectName(QStringLiteral("statsBand"));
    // This grid is the band's own layout, so the figures become children of the band when sync()
    // first fills it.
    m_statGrid = new QGridLayout(band);
    m_statGrid->setContentsMargins(32, 36, 32, 36);
    m_statGrid->setSpacing(24);
    const QList<QStringList> figures = {{"2,500+", "Associations"},
                                        {"50+", "Countries"},
                                        {"4.2M+", "Members Managed"},
                                        {"99.9%", "Platform Uptime"}};
    for (const QStringList &f : figures)
        m_stats << _buildStatItem(f[0], f[1]);
    return band;
}

QWidget *AboutPage::_buildStatItem(const QString &value, const QString &label) {
    auto *item = new QWidget;
    item->setObjectName(QStringLiteral("statItem"));
    auto *v = new QVBoxLayout(item);
    v->setSpacing(4);
    auto *number = text(value, QStringLiteral("statValue"), item, Qt::white, Qt::AlignCenter);
    number->setFont(core::AppTypography::font(34, QFont::Bold));
    QColor faded = Qt::white;
    // Passed on as a translucent colour, so the caption lets the gradient behind it show through
    // and stays weaker than the figure above it.
    faded.setAlphaF(0.7);
    auto *caption = text(label, QStringLiteral("statLabel"), item, faded, Qt::AlignCenter);
    caption->setFont(core::AppTypography::bodyMedium());
    v->addWidget(number);
    v->addWidget(caption);
    return item;
}

QWidget *AboutPage::_buildTrustSection(bool) {
    auto *s = new QWidget;
    s->setObjectName(QStringLiteral("trustSection"));
    auto *v = new QVBoxLayout(s);
    v->setSpacing(18);
    auto *h = text(QStringLiteral("Built on Trust"), QStringLiteral("trustHeading"), s, nearBlack,
                   Qt::AlignCenter);
    h->setFont(core::AppTypography::font(28, QFont::Bold));
    v->addWidget(h);
    auto *line = text(QStringLiteral("Four foundational commitments that define the Kelmar "
                                     "partnership with every association"),
                      QStringLiteral("trustLine"), s, deepPurple, Qt::AlignCenter);
    line->setFont(core::AppTypography::bodyLarge());
    v->addWidget(line);
    // Rows of icon name, title and text, read by position; these cards carry no badge. As with the
    // principles, sync() does the placing.
    const QList<QStringList> rows = {
        {"shield", "Uncompromising Security",
         "Military-grade encryption, regular security audits, and comprehensive access controls."},
        {"visibility", "Absolute Transparency",
         "No hidden fees, complete pricing information, and open feedback channels."},
        {"headset_mic", "Responsive Support",
         "Dedicated account management and strategic consultation services."},
        {"autorenew", "Continuous Improvement",
         "Regular updates with new features and enhancements deployed seamlessly."},
    };
    for (const QStringList &r : rows)
        m_trust << _buildTrustCard(r[0], r[1], r[2]);
    m_trustGrid = new QGridLayout;
    m_trustGrid->setSpacing(24);
    v->addLayout(m_trustGrid);
    return s;
}

QWidget *AboutPage::_buildTrustCard(const QString &icon, const QString &title,
                                    const QString &body) {
    auto *c = card(QStringLiteral("trustCard"), nullptr);
    auto *v = new QVBoxLayout(c);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(10);
    // Everything in this card is centred, while the principle cards align to the left.
    v->addWidget(iconTile(icon, c), 0, Qt::AlignHCenter);
    auto *t = text(title, QStringLiteral("trustTitle"), c, nearBlack, Qt::AlignCenter);
    t->setFont(core::AppTypography::font(17, QFont::DemiBold));
    v->addWidget(t);
    auto *d = text(body, QStringLiteral("trustText"), c, deepPurple, Qt::AlignCenter);
    d->setFont(core::AppTypography::bodyMedium());
    v->addWidget(d);
    v->addStretch(1);
    return c;
}

QWidget *AboutPage::_buildFinalCTA(bool) {
    auto *panel = card(QStringLiteral("finalCta"), nullptr);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(32, 36, 32, 36);
    v->setSpacing(16);
    auto *h = text(QStringLiteral("Join Thousands of Associations Already Thriving with Kelmar"),
                   QStringLiteral("ctaHeading"), panel, nearBlack, Qt::AlignCenter);
    h->setFont(core::AppTypography::font(26, QFont::Bold));
    v->addWidget(h);
    auto *line = text(QStringLiteral("Start with our free plan—no credit card required, no time "
                                     "limit, full access to core features."),
                      QStringLiteral("ctaLine"), panel, deepPurple, Qt::AlignCenter);
    line->setFont(core::AppTypography::bodyLarge());
    v->addWidget(line);
    auto *button = new QPushButton(QStringLiteral("Get Started"), panel);
    button->setObjectName(QStringLiteral("getStartedButton"));
    button->setMinimumHeight(50);
    button->setFont(core::AppTypography::font(16, QFont::DemiBold));
    connect(button, &QPushButton::clicked, this, &AboutPage::close_);
    // Kept so that sync() can set its width: fixed at 240 on a wide page, nearly the panel's inner
    // width on a narrow one.
    m_getStarted = button;
    v->addWidget(button, 0, Qt::AlignHCenter);
    return panel;
}

void AboutPage::close_() {
    // Both the back arrow and "Get Started" end here. When no navigator is found for this page,
    // the click does nothing.
    if (auto *nav = core::AppNavigator::of(this))
        nav->pop();
}

int AboutPage::headerHeight() const {
    return m_header ? m_header->height() : 0;
}

void AboutPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    sync();
}

void AboutPage::placeHeader() {
    const int expanded = m_narrow ? narrowExpandedHeaderHeight : expandedHeaderHeight;
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // Each scrolled pixel takes one off the header until the lower limit: on a wide page, 100
    // scrolled gives 200, and from 244 on it stays at 56. A narrow page starts from 280 and gets
    // there at 224.
    const int h = std::max(collapsedHeaderHeight, expanded - scrolled);
    // The bool counts as 0 or 1, so 10 pixels on the right stay uncovered only while the scroll
    // bar shows.
    m_header->setGeometry(0, 0, width() - m_scroll->verticalScrollBar()->isVisible() * 10, h);
    // The texts disappear at a height of 96 or less, which a wide page reaches after scrolling
    // 204.
    const bool roomy = h > collapsedHeaderHeight + 40;
    m_title->setVisible(roomy);
    m_subtitle->setVisible(roomy);
    // 48 on each side, matching the x position given to both labels below.
    const int inner = m_header->width() - 96;
    m_title->setFixedWidth(inner);
    m_subtitle->setFixedWidth(inner);
    // The widths have to be fixed before this call: the labels wrap, so their heights follow from
    // the width, and those heights place the texts below.
    m_title->adjustSize();
    m_subtitle->adjustSize();
    const int total = m_title->height() + 12 + m_subtitle->height();
    // Centres the two texts and their gap of 12, moved 10 down. A height of 300 with texts of 160
    // in total gives 80; at a height of 200 the result would be 30, so the floor of 60 applies and
    // keeps them below the back button, which ends at 48.
    const int top = std::max(60, (h - total) / 2 + 10);
    m_title->move(48, top);
    m_subtitle->move(48, top + m_title->height() + 12);
    m_header->raise();
}

void AboutPage::sync() {
    if (!m_built)
        return;
    // Set before anything else because the font sizes, the card widths and placeHeader() all
    // depend on it.
    m_narrow = isNarrow();
    // The page has no layout of its own, so the scroll area has to be resized by hand.
    m_scroll->setGeometry(rect());
    m_title->setFont(core::AppTypography::font(m_narrow ? 24 : 40, QFont::Bold));
    m_subtitle->setFont(core::AppTypography::font(m_narrow ? 14 : 18));
    for (QLabel *l : std::as_const(m_sizedLabels))
        l->setFont(
            core::AppTypography::font(l->property(m_narrow ? "narrowSize" : "wideSize").toInt(),
                                      l->property("bold").toBool() ? QFont::Bold : QFont::Normal));
    // Takes off the body's side margins of 24 each and a further 12.
    const int available = std::max(1, width() - 48 - 12);
    // n cards of 280 with gaps of 24 need n * 304 - 24, hence the 24 added before dividing. A page
    // 1200 wide has 1140 available, and 1164 / 304 gives 3 columns. The card count is the upper
    // limit, so the list must not be empty.
    const int principleColumns =
        m_narrow ? 1 : std::clamp((available + 24) / (280 + 24), 1, int(m_principles.size()));
    // The same sum with cards of 260: at a page width of 1200, 1164 / 284 gives 4 columns, which
    // is also the number of trust cards.
    const int trustColumns =
        m_narrow ? 1 : std::clamp((available + 24) / (260 + 24), 1, int(m_trust.size()));
    const int statColumns = m_narrow ? 2 : 4;
    for (QWidget *c : std::as_const(m_principles)) {
        // setFixedWidth() sets minimum and maximum alike. On a narrow page the maximum is opened
        // fully and the minimum then put back to 0; without that second step the card would demand
        // the largest width Qt allows.
        c->setFixedWidth(m_narrow ? QWIDGETSIZE_MAX : 280);
        if (m_narrow)
            c->setMinimumWidth(0);
    }
    for (QWidget *c : std::as_const(m_trust)) {
        c->setFixedWidth(m_narrow ? QWIDGETSIZE_MAX : 260);
        if (m_narrow)
            c->setMinimumWidth(0);
    }
    // Besides the 48 and 12 from above, the panel's own side margins of 32 each come off: a page
    // 600 wide gives a button of 476. The lower bound of 0 matters for pages under 124.
    m_getStarted->setFixedWidth(m_narrow ? std::max(0, width() - 48 - 64 - 12) : 240);
    // The cards are placed again only when the number of columns changes, not on every resize
    // step. The stored counts start at 0, so the first call fills all three grids.
    if (principleColumns != m_principleColumns) {
        m_principleColumns = principleColumns;
        fill(m_principleGrid, m_principles, principleColumns);
    }
    if (trustColumns != m_trustColumns) {
        m_trustColumns = trustColumns;
        fill(m_trustGrid, m_trust, trustColumns);
    }
    if (statColumns != m_statColumns) {
        m_statColumns = statColumns;
        fill(m_statGrid, m_stats, statColumns);
    }
    // Comes last, since it measures the title and subtitle with the fonts set above.
    placeHeader();
}

} // namespace kelmar
