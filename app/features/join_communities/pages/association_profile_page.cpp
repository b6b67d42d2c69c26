/*
 * Builds the profile page as a fixed top bar over a scroll area whose whole content is made anew
 * by rebuild() for the current width class. The constructor builds it once, and resizeEvent builds
 * it again when the width crosses a breakpoint. The build methods read only the stored
 * association, the banner picked at construction and the width class, so a rebuild shows the same
 * facts in another arrangement. Texts the association lacks are generated from its name and type
 * or taken from the platform's addresses. The join button leads to the request page or, when
 * registration is closed, to a dialog.
 */
#include "features/join_communities/pages/association_profile_page.h"

#include "core/backend/platform_addresses.h"
#include "core/navigation/app_navigator.h"
#include "core/theme/material_icons.h"
#include "features/auth/widgets/pre_login_theme.h"
#include "features/join_communities/pages/join_request_page.h"
#include "features/join_communities/widgets/banner_assets.h"
#include "features/join_communities/widgets/community_card.h"
#include "features/shared/widgets/membership_ui.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::join_communities {

using membership_ui::styledLabel;

QString AssociationProfilePage::platformWebsite() {
    return core::platformWebsiteAddress();
}

QString AssociationProfilePage::platformEmail() {
    return core::platformContactEmail();
}

namespace {

// Only the declarations, without a selector; card() wraps them in one.
const QString kCardCss =
    QStringLiteral("background:white;border:1px solid #EDE9FE;border-radius:18px;");

// Treats an empty text like a missing one, so a blank column also gets the page's substitute text
// or picture.
bool present(const std::optional<QString> &v) {
    return v && !v->isEmpty();
}

// Makes a white panel whose layout is a QVBoxLayout, which the callers rely on when they cast
// c->layout() to add nested layouts. An empty heading adds no label. The card has no parent until
// it is put into a layout.
QWidget *card(const QString &name, const QString &heading) {
    auto *c = new QWidget;
    c->setObjectName(name);
    // A plain QWidget paints no style sheet background without this attribute.
    c->setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps the border and background on the card itself; without it they would
    // cascade to the labels inside.
    c->setStyleSheet(QStringLiteral("#%1{%2}").arg(name, kCardCss));
    auto *v = new QVBoxLayout(c);
    v->setContentsMargins(24, 20, 24, 20);
    v->setSpacing(12);
    if (!heading.isEmpty())
        v->addWidget(
            styledLabel(heading, QStringLiteral("font-size:20px;font-weight:700;color:#1F1147;")));
    return c;
}

// The cover: the association's picture, else the page's banner, tinted and darkened downwards.
class Cover : public QWidget {
public:
    // Either starts the download or takes the bundled fallback at once. The fallback is used only
    // when there is no address, so a cover with an address has an empty picture until the load
    // finishes.
    Cover(std::optional<QString> address, QString fallback, int height)
        : m_fallback(std::move(fallback)) {
        setObjectName(QStringLiteral("profileCover"));
        setFixedHeight(height);
        if (present(address))
            load(*address);
        else
            m_picture = assetPicture(m_fallback);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // The clip starts 32 pixels above the widget, so the upper rounded corners fall outside it
        // and only the lower two show. At a height of 300 the shape runs from -32 to 300, and its
        // top curves end at 0.
        clip.addRoundedRect(QRectF(rect()).adjusted(0, -32, 0, 0), 32, 32);
        p.setClipPath(clip);
        // Gives the cover a solid violet base before the tinted picture is drawn over it, which
        // matters while m_picture is still empty.
        p.fillRect(rect(), QColor(0x4C, 0x1D, 0x95));
        paintTintedCover(p, rect(), m_picture, true);
    }

private:
    // Runs at once up to the first wait and then goes on by itself, as the constructor drops the
    // returned task. The address is taken by value because the coroutine outlives the
    // constructor's argument; a reference would dangle after the first suspension.
    QCoro::Task<> load(QString address) {
        // The cover can be deleted during the download, when the page closes or rebuild() replaces
        // the content. The guarded pointer turns null then, and it must be tested after the wait
        // before any member is touched.
        QPointer<Cover> self(this);
        const QPixmap picture = co_await fetchPicture(address);
        if (self) {
            m_picture = picture; // a failed load keeps the gradient alone
            update();
        }
    }
    QString m_fallback;
    QPixmap m_picture;
};

} // namespace

