/*
 * Builds the public discovery page as one long scroll with a search bar floating over it, and
 * swaps the part below the header between a banner mosaic, result cards and a no-match notice. The
 * first show and later scrolling feed pictures page by page into the displayed list, while Enter
 * in the search field writes the query to a provider in the root scope. Both paths lead to
 * rebuildSection(), which replaces the section only when something it depends on has changed.
 * placeSearchBar() keeps the floating bar, its icon and its clear button in step with scroll
 * position and page state.
 */
#include "features/join_communities/pages/join_communities_page.h"
#include "core/services/count_text.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/theme/material_icons.h"
#include "core/widgets/flow_layout.h"
#include "features/about/about_page.h"
#include "features/auth/onboarding_routes.h"
#include "features/auth/registration/registration_page.h"
#include "features/auth/widgets/back_arrow.h"
#include "features/auth/widgets/pre_login_theme.h"
#include "features/auth/widgets/progress_ring.h"
#include "features/join_communities/pages/association_profile_page.h"
#include "features/join_communities/pages/join_request_page.h"
#include "features/join_communities/providers/join_providers.h"
#include "features/join_communities/widgets/banner_assets.h"
#include "features/join_communities/widgets/community_card.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/welcome/welcome_landing_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <random>

namespace kelmar::join_communities {

using membership_ui::styledLabel;

namespace {

// One mosaic picture with the slogan of its position.
class MosaicBanner : public QWidget {
public:
    // The position in the mosaic, not the picture, decides the slogan and the height, so a banner
    // keeps both when the section is rebuilt. The slogan index wraps at kBannerCount, which must
    // not exceed the length of slogans(), since at() requires an index inside the list.
    MosaicBanner(const QString &path, int position, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_picture(assetPicture(path))
        , m_slogan(JoinCommunitiesPage::slogans().at(position % kBannerCount)) {
        setObjectName(QStringLiteral("mosaicBanner"));
        setProperty("bannerPath", path);
        // Four heights take turns, so neighbours in a row differ: positions 0 to 3 give 400, 460,
        // 520 and 580, and position 5 gives 400 + 60 * 1 = 460 again.
        setFixedHeight(400 + 60 * (position % 4));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The clip has to be set before anything is drawn, so that picture and placeholder alike
        // get the rounded corners.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 20, 20);
        p.setClipPath(clip);
        // A null pixmap means there is no picture to show. The gradient and icon stand in for it,
        // and the early return leaves the slogan undrawn.
        if (m_picture.isNull()) {
            QLinearGradient g(0, 0, 0, height());
            g.setColorAt(0, QColor(0xF3, 0xE8, 0xFF));
            g.setColorAt(1, QColor(0xE9, 0xD5, 0xFF));
            p.fillRect(rect(), g);
            const QPixmap icon =
                core::MaterialIcons::pixmap(QStringLiteral("image"), 48, QColor(0xA7, 0x8B, 0xFA));
            p.drawPixmap((width() - icon.width()) / 2, (height() - icon.height()) / 2, icon);
            return;
        }
        paintTintedCover(p, rect(), m_picture, true);
        p.setPen(Qt::white);
        QFont title = font();
        title.setPixelSize(26);
        title.setBold(true);
        QFont sub = font();
        sub.setPixelSize(15);
        // Both texts are aligned to the bottom of this rectangle, which keeps 24 pixels free at
        // the sides and 28 below.
        const QRect text = rect().adjusted(24, 0, -24, -28);
        p.setFont(sub);
        // boundingRect() measures with the painter's current font, so the subtitle's font must be
        // set first. The title is placed from this height because the subtitle may wrap: one that
        // is 20 pixels high lifts the title's lower edge by 20 + 8 = 28.
        const QRect subRect =
            p.boundingRect(text, Qt::AlignBottom | Qt::TextWordWrap, m_slogan.second);
        p.drawText(text, Qt::AlignBottom | Qt::TextWordWrap, m_slogan.second);
        p.setFont(title);
        p.drawText(text.adjusted(0, 0, 0, -subRect.height() - 8),
                   Qt::AlignBottom | Qt::TextWordWrap, m_slogan.first);
    }

private:
    // Fetched once in the constructor, so a repaint does no lookup. Null is a valid value and
    // selects the placeholder.
    QPixmap m_picture;
    std::pair<QString, QString> m_slogan;
};

// The call to action's picture, or its gradient placeholder.
class PictureBlock : public QWidget {
public:
    explicit PictureBlock(QWidget *parent = nullptr)
        : QWidget(parent)
        , m_picture(assetPicture(callToActionImagePath())) {
        setObjectName(QStringLiteral("callToActionPicture"));
        // Only the height is fixed; the width comes from the layout, which gives the block half a
        // row in the wide form and the full width in the narrow one.
        setFixedHeight(300);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 20, 20);
        p.setClipPath(clip);
        if (!m_picture.isNull()) {
            paintTintedCover(p, rect(), m_picture, false);
            return;
        }
        // The end point is the lower right corner, so the gradient runs diagonally and has to be
        // built from the current size at paint time.
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(0x8B, 0x5C, 0xF6));
        g.setColorAt(1, QColor(0x4C, 0x1D, 0x95));
        p.fillRect(rect(), g);
        const QPixmap icon =
            core::MaterialIcons::pixmap(QStringLiteral("business_center"), 56, Qt::white);
        p.drawPixmap((width() - icon.width()) / 2, (height() - icon.height()) / 2, icon);
    }

private:
    QPixmap m_picture;
};

// The landing page's "Join Communities" opens this page.
const bool kJoinPageInstalled = [] {
    // Runs while this file's globals are initialised, so no code has to call it; the constant
    // exists only to carry the initialiser. The registration takes effect only if this file is
    // linked into the program. The page is created without a parent, so whoever calls the factory
    // has to give it an owner.
    auth::replaceJoinCommunitiesPageFactory([]() -> QWidget * { return new JoinCommunitiesPage; });
    return true;
}();

// Shortcut to the root scope for code that needs the current value without subscribing. The return
// type is a reference, so setState() on the result acts on the shared object and not on a copy.
template<class P> auto &rootRead(const P &provider) {
    return core::ProviderScope::root().read(provider);
}

} // namespace