// Builds the parts that survive a rebuild, namely the bar and the empty scroll area, and then the
// first content. The order at the end matters: rebuild() needs m_scroll and m_layout to be set,
// and m_built must still be false during this first call.
AssociationProfilePage::AssociationProfilePage(AssociationModel association, QWidget *parent)
    : QWidget(parent)
    , m_association(std::move(association)) {
    setObjectName(QStringLiteral("JoinAssociationProfilePage"));
    auth::PreLoginTheme::apply(this);
    m_banners = bannerPaths();
    // Picked once per page and kept, so that crossing a breakpoint does not swap the banner. The
    // index runs from 0 to kBannerCount - 1, so bannerPaths() has to give at least kBannerCount
    // entries.
    m_randomBanner = m_banners.at(int(QRandomGenerator::securelySeeded().bounded(kBannerCount)));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("profileBackButton"));
    back->setIcon(
        core::MaterialIcons::icon(QStringLiteral("arrow_back"), QColor(0x7C, 0x3A, 0xED)));
    back->setStyleSheet(
        QStringLiteral("QToolButton{background:#EDE9FE;border:none;border-radius:10px;"
                       "padding:6px;}"));
    // The navigator is looked up at the click, not at construction, when the page may not yet sit
    // inside one. Without a navigator the click does nothing.
    connect(back, &QToolButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->pop();
    });
    row->addWidget(back);
    row->addWidget(styledLabel(QStringLiteral("Association Profile"),
                               QStringLiteral("font-size:18px;font-weight:600;color:#1F1147;")),
                   1);
    outer->addWidget(bar);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // With a resizable widget the content follows the width of the view, so the texts have to fit
    // it and sideways scrolling is not offered.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll, 1);

    m_layout = layoutClassFor(width());
    rebuild();
    m_built = true;
}

AssociationProfilePage::~AssociationProfilePage() = default;

// Each limit belongs to the wider class: 599 is Narrow, 600 and 1199 are Medium, 1200 is Wide.
AssociationProfilePage::LayoutClass AssociationProfilePage::layoutClassFor(int width) {
    if (width < narrowWidth)
        return LayoutClass::Narrow;
    return width < wideWidth ? LayoutClass::Medium : LayoutClass::Wide;
}

void AssociationProfilePage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const LayoutClass next = layoutClassFor(width());
    // Rebuilds only on a change of class, since each rebuild recreates every section and loads the
    // cover again. Going from 700 to 800 pixels leaves the content to its layouts; going from 1190
    // to 1210 moves it into two columns.
    if (next != m_layout) {
        m_layout = next;
        rebuild();
    }
}

// Finds the first keyword contained in the type and appends its sentence to the name. Table order
// decides when several match: "Alumni Association" gets the association sentence because that
// entry comes first, and "Cultural Sports Club" gets the sports one. New keywords must be placed
// with that in mind.
QString AssociationProfilePage::_getDynamicDescription(const QString &name, const QString &type) {
    static const QList<std::pair<QString, QString>> table{
        {"association", " is a professional association committed to advancing the interests of "
                        "its members through networking, education, and advocacy."},
        {"alumni", " connects former students and graduates, fostering lifelong relationships and "
                   "providing opportunities for professional development."},
        {"ngo", " is a non-governmental organization working tirelessly to create positive social "
                "impact and drive meaningful change in communities."},
        {"church", " is a faith-based community dedicated to spiritual growth, fellowship, and "
                   "serving others with love and compassion."},
        {"trade union", " stands united for workers' rights, fair treatment, and better working "
                        "conditions for all members."},
        {"sports", " brings together athletes and sports enthusiasts to train, compete, and excel "
                   "in their chosen sports."},
        {"cultural", " celebrates and preserves cultural heritage, promoting diversity and "
                     "cultural exchange."},
        {"business", " connects entrepreneurs and business leaders, fostering growth, innovation, "
                     "and economic development."},
        {"technology", " brings together tech professionals to innovate, learn, and shape the "
                       "future of technology."},
        {"health", " is dedicated to promoting health, wellness, and medical excellence in our "
                   "community."},
        {"educational", " empowers educators and learners through resources, training, and "
                        "collaborative opportunities."},
        {"environmental", " works to protect our planet and promote sustainable practices for "
                          "future generations."},
    };
    // The keywords are in lower case, so the type has to be lowered too; "NGO" would not match
    // otherwise.
    const QString lower = type.toLower();
    for (const auto &[keyword, sentence] : table) {
        if (lower.contains(keyword))
            return name + sentence;
    }
    // No keyword matched. The type goes in with its own capitals: name "Harbor Circle" and type
    // "Social" give "Harbor Circle is a Social organization dedicated to...".
    return name + QStringLiteral(" is a ") + type +
           QStringLiteral(" organization dedicated to serving its members and community. We bring "
                          "together like-minded individuals who share common goals and values.");
}

// Lowers the type to fit mid-sentence, so "Alumni" gives "To empower and connect alumni members
// worldwide...".
QString AssociationProfilePage::_getMissionText(const QString &type) {
    return QStringLiteral("To empower and connect ") + type.toLower() +
           QStringLiteral(
               " members worldwide, fostering growth, innovation, and community impact.");
}

QString AssociationProfilePage::_getVisionText(const QString &type) {
    return QStringLiteral("To be the leading platform for ") + type.toLower() +
           QStringLiteral(" collaboration, setting the standard for excellence and member "
                          "engagement.");
}

// The request page is created only once a navigator is found, so nothing is left without an owner
// when there is none.
void AssociationProfilePage::_showJoinModal() {
    if (core::AppNavigator *nav = core::AppNavigator::of(this))
        nav->push(new JoinRequestPage(m_association));
}

// Creates the complete content for m_layout and hands it to the scroll area. It can run many times
// in the page's life, so anything that must outlast a width change belongs in a member of the page
// and not in these widgets.
void AssociationProfilePage::rebuild() {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("profileContent"));
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 40);
    v->setSpacing(24);
    // The cover goes into the outer layout, which has no side margins, and so spans the full
    // width; everything else sits in the indented body.
    v->addWidget(buildCover());
    const int side = m_layout == LayoutClass::Narrow ? 20 : 32;
    auto *body = new QVBoxLayout;
    body->setContentsMargins(side, 0, side, 0);
    body->setSpacing(32);
    body->addWidget(buildHeader());
    // Wide splits the body into two columns and puts the join call in its own card at the upper
    // right. The other two classes stack the same sections and end with the bare button.
    if (m_layout == LayoutClass::Wide) {
        auto *columns = new QHBoxLayout;
        columns->setSpacing(32);
        auto *left = new QVBoxLayout;
        left->setSpacing(32);
        left->addWidget(buildStatistics());
        left->addWidget(buildAbout());
        left->addWidget(buildMissionVision());
        left->addWidget(buildKeyInformation());
        // The stretch takes up spare height, so the cards of the shorter column stay at the top at
        // their own size.
        left->addStretch(1);
        auto *right = new QVBoxLayout;
        right->setSpacing(24);
        right->addWidget(buildJoinCard());
        right->addWidget(buildContact());
        right->addStretch(1);
        // Stretch factors 2 and 1 give the left column about two thirds of the width.
        columns->addLayout(left, 2);
        columns->addLayout(right, 1);
        body->addLayout(columns);
    } else {
        // A braced list is evaluated from left to right, so the sections are built in the order
        // they are shown. They have no parent until addWidget and the enclosing layouts give them
        // one.
        for (QWidget *w : {buildStatistics(), buildAbout(), buildMissionVision(),
                           buildKeyInformation(), buildContact(), buildJoinButton()})
            body->addWidget(w);
    }
    v->addLayout(body);
    v->addStretch(1);
    // The scroll area takes ownership and deletes the content it held before, with all sections,
    // the cover and any fade effect on it. Pointers to those widgets must not be kept across this
    // call. The layout has to be in place on the content by now for the area to size it.
    m_scroll->setWidget(content);
    // Publishes the class as a number on the widget: 0 for Narrow, 1 for Medium, 2 for Wide.
    content->setProperty("layoutClass", int(m_layout));
    // True only during the constructor's call; content built after a resize appears at full
    // opacity straight away.
    if (!m_built) {
        // The content fades in once, when the page opens.
        m_fade = new QGraphicsOpacityEffect(content);
        // The content now owns the effect, so m_fade is valid only as long as this content lives.
        content->setGraphicsEffect(m_fade);
        // The animation belongs to the page, not to the content. If its target is deleted by a
        // rebuild in mid-fade, Qt stops the animation by itself.
        m_fadeAnimation = new QPropertyAnimation(m_fade, "opacity", this);
        m_fadeAnimation->setDuration(fadeMs);
        m_fadeAnimation->setStartValue(0.0);
        m_fadeAnimation->setEndValue(1.0);
        m_fadeAnimation->setEasingCurve(QEasingCurve::OutCubic);
        m_fadeAnimation->start();
    }
}