// The order matters: MosaicBanner picks an entry by its position, so inserting a line shifts the
// slogans of all later banners. The list is built on the first call and lives until the program
// ends, so the returned reference stays valid.
const QList<std::pair<QString, QString>> &JoinCommunitiesPage::slogans() {
    static const QList<std::pair<QString, QString>> list{
        {"Connect with Your People", "Find communities that share your passion"},
        {"Grow Your Community", "Build meaningful connections worldwide"},
        {"Find Associations Worldwide", "Discover organizations near and far"},
        {"Empower Your Network", "Tools to help communities thrive"},
        {"Join the Movement", "Be part of something bigger"},
        {"Collaborate & Innovate", "Work together towards common goals"},
        {"Share Your Voice", "Make an impact in your community"},
        {"Learn & Grow", "Access valuable resources and events"},
        {"Lead with Purpose", "Take your association to the next level"},
        {"Build Lasting Bonds", "Create meaningful relationships"},
        {"Drive Change Together", "Small steps shared by many hands"},
        {"Celebrate Success", "Every milestone is better together"},
        {"Innovate Together", "Fresh ideas grow in good company"},
        {"Support & Inspire", "Lift others as you climb"},
        {"Achieve More", "Shared goals go further"},
        {"Belong Somewhere", "A place where you are expected"},
        {"Transform Your Future", "Open doors you did not know were there"},
        {"Build Your Legacy", "Leave your community stronger than you found it"},
        {"Connect Globally", "Neighbours in every time zone"},
        {"Amplify Your Voice", "Be heard where it matters"},
        {"Inspire Greatness", "Bring out the best in each other"},
        {"Create Change", "Turn shared concerns into action"},
        {"Master Your Craft", "Learn from people who have done it"},
        {"Embrace Possibilities", "Say yes to something new"},
        {"Fuel Your Passion", "Find people who care as much as you do"},
        {"Shape Tomorrow", "Decisions made together last longer"},
        {"Rise Together", "Nobody climbs alone"},
        {"Unlock Potential", "Discover what your group can do"},
        {"Forge Connections", "Introductions that become friendships"},
        {"Ignite Innovation", "Where good questions find answers"},
        {"Elevate Excellence", "Raise the bar, one meeting at a time"},
        {"Embrace Diversity", "Many backgrounds, one community"},
        {"Champion Causes", "Stand up for what you believe in"},
        {"Lead Authentically", "Be the leader your members trust"},
        {"Thrive Together", "Healthy communities, happy members"},
        {"Accelerate Impact", "Do more good, sooner"},
        {"Nurture Growth", "Room for every member to grow"},
        {"Bridge Divides", "Common ground is closer than it seems"},
        {"Spark Momentum", "Begin today, keep going tomorrow"},
        {"Honor Excellence", "Recognise the work behind every success"},
        {"Deepen Roots", "Stay close to where you come from"},
        {"Expand Horizons", "See the world through new friends"},
        {"Foster Belonging", "Make every newcomer feel at home"},
        {"Catalyze Action", "From ideas to events in a few clicks"},
        {"Embody Purpose", "Live the values you share"},
        {"Strengthen Unity", "Together is a habit worth keeping"},
        {"Ignite Curiosity", "Never stop asking what is next"},
        {"Cultivate Resilience", "Communities that weather every season"},
        {"Spread Kindness", "Small gestures, lasting warmth"},
        {"Manifest Vision", "Plans that members can see and share"},
        {"Elevate Voices", "Give every member the microphone"},
        {"Harness Energy", "Point enthusiasm where it counts"},
        {"Build Bridges", "Connect groups that belong together"},
        {"Nurture Talent", "Find and grow the gifts of your members"},
        {"Celebrate Unity", "Moments that bring everyone together"},
        {"Dream Bigger", "Your community can go further"},
        {"Act Boldly", "Courage is easier in good company"},
        {"Serve Selflessly", "Give your time where it is needed"},
        {"Grow Wisely", "Steady steps, lasting growth"},
        {"Shine Brightly", "Let your light guide the way"},
    };
    return list;
}

JoinCommunitiesPage::JoinCommunitiesPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("JoinCommunitiesPage"));
    auth::PreLoginTheme::apply(this);
    // Records the layout the first section is built for, so that resizeEvent() can tell when the
    // width crosses the limit.
    m_lastNarrow = narrow();

    // The scroll area is not in a layout. resizeEvent() sets its geometry, which leaves the search
    // bar free to lie on top of it as a sibling.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("joinCommunitiesScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("joinCommunitiesBody"));
    body->setAttribute(Qt::WA_StyledBackground, true);
    body->setStyleSheet(QStringLiteral("#joinCommunitiesBody{background:#F4EDFF;}"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 48);
    column->setSpacing(0);

    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("joinCommunitiesHeader"));
    auto *hv = new QVBoxLayout(m_header);
    hv->setContentsMargins(24, 32, 24, 16);
    hv->addStretch(1);
    auto *title = styledLabel(QStringLiteral("Discover Nearby Communities"),
                              QStringLiteral("font-size:30px;font-weight:800;color:#1F1147;"),
                              QStringLiteral("joinCommunitiesTitle"));
    title->setAlignment(Qt::AlignCenter);
    hv->addWidget(title);
    auto *line = styledLabel(QStringLiteral("Is your association on Kelmar? Find and join, even "
                                            "others that match your interests"),
                             QStringLiteral("font-size:15px;color:#5B5475;"),
                             QStringLiteral("joinCommunitiesSubtitle"));
    line->setAlignment(Qt::AlignCenter);
    hv->addWidget(line);
    hv->addStretch(1);
    column->addWidget(m_header);
    // Empty strip that holds the floating bar's place in the scrolled column, so the section
    // starts below the bar. placeSearchBar() finds it by this object name and sets its height, so
    // the two names must stay equal.
    auto *barSpace = new QWidget;
    barSpace->setObjectName(QStringLiteral("searchBarSpace"));
    column->addWidget(barSpace);
    // Holds one section at a time; rebuildSection() takes the old one out before it adds the next.
    m_sectionHolder = new QVBoxLayout;
    m_sectionHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_sectionHolder, 1);
    // The scroll area takes ownership of the body here. Qt wants the body's layout to be in place
    // before this call.
    m_scroll->setWidget(body);

    // The search bar floats over the scroll so that it stays at the top once the header is gone.
    m_searchBar = new QWidget(this);
    m_searchBar->setObjectName(QStringLiteral("joinSearchBar"));
    m_searchBar->setAttribute(Qt::WA_StyledBackground, true);
    m_searchBar->setStyleSheet(QStringLiteral("#joinSearchBar{background:#F4EDFF;}"));
    auto *row = new QHBoxLayout(m_searchBar);
    auto *fieldFrame = new QWidget;
    fieldFrame->setObjectName(QStringLiteral("searchFieldFrame"));
    fieldFrame->setAttribute(Qt::WA_StyledBackground, true);
    fieldFrame->setStyleSheet(QStringLiteral("#searchFieldFrame{background:white;border:1px solid "
                                             "#E5E7EB;border-radius:24px;}"));
    auto *fr = new QHBoxLayout(fieldFrame);
    fr->setContentsMargins(16, 4, 8, 4);
    m_searchIcon = new QLabel;
    m_searchIcon->setObjectName(QStringLiteral("searchIcon"));
    fr->addWidget(m_searchIcon);
    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("joinSearchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Search by their names or type"));
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit{border:none;background:transparent;"
                                                "font-size:15px;padding:8px;}"));
    fr->addWidget(m_searchField, 1);
    m_clear = new QToolButton;
    m_clear->setObjectName(QStringLiteral("joinSearchClear"));
    m_clear->setIcon(core::MaterialIcons::icon(QStringLiteral("close"), QColor(0x6B, 0x72, 0x80)));
    m_clear->setAutoRaise(true);
    fr->addWidget(m_clear);
    row->addWidget(fieldFrame);
    // Typing alone does not search; only Enter does. A change of text merely refreshes the bar,
    // which shows or hides the clear button, and it also fires when _clearSearch() empties the
    // field.
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] { _performSearch(); });
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { placeSearchBar(); });
    connect(m_clear, &QToolButton::clicked, this, [this] { _clearSearch(); });

    _initializeImages();
    _setupInfiniteScroll();
    // Subscribed only after the widgets exist, because rebuildSection() uses the scroll area and
    // the section holder. Both callbacks call the same method, whose key check drops the second
    // build when nothing differs.
    m_filtered = core::ProviderScope::root().watch(filteredAssociationsProvider, this,
                                                   [this] { rebuildSection(); });
    m_query =
        core::ProviderScope::root().watch(searchQueryProvider, this, [this] { rebuildSection(); });
    // The first section is built here directly instead of waiting for a provider to change. With
    // an empty query it is the loading state, as no picture has been taken over yet.
    rebuildSection();
    placeSearchBar();
    auth::addBackArrow(this);
}