// The height follows the width class, which is why a change of class needs a new cover. The banner
// is passed along every time, and Cover decides whether it is needed.
QWidget *AssociationProfilePage::buildCover() {
    return new Cover(m_association.bannerUrl, m_randomBanner,
                     m_layout == LayoutClass::Narrow ? 200 : 300);
}

QWidget *AssociationProfilePage::buildHeader() {
    auto *h = new QWidget;
    h->setObjectName(QStringLiteral("profileHeader"));
    auto *v = new QVBoxLayout(h);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    // Left alignment keeps the chip as wide as its text; without it the layout would stretch the
    // coloured background across the header.
    v->addWidget(styledLabel(QStringLiteral("🏷 ") + m_association.type,
                             QStringLiteral("background:#EDE9FE;color:#6D28D9;border-radius:12px;"
                                            "padding:4px 12px;font-size:13px;"),
                             QStringLiteral("profileTypeChip"), false),
                 0, Qt::AlignLeft);
    v->addWidget(styledLabel(m_association.name,
                             QStringLiteral("font-size:%1px;font-weight:800;color:#1F1147;")
                                 .arg(m_layout == LayoutClass::Narrow ? 28 : 36),
                             QStringLiteral("profileName")));
    // State "Bavaria" with country "Germany" reads "Bavaria, Germany"; without a state the country
    // stands alone.
    const QString location =
        m_association.state ? *m_association.state + QStringLiteral(", ") + m_association.country
                            : m_association.country;
    v->addWidget(styledLabel(QStringLiteral("📍 ") + location, QStringLiteral("color:#5B5475;"),
                             QStringLiteral("profileLocation")));
    // The line is left out when no date is known. Unlike the figure in buildStatistics(), it does
    // not fall back to the creation date.
    if (m_association.establishmentDate)
        v->addWidget(styledLabel(
            QStringLiteral("📅 Est. %1").arg(m_association.establishmentDate->date().year()),
            QStringLiteral("color:#5B5475;"), QStringLiteral("profileEstablished")));
    v->addWidget(styledLabel(QStringLiteral("👥 %1 members").arg(m_association.memberCount),
                             QStringLiteral("color:#5B5475;"), QStringLiteral("profileMembers")));
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:#E5E7EB;"));
    v->addWidget(line);
    return h;
}

// Lays out three equal figures in a row. The member count and the founding year come from the
// association, while the yearly events figure is the same fixed text for all.
QWidget *AssociationProfilePage::buildStatistics() {
    QWidget *c = card(QStringLiteral("profileStatistics"), {});
    auto *row = new QHBoxLayout;
    // Uses the year the record was created when no establishment date is given. The fallback can
    // be relied on because fromJson refuses a row without a valid creation date.
    const int founded = (m_association.establishmentDate ? *m_association.establishmentDate
                                                         : m_association.createdAt)
                            .date()
                            .year();
    const QList<std::pair<QString, QString>> figures{
        {QStringLiteral("%1+").arg(m_association.memberCount), QStringLiteral("Active Members")},
        {QStringLiteral("24+"), QStringLiteral("Events Yearly")},
        {QString::number(founded), QStringLiteral("Founded")}};
    for (int i = 0; i < figures.size(); ++i) {
        // Skips the first figure, so three figures get two separators, none at the outer edges.
        if (i) {
            auto *sep = new QFrame;
            sep->setFrameShape(QFrame::VLine);
            sep->setStyleSheet(QStringLiteral("color:#E5E7EB;"));
            row->addWidget(sep);
        }
        auto *fig = new QVBoxLayout;
        auto *value = styledLabel(figures[i].first,
                                  QStringLiteral("font-size:26px;font-weight:800;color:#7C3AED;"),
                                  QStringLiteral("statValue%1").arg(i));
        value->setAlignment(Qt::AlignCenter);
        auto *label =
            styledLabel(figures[i].second, QStringLiteral("color:#6B7280;font-size:12px;"));
        label->setAlignment(Qt::AlignCenter);
        fig->addWidget(value);
        fig->addWidget(label);
        row->addLayout(fig, 1);
    }
    // card() always installs a QVBoxLayout, which makes the cast valid; it is needed because
    // QLayout itself has no addLayout.
    static_cast<QVBoxLayout *>(c->layout())->addLayout(row);
    return c;
}