JoinCommunitiesPage::~JoinCommunitiesPage() = default;

// Returns false even when no navigator is found. With one, the replacement already does the
// moving, and a true result would let the pop go ahead on top of it.
bool JoinCommunitiesPage::mayPop() {
    if (core::AppNavigator *nav = core::AppNavigator::of(this))
        nav->pushReplacement(new WelcomeLandingPage);
    return false;
}

// A widget can be shown many times, but the flag lets the first load be scheduled once. Later
// pages come from scrolling.
void JoinCommunitiesPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_firstLoadScheduled)
        return;
    // The first page comes after the first frame.
    m_firstLoadScheduled = true;
    QTimer::singleShot(0, this, [this] { _loadMoreImages(); });
}

// The scroll area gets its new geometry first, because rebuildSection() reads the viewport's width
// for its key and for the cards. Going from 790 to 810 crosses narrowWidth and rebuilds whatever
// is shown. Going from 1000 to 1100 rebuilds only while a query is set; the mosaic is left to its
// layouts, which stretch the banners.
void JoinCommunitiesPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    if (narrow() != m_lastNarrow) {
        m_lastNarrow = narrow();
        rebuildSection();
    } else if (!rootRead(searchQueryProvider).state().isEmpty()) {
        rebuildSection(); // card widths follow the window
    }
    placeSearchBar();
}

void JoinCommunitiesPage::_initializeImages() {
    m_allImages = bannerPaths();
    _shuffleImages();
}

// Shuffles a copy, so m_allImages keeps its order. Since slogans go by position, a new shuffle
// also pairs the pictures with other slogans.
void JoinCommunitiesPage::_shuffleImages() {
    m_shuffledImages = m_allImages;
    // std::shuffle needs a random engine; this one is seeded from Qt's global generator, so the
    // order differs from one page to the next.
    std::mt19937 random(QRandomGenerator::global()->generate());
    std::shuffle(m_shuffledImages.begin(), m_shuffledImages.end(), random);
}

void JoinCommunitiesPage::_setupInfiniteScroll() {
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Connected with the page as context, so the slot goes away with the page. The bar itself
    // belongs to the scroll area and can be captured as a plain pointer.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        placeSearchBar();
        // Starts loading 400 pixels before the end: with a maximum of 3000 that is from 2600 on.
        // The condition holds for many scroll steps in a row, and the guard in _loadMoreImages()
        // turns the surplus calls away.
        if (value >= bar->maximum() - 400)
            _loadMoreImages();
    });
}

// Appends the next slice of the shuffled list after a short delay. With 20 pictures and a page
// size of 8 the slices hold 8, 8 and 4; then 3 * 8 = 24 is not below 20 and further calls return
// at once.
void JoinCommunitiesPage::_loadMoreImages() {
    if (m_isLoadingMore || m_shuffledImages.isEmpty() ||
        m_pagesLoaded * pageSize >= m_shuffledImages.size())
        return;
    // Set before the delay starts, so that scroll events arriving in between do not queue the same
    // page again.
    m_isLoadingMore = true;
    QPointer<JoinCommunitiesPage> self(this);
    // The timer is bound to the page, so the callback does not run if the page is destroyed during
    // the delay.
    QTimer::singleShot(loadDelayMs, this, [this] {
        const int from = m_pagesLoaded * pageSize;
        if (from < m_shuffledImages.size()) {
            // mid() stops at the end of the list, so the last page may be shorter. Pictures are
            // only appended, which keeps the positions of those already shown.
            m_displayedImages.append(m_shuffledImages.mid(from, pageSize));
            ++m_pagesLoaded;
            if (!m_displayedImages.isEmpty())
                m_firstPageShown = true;
        }
        // Cleared before the rebuild, because the rebuild can move the scroll bar, and that signal
        // must be able to start the next page.
        m_isLoadingMore = false;
        // While a query is set the list grows unseen. The mosaic picks up the extra pictures when
        // the query becomes empty and the section is built again.
        if (rootRead(searchQueryProvider).state().isEmpty())
            rebuildSection();
    });
}

// An empty field returns to the mosaic at once. Any other text shows the hourglass for
// searchDelayMs before the query is set, and the new state then reaches rebuildSection() through
// the subscriptions.
void JoinCommunitiesPage::_performSearch() {
    const QString text = m_searchField->text();
    if (text.isEmpty()) {
        rootRead(searchQueryProvider).setState(QString());
        return;
    }
    m_isSearching = true;
    placeSearchBar();
    QTimer::singleShot(searchDelayMs, this, [this] {
        // The field is read again here, so edits made during the delay count. If it was emptied in
        // the meantime, the query becomes empty too.
        rootRead(searchQueryProvider).setState(m_searchField->text());
        m_isSearching = false;
        placeSearchBar();
    });
}

// Emptying the field does not change the query, because only Enter passes the text on, so both
// have to be reset. A search still waiting on its timer reads the emptied field and ends with an
// empty query as well.
void JoinCommunitiesPage::_clearSearch() {
    m_searchField->clear();
    rootRead(searchQueryProvider).setState(QString());
}

void JoinCommunitiesPage::_showProfile(const AssociationModel &association) {
    if (core::AppNavigator *nav = core::AppNavigator::of(this))
        nav->push(new AssociationProfilePage(association));
}

// Opens a whole page on the navigator, despite the name. Like the other navigation helpers it does
// nothing when the page is not inside a navigator.
void JoinCommunitiesPage::_showJoinModal(const AssociationModel &association) {
    if (core::AppNavigator *nav = core::AppNavigator::of(this))
        nav->push(new JoinRequestPage(association));
}

void JoinCommunitiesPage::_showAboutPage() {
    if (core::AppNavigator *nav = core::AppNavigator::of(this))
        nav->push(new AboutPage);
}