QWidget *AssociationProfilePage::buildAbout() {
    QWidget *c = card(QStringLiteral("profileAbout"), QStringLiteral("About"));
    const QString css = QStringLiteral("color:#374151;font-size:15px;");
    // The association's own description stands alone. The second, general paragraph appears only
    // together with the generated one.
    if (present(m_association.description)) {
        c->layout()->addWidget(
            styledLabel(*m_association.description, css, QStringLiteral("aboutText")));
    } else {
        c->layout()->addWidget(
            styledLabel(_getDynamicDescription(m_association.name, m_association.type), css,
                        QStringLiteral("aboutText")));
        c->layout()->addWidget(styledLabel(
            QStringLiteral("Our community brings together professionals, enthusiasts, and leaders "
                           "who are passionate about advancing the mission of ") +
                m_association.name +
                QStringLiteral(". We provide resources, networking opportunities, and a platform "
                               "for collaboration."),
            css, QStringLiteral("aboutSecondParagraph")));
    }
    return c;
}

QWidget *AssociationProfilePage::buildMissionVision() {
    QWidget *c = card(QStringLiteral("profileMissionVision"), QStringLiteral("Mission & Vision"));
    const QString sub = QStringLiteral("font-size:15px;font-weight:700;color:#6D28D9;");
    const QString css = QStringLiteral("color:#374151;font-size:15px;");
    c->layout()->addWidget(styledLabel(QStringLiteral("Mission"), sub));
    // Mission and vision fall back separately, so a stored mission can stand above a generated
    // vision.
    c->layout()->addWidget(styledLabel(present(m_association.mission)
                                           ? *m_association.mission
                                           : _getMissionText(m_association.type),
                                       css, QStringLiteral("missionText")));
    c->layout()->addWidget(styledLabel(QStringLiteral("Vision"), sub));
    c->layout()->addWidget(styledLabel(
        present(m_association.vision) ? *m_association.vision : _getVisionText(m_association.type),
        css, QStringLiteral("visionText")));
    return c;
}

// Shows the same four entries for every association; nothing here is read from the record.
QWidget *AssociationProfilePage::buildKeyInformation() {
    QWidget *c = card(QStringLiteral("profileKeyInformation"), QStringLiteral("Key Information"));
    auto *grid = new QGridLayout;
    grid->setSpacing(16);
    const QList<std::tuple<QString, QString, QString>> items{
        {"people", "Member Benefits", "Networking, Resources, Events"},
        {"calendar_today", "Regular Meetings", "Monthly & Quarterly Events"},
        {"school", "Professional Development", "Workshops & Training"},
        {"handshake", "Partnerships", "Global Network Access"}};
    for (int i = 0; i < items.size(); ++i) {
        const auto &[icon, title, value] = items[i];
        auto *cell = new QWidget;
        auto *h = new QHBoxLayout(cell);
        auto *glyph = new QLabel;
        glyph->setPixmap(core::MaterialIcons::pixmap(icon, 22, QColor(0x7C, 0x3A, 0xED)));
        h->addWidget(glyph);
        auto *t = new QVBoxLayout;
        t->addWidget(styledLabel(title, QStringLiteral("font-size:12px;color:#6B7280;")));
        t->addWidget(styledLabel(
            value, QStringLiteral("font-size:14px;font-weight:600;color:#1F1147;"), {}, false));
        h->addLayout(t, 1);
        // Fills two columns row by row: entries 0 to 3 land in cells (0,0), (0,1), (1,0) and
        // (1,1).
        grid->addWidget(cell, i / 2, i % 2);
    }
    static_cast<QVBoxLayout *>(c->layout())->addLayout(grid);
    return c;
}