// Called on scrolling, resizing, typing and changes of m_isSearching, so it recomputes everything
// from current state. It needs the scroll area's widget to be set.
void JoinCommunitiesPage::placeSearchBar() {
    const int barHeight = narrow() ? 80 : 90;
    const int headerHeight = narrow() ? 230 : 240;
    // The header must have exactly the height used for the bar's offset below; otherwise the bar
    // would drift away from the strip reserved for it.
    m_header->setFixedHeight(headerHeight);
    if (QWidget *space = m_scroll->widget()->findChild<QWidget *>(QStringLiteral("searchBarSpace")))
        space->setFixedHeight(barHeight);
    // The bar moves up with the content and then stays at the top. With a header of 240, a scroll
    // value of 100 puts it at 140, and from 240 onwards it remains at 0.
    const int top = std::max(0, headerHeight - m_scroll->verticalScrollBar()->value());
    const int side = narrow() ? 16 : 48;
    // A visible scroll bar's width is taken off, so that the search bar does not cover it.
    m_searchBar->setGeometry(0, top,
                             width() - (m_scroll->verticalScrollBar()->isVisible()
                                            ? m_scroll->verticalScrollBar()->width()
                                            : 0),
                             barHeight);
    m_searchBar->layout()->setContentsMargins(side, 12, side, 12);
    // Bar and scroll area are overlapping siblings, so the bar has to be brought to the front.
    m_searchBar->raise();
    m_searchIcon->setPixmap(core::MaterialIcons::pixmap(
        m_isSearching ? QStringLiteral("hourglass_empty") : QStringLiteral("search"), 22,
        QColor(0x7C, 0x3A, 0xED)));
    m_searchIcon->setProperty("searching", m_isSearching);
    m_clear->setVisible(!m_searchField->text().isEmpty());
}

// Picks the section from the query and the matches, and swaps it in. The key records what the
// section was built from; a builder that comes to depend on something new needs it in the key too,
// or a change in it alone will not show.
void JoinCommunitiesPage::rebuildSection() {
    const QString query = rootRead(searchQueryProvider).state();
    const QList<AssociationModel> &matches = rootRead(filteredAssociationsProvider);
    // The search text and the filtered list both change on a search: build once for both.
    QStringList ids;
    for (const AssociationModel &a : matches)
        ids.append(a.id);
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(query, ids.join(QLatin1Char(',')))
                            .arg(m_scroll->viewport()->width())
                            .arg(m_displayedImages.size())
                            .arg(narrow());
    // An equal key keeps the present widgets. The number of displayed pictures is part of the key,
    // so a newly loaded page does get through.
    if (m_section && key == m_sectionKey)
        return;
    m_sectionKey = key;
    QWidget *next = nullptr;
    // The query is tested first: with an empty one the mosaic is shown, whatever the list of
    // matches holds.
    if (query.isEmpty())
        next = buildMosaic();
    else if (!matches.isEmpty())
        next = buildResults(matches, query);
    else
        next = buildNoResults(query);
    // The old section is hidden now but deleted later, because the call may come from one of its
    // own widgets. The Clear Search button leads here from its clicked signal, and deleting it on
    // the spot would destroy the sender while it is still emitting.
    if (m_section) {
        m_sectionHolder->removeWidget(m_section);
        m_section->hide();
        m_section->deleteLater();
    }
    m_section = next;
    m_sectionHolder->addWidget(m_section);
}

// Returns a section without a parent; the layout in rebuildSection() adopts it. Until the first
// page of pictures has arrived, it holds just a progress ring and a line of text, without the call
// to action.
QWidget *JoinCommunitiesPage::buildMosaic() {
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("discoveryMosaic"));
    auto *v = new QVBoxLayout(section);
    const int side = narrow() ? 0 : 48;
    v->setContentsMargins(side, 16, side, 0);
    v->setSpacing(0);
    if (!m_firstPageShown && m_displayedImages.isEmpty()) {
        auto *loading = new QWidget;
        loading->setObjectName(QStringLiteral("mosaicLoading"));
        // Fills most of the window so that the ring sits near the middle, but keeps at least 200:
        // a height of 900 gives 560, while 480 would give 140 and is raised to 200.
        loading->setMinimumHeight(std::max(200, height() - 340));
        auto *lv = new QVBoxLayout(loading);
        lv->addStretch(1);
        lv->addWidget(new auth::ProgressRing(QColor(0x7C, 0x3A, 0xED), 32), 0, Qt::AlignCenter);
        auto *text = styledLabel(QStringLiteral("Loading inspiring communities..."),
                                 QStringLiteral("color:#6B7280;font-size:14px;"));
        text->setAlignment(Qt::AlignCenter);
        lv->addWidget(text);
        lv->addStretch(1);
        v->addWidget(loading);
        return section;
    }
    const int perRow = narrow() ? 1 : 2;
    // Walks the pictures row by row. Five pictures in the wide layout make the rows 0 and 1, 2 and
    // 3, and 4 alone. Banners in a row differ in height, hence the alignment to the top.
    for (int i = 0; i < m_displayedImages.size(); i += perRow) {
        auto *row = new QHBoxLayout;
        row->setSpacing(24);
        for (int j = i; j < std::min<qsizetype>(i + perRow, m_displayedImages.size()); ++j)
            row->addWidget(new MosaicBanner(m_displayedImages[j], j), 1, Qt::AlignTop);
        // A single banner in the last wide row would spread over the full width; the stretch takes
        // the place of its missing neighbour.
        if (perRow == 2 && i + 1 >= m_displayedImages.size())
            row->addStretch(1);
        v->addLayout(row);
        v->addSpacing(narrow() ? 16 : 24);
    }
    // Shown only while pages remain, by the same test that _loadMoreImages() uses to stop. The
    // ring does not load anything itself; scrolling does.
    if (m_pagesLoaded * pageSize < m_shuffledImages.size()) {
        auto *more = new auth::ProgressRing(QColor(0x7C, 0x3A, 0xED), 24);
        more->setObjectName(QStringLiteral("mosaicMoreSpinner"));
        v->addWidget(more, 0, Qt::AlignCenter);
    }
    v->addSpacing(48);
    v->addWidget(buildCallToAction());
    return section;
}

QWidget *JoinCommunitiesPage::buildResults(const QList<AssociationModel> &matches,
                                           const QString &query) {
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("searchResults"));
    auto *v = new QVBoxLayout(section);
    v->setContentsMargins(24, 16, 24, 0);
    v->setSpacing(12);
    v->addWidget(styledLabel(
        QStringLiteral("Search Results"),
        QStringLiteral("font-size:%1px;font-weight:700;color:#1F1147;").arg(narrow() ? 22 : 28),
        QStringLiteral("searchResultsHeading")));
    // Both values go in through one arg() call, so a query that contains a marker such as %1 is
    // shown as typed and not replaced.
    v->addWidget(styledLabel(QStringLiteral("Found %1 matching \"%2\"")
                                 .arg(core::countOf(matches.size(), QStringLiteral("community"),
                                                    QStringLiteral("communities")),
                                      query),
                             QStringLiteral("color:#5B5475;font-size:14px;"),
                             QStringLiteral("searchResultsCount")));
    auto *cards = new QWidget;
    cards->setObjectName(QStringLiteral("searchResultCards"));
    auto *flow = new FlowLayout(20, cards);
    flow->setContentsMargins(0, 8, 0, 8);
    // The window's width less the scroll bar: the room the cards really have.
    const int w = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : width();
    // The column count follows the viewport, not the window, so it can differ from narrow() by the
    // scroll bar's width. A viewport of 1288 gives three columns of (1288 - 88) / 3 = 400, 888
    // gives two of 400, and 500 gives one of 452, which is the width less the section's two side
    // margins of 24.
    const int cardWidth = w >= wideGridWidth ? (w - 88) / 3
                          : w >= narrowWidth ? (w - 88) / 2
                                             : w - 48;
    for (int i = 0; i < std::min<qsizetype>(shownResults, matches.size()); ++i) {
        // Copied because the button callbacks outlive this call, while matches refers to the
        // provider's own list, which may change under them. The lambdas capture the copy by value.
        const AssociationModel a = matches[i];
        auto *card = new CommunityCard(
            a.name, a.type, a.country, a.state, a.bannerUrl, a.openForRegistration,
            [this, a] { _showProfile(a); }, [this, a] { _showJoinModal(a); });
        // The lower limit matters in very small windows: a viewport of 230 would give 182 and is
        // raised to 200.
        card->setFixedWidth(std::max(200, cardWidth));
        flow->addWidget(card);
    }
    v->addWidget(cards);
    // The notice names the number 9 in its text, so it has to be changed together with
    // shownResults.
    if (matches.size() > shownResults) {
        auto *more = styledLabel(
            QStringLiteral("Showing first 9 results. Refine your search to see more."),
            QStringLiteral("color:#6B7280;font-size:13px;"), QStringLiteral("searchResultsMore"));
        more->setAlignment(Qt::AlignCenter);
        v->addWidget(more);
    }
    v->addSpacing(48);
    auto *cta = buildCallToAction();
    v->addWidget(cta);
    return section;
}