// Both rows are always shown, as a missing or empty value is replaced by the platform's own
// address, each independently of the other.
QWidget *AssociationProfilePage::buildContact() {
    QWidget *c = card(QStringLiteral("profileContact"), QStringLiteral("Contact"));
    const QList<std::tuple<QString, QString, QString>> rows{
        {"language", "Website",
         present(m_association.website) ? *m_association.website : platformWebsite()},
        {"email", "Email", present(m_association.email) ? *m_association.email : platformEmail()}};
    for (const auto &[icon, label, value] : rows) {
        auto *row = new QHBoxLayout;
        auto *glyph = new QLabel;
        glyph->setPixmap(core::MaterialIcons::pixmap(icon, 20, QColor(0x7C, 0x3A, 0xED)));
        row->addWidget(glyph);
        auto *t = new QVBoxLayout;
        t->addWidget(styledLabel(label, QStringLiteral("font-size:12px;color:#6B7280;")));
        // The label becomes part of the object name, giving contactWebsite and contactEmail, so
        // rewording a label also changes the name by which the widget is found.
        auto *v = styledLabel(value, QStringLiteral("font-size:14px;color:#1F1147;"),
                              QStringLiteral("contact%1").arg(label), false);
        // The values are for reading only: the text can be neither selected nor followed as a
        // link.
        v->setTextInteractionFlags(Qt::NoTextInteraction);
        t->addWidget(v);
        row->addLayout(t, 1);
        static_cast<QVBoxLayout *>(c->layout())->addLayout(row);
    }
    return c;
}

// Shared by the stacked layouts and the join card. With registration closed the button turns grey
// and gains a tooltip but stays enabled, since the click is what opens the explaining dialog.
QWidget *AssociationProfilePage::buildJoinButton() {
    const bool open = m_association.openForRegistration;
    auto *b = new QPushButton(QStringLiteral("🤝 Request to Join"));
    b->setObjectName(QStringLiteral("requestToJoinButton"));
    b->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                       "border-radius:14px;padding:14px;font-weight:700;font-size:15px;}")
            .arg(open ? QStringLiteral("#7C3AED") : QStringLiteral("#9CA3AF")));
    if (!open)
        b->setToolTip(QStringLiteral("Registration closed for this association"));
    // The flag is captured by value, so the click acts on the same state the button's colour and
    // tooltip were made from.
    connect(b, &QPushButton::clicked, this, [this, open] {
        if (open)
            _showJoinModal();
        else
            CommunityCard::showRegistrationClosedDialog(this, m_association.name);
    });
    return b;
}

// Used only in the Wide layout. It styles itself instead of calling card() because it needs a dark
// gradient in place of the white panel, and its heading and text are light to stay readable on it.
QWidget *AssociationProfilePage::buildJoinCard() {
    auto *c = new QWidget;
    c->setObjectName(QStringLiteral("profileJoinCard"));
    // As in card(), needed for the gradient to be painted on a plain QWidget.
    c->setAttribute(Qt::WA_StyledBackground, true);
    c->setStyleSheet(
        QStringLiteral("#profileJoinCard{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,"
                       "stop:0 #2E1065,stop:1 #4C1D95);border-radius:18px;}"));
    auto *v = new QVBoxLayout(c);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(14);
    v->addWidget(styledLabel(QStringLiteral("Join This Community"),
                             QStringLiteral("font-size:20px;font-weight:700;color:white;")));
    auto *text = styledLabel(QStringLiteral("Become a member of ") + m_association.name +
                                 QStringLiteral(" and connect with like-minded individuals."),
                             QStringLiteral("color:#E9D5FF;font-size:14px;"));
    text->setAlignment(Qt::AlignCenter);
    v->addWidget(text);
    v->addWidget(buildJoinButton());
    return c;
}

} // namespace kelmar::join_communities