QWidget *JoinCommunitiesPage::buildNoResults(const QString &query) {
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("noSearchResults"));
    // The stretches above and below centre the notice in this height; for windows of 340 or less
    // the limit is 0 and the content alone decides.
    section->setMinimumHeight(std::max(0, height() - 340));
    auto *v = new QVBoxLayout(section);
    v->addStretch(1);
    auto *icon = new QLabel;
    icon->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("search_off"), 56, QColor(0xA7, 0x8B, 0xFA)));
    v->addWidget(icon, 0, Qt::AlignCenter);
    auto *heading = styledLabel(QStringLiteral("No matching communities found"),
                                QStringLiteral("font-size:20px;font-weight:700;color:#1F1147;"));
    heading->setAlignment(Qt::AlignCenter);
    v->addWidget(heading);
    auto *line = styledLabel(
        QStringLiteral("We couldn't find any associations matching \"%1\"").arg(query),
        QStringLiteral("color:#5B5475;font-size:14px;"), QStringLiteral("noResultsText"));
    line->setAlignment(Qt::AlignCenter);
    v->addWidget(line);
    auto *clear = new QPushButton(QStringLiteral("Clear Search"));
    clear->setObjectName(QStringLiteral("clearSearchButton"));
    clear->setStyleSheet(
        QStringLiteral("QPushButton{background:white;color:#7C3AED;border:1px solid "
                       "#7C3AED;border-radius:10px;padding:10px 20px;}"));
    connect(clear, &QPushButton::clicked, this, [this] { _clearSearch(); });
    v->addWidget(clear, 0, Qt::AlignCenter);
    v->addStretch(1);
    return section;
}

// Builds a new block per call, because the block belongs to the section it is added to and is
// deleted with it. The mosaic and the result list both end with it.
QWidget *JoinCommunitiesPage::buildCallToAction() {
    auto *cta = new QWidget;
    cta->setObjectName(QStringLiteral("callToAction"));
    const bool isNarrow = narrow();
    // The two layout classes are siblings, so the conditional needs both sides cast to their
    // common base.
    QBoxLayout *layout = isNarrow ? static_cast<QBoxLayout *>(new QVBoxLayout(cta))
                                  : static_cast<QBoxLayout *>(new QHBoxLayout(cta));
    layout->setContentsMargins(isNarrow ? 24 : 48, 0, isNarrow ? 24 : 48, 0);
    layout->setSpacing(isNarrow ? 32 : 48);
    auto *text = new QWidget;
    auto *tv = new QVBoxLayout(text);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(12);
    tv->addWidget(styledLabel(QStringLiteral("Don't see your association?"),
                              QStringLiteral("color:#7C3AED;font-size:13px;font-weight:600;")));
    tv->addWidget(styledLabel(QStringLiteral("Bring Your Community\nto Kelmar"),
                              QStringLiteral("font-size:30px;font-weight:800;color:#1F1147;"),
                              QStringLiteral("callToActionHeading")));
    tv->addWidget(styledLabel(QStringLiteral("If you don't find your association listed, you can "
                                             "register it today. Empower your community with "
                                             "professional management tools for members, dues, "
                                             "meetings, and more."),
                              QStringLiteral("color:#5B5475;font-size:15px;")));
    // The trailing underscore is needed because register is a reserved word in C++.
    auto *register_ = new QPushButton(QStringLiteral("Register Your Association"));
    register_->setObjectName(QStringLiteral("registerAssociationButton"));
    register_->setStyleSheet(
        QStringLiteral("QPushButton{background:#7C3AED;color:white;border:none;"
                       "border-radius:12px;padding:12px 20px;font-weight:600;}"));
    connect(register_, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->push(new RegistrationPage);
    });
    auto *learn = new QPushButton(QStringLiteral("Learn More"));
    learn->setObjectName(QStringLiteral("learnMoreButton"));
    learn->setFlat(true);
    learn->setStyleSheet(QStringLiteral(
        "QPushButton{background:transparent;color:#7C3AED;border:none;padding:12px 20px;"
        "font-weight:600;}"));
    connect(learn, &QPushButton::clicked, this, [this] { _showAboutPage(); });
    QBoxLayout *buttons = isNarrow ? static_cast<QBoxLayout *>(new QVBoxLayout)
                                   : static_cast<QBoxLayout *>(new QHBoxLayout);
    buttons->addWidget(register_);
    buttons->addWidget(learn);
    // In a row, the stretch keeps the buttons at the left at their natural width; in the narrow
    // column they use the full width.
    if (!isNarrow)
        buttons->addStretch(1);
    tv->addLayout(buttons);
    layout->addWidget(text, 1);
    // Equal stretch factors split the wide row evenly between text and picture.
    layout->addWidget(new PictureBlock, 1);
    return cta;
}

} // namespace kelmar::join_communities
