/*
 * Shows the community timeline between a navigation rail and a member rail, loading it page by
 * page. _load is the hub: it fetches, updates m_posts and the cache, then has the cards appended,
 * kept or rebuilt and the state panel refreshed. Scrolling feeds back into _load through _onScroll
 * and into recycleCards, which empties and refills card holders. m_holders runs parallel to
 * m_posts, index for index, and code that changes one has to bring the other into line. A cache
 * keyed by user lets a reopened page start from saved posts while a refresh runs.
 */
#include "features/community/pages/community_feed_page.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/services/presence_service.h"
#include "core/theme/material_icons.h"
#include "core/widgets/masonry_layout.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/community/pages/community_profile_page.h"
#include "features/community/widgets/community_composer.h"
#include "features/community/widgets/community_labels.h"
#include "features/community/widgets/community_post_card.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::community {

namespace {

// The snapshot a reopened page starts from; storedAt decides how long it may be used.
struct FeedCache {
    QList<CommunityPost> posts;
    bool hasMore = false;
    bool isAdmin = false;
    QList<CommunityMemberPresence> members;
    QDateTime storedAt;
};

// The static outlives the pages and lasts as long as the process. Keying by user id keeps one
// account's posts from showing after a switch to another.
QHash<QString, FeedCache> &cacheByUser() {
    static QHash<QString, FeedCache> cache;
    return cache;
}

// A member of the rail: the avatar with its presence dot painted at the top left.
class RailEntry : public QWidget {
public:
    explicit RailEntry(const CommunityMemberPresence &member)
        : m_member(member) {
        setObjectName(QStringLiteral("communityRailMember"));
        setProperty("memberId", member.id);
        setFixedSize(52, 52);
        auto *avatar = new CommunityAvatar(member.avatarUrl, member.name, 23,
                                           QColor(0x7C, 0x3A, 0xED, int(255 * 0.12)), this);
        avatar->move(3, 3);
        // Mouse events pass through the avatar to this widget, whose release handler opens the
        // profile.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        setToolTip(CommunityMemberRail::tooltipFor(member));
        setCursor(Qt::PointingHandCursor);
    }
    bool online() const { return CommunityMemberRail::isOnline(m_member); }

protected:
    void paintEvent(QPaintEvent *) override {
        // Recomputed on every redraw, from the last refresh's last-seen time.
        setToolTip(CommunityMemberRail::tooltipFor(m_member));
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().window().color(), 2));
        p.setBrush(online() ? QColor(0x10, 0xB9, 0x81) : QColor(0x9C, 0xA3, 0xAF));
        p.drawEllipse(QRectF(2, 2, 12, 12));
    }
    void mouseReleaseEvent(QMouseEvent *) override {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->push(new CommunityProfilePage(m_member.id));
    }

private:
    CommunityMemberPresence m_member;
};

// Returns the card without a parent; the layout it is added to adopts it. An empty onRetry leaves
// the button out.
QWidget *stateCard(const QString &icon, const QString &title, const QString &message,
                   std::function<void()> onRetry) {
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("communityStateCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("#communityStateCard{background:%1;border-radius:16px;}")
                            .arg(communitySurface().name()));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(24, 28, 24, 28);
    v->setSpacing(8);
    auto *i = new QLabel;
    i->setPixmap(core::MaterialIcons::icon(icon, kCommunityAccent).pixmap(42, 42));
    i->setAlignment(Qt::AlignCenter);
    v->addWidget(i);
    auto *t = new QLabel(title);
    t->setTextFormat(Qt::PlainText);
    t->setObjectName(QStringLiteral("communityStateTitle"));
    t->setAlignment(Qt::AlignCenter);
    t->setStyleSheet(
        QStringLiteral("font-weight:700;font-size:17px;color:%1;").arg(communityText().name()));
    v->addWidget(t);
    auto *m = new QLabel(message);
    m->setObjectName(QStringLiteral("communityStateMessage"));
    // The message can be the text of an exception; the plain format shows any markup in it
    // literally.
    m->setTextFormat(Qt::PlainText);
    m->setWordWrap(true);
    m->setAlignment(Qt::AlignCenter);
    m->setStyleSheet(QStringLiteral("color:%1;").arg(communityMuted().name()));
    v->addWidget(m);
    if (onRetry) {
        auto *retry = new QPushButton(QStringLiteral("Try again"));
        retry->setObjectName(QStringLiteral("communityTryAgain"));
        QObject::connect(retry, &QPushButton::clicked, card, [onRetry] { onRetry(); });
        v->addWidget(retry, 0, Qt::AlignCenter);
    }
    return card;
}

} // namespace

// Member rail -----------------------------------------------------------------------------------

CommunityMemberRail::CommunityMemberRail(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("communityMemberRail"));
    setFixedWidth(railWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *host = new QWidget;
    m_list = new QVBoxLayout(host);
    m_list->setContentsMargins(0, 12, 0, 12);
    m_list->setSpacing(12);
    m_list->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setWidget(host);
    outer->addWidget(scroll);
}

bool CommunityMemberRail::isOnline(const CommunityMemberPresence &member) {
    return PresenceService::isUserOnline(member.lastSeen);
}

// An empty name falls back to a generic one, so an online member without a name reads "Association
// member · Online".
QString CommunityMemberRail::tooltipFor(const CommunityMemberPresence &member) {
    return (member.name.isEmpty() ? QStringLiteral("Association member") : member.name) +
           (isOnline(member) ? QStringLiteral(" · Online") : QString());
}

void CommunityMemberRail::setMembers(const QList<CommunityMemberPresence> &members) {
    // takeAt just detaches the item; it frees neither the widget nor the item, so both are
    // disposed of here.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const CommunityMemberPresence &m : members)
        m_list->addWidget(new RailEntry(m), 0, Qt::AlignHCenter);
}

// Page --------------------------------------------------------------------------------------------

CommunityFeedPage::CommunityFeedPage(QWidget *parent)
    : QWidget(parent)
    , m_service(std::make_shared<CommunityService>()) {
    setObjectName(QStringLiteral("CommunityFeedPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("communityTopBar"));
    auto *bh = new QHBoxLayout(bar);
    bh->setContentsMargins(12, 8, 12, 8);
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("communityBack"));
    back->setIcon(core::MaterialIcons::icon(QStringLiteral("arrow_back"), communityText()));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->maybePop();
    });
    bh->addWidget(back);
    auto *title = new QLabel(QStringLiteral("Community"));
    title->setObjectName(QStringLiteral("communityTitle"));
    title->setStyleSheet(
        QStringLiteral("font-size:20px;font-weight:700;color:%1;").arg(communityText().name()));
    bh->addWidget(title, 1);
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("communityRefresh"));
    refresh->setIcon(core::MaterialIcons::icon(QStringLiteral("refresh"), communityText()));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this, [this] { _load(true, false); });
    bh->addWidget(refresh);
    v->addWidget(bar);

    auto *centre = new QHBoxLayout;
    centre->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    content->setMaximumWidth(maxContentWidth);
    m_columns = new QHBoxLayout(content);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(16);

    core::MemberRailOptions rail;
    rail.selectedIndex = 16;
    rail.onItemSelected = [this](int) {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->pop();
    };
    rail.collapsed = m_collapsed;
    rail.showLabels = m_showLabels;
    rail.onToggleCollapse = [this] {
        _toggleRail();
    };
    m_rail = core::buildMemberRail(rail);
    m_columns->addWidget(m_rail.widget);

    m_pull = new PullToRefresh([this]() -> QCoro::Task<> { return _load(true, false); });
    m_timeline = new QWidget;
    m_timeline->setObjectName(QStringLiteral("communityTimeline"));
    auto *tv = new QVBoxLayout(m_timeline);
    tv->setContentsMargins(16, 16, 16, 24);
    tv->setSpacing(14);
    m_composer = new CommunityComposer(m_service, [this] { _load(true, false); });
    tv->addWidget(m_composer);
    m_stateHost = new QWidget;
    auto *sv = new QVBoxLayout(m_stateHost);
    sv->setContentsMargins(0, 0, 0, 0);
    tv->addWidget(m_stateHost);
    m_cardsHost = new QWidget;
    m_cardsHost->setObjectName(QStringLiteral("communityCards"));
    tv->addWidget(m_cardsHost);
    m_moreIndicator = new QLabel(QStringLiteral("Loading…"));
    m_moreIndicator->setObjectName(QStringLiteral("communityLoadingMore"));
    m_moreIndicator->setAlignment(Qt::AlignCenter);
    tv->addWidget(m_moreIndicator);
    tv->addStretch();
    m_pull->setContent(m_timeline);
    m_columns->addWidget(m_pull, 1);
    connect(m_pull->scrollArea()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        _onScroll();
        scheduleRecycle();
    });

    m_memberRail = new CommunityMemberRail;
    m_columns->addWidget(m_memberRail);
    centre->addWidget(content, 1);
    v->addLayout(centre, 1);

    const QString me = m_service->currentUserId();
    const auto cached = cacheByUser().constFind(me);
    // A signed-out user gets no saved posts. The iterator is read just below and not kept, since a
    // later insert into the hash could invalidate it.
    const bool fresh = !me.isEmpty() && cached != cacheByUser().constEnd() &&
                       cached->storedAt.secsTo(platform::clock().now()) < cacheMinutes * 60;
    if (fresh) {
        m_posts = cached->posts;
        m_hasMore = cached->hasMore;
        m_isAdmin = cached->isAdmin;
        m_members = cached->members;
        m_loading = false;
    }
    m_memberRail->setMembers(m_members);
    syncLayout();
    // The saved posts are built after the event loop turns once: the refresh's reads leave at
    // that turn, and are under way while the cards are built.
    m_savedCardsWaiting = fresh;
    if (!fresh)
        rebuildCards();
    syncState();
    // With saved posts the refresh runs quietly behind them; without them the loading label takes
    // the cards' place.
    _load(true, !fresh);
    if (fresh)
        QMetaObject::invokeMethod(
            this,
            [this] {
                // A refresh that finished first has already built the cards and cleared the flag,
                // so they are not built twice.
                if (m_savedCardsWaiting)
                    rebuildCards();
            },
            Qt::QueuedConnection);
}

CommunityFeedPage::~CommunityFeedPage() = default;

// Drops the snapshots of all users, not just the current one; pages already open keep their posts.
void CommunityFeedPage::clearCache() {
    cacheByUser().clear();
}

QScrollArea *CommunityFeedPage::scrollArea() const {
    return m_pull->scrollArea();
}

bool CommunityFeedPage::showsRails() const {
    return width() >= railsWidth;
}

// Measures the timeline column, not the page, because visible rails take part of the page's width.
bool CommunityFeedPage::timelineIsWide() const {
    return m_pull->width() >= wideTimelineWidth;
}

// Runs after a successful load and after a post change, and restarts the snapshot's lifetime each
// time. Without a signed-in user there is no key, so nothing is stored.
void CommunityFeedPage::writeCache() {
    const QString me = m_service->currentUserId();
    if (me.isEmpty())
        return;
    // A reopening shows the first page at once and refreshes only that page: the rest of a long
    // scroll would only be built to be dropped.
    const bool cut = m_posts.size() > CommunityService::pageSize;
    // The posts cut off here are still in the backend, so a cut list reports more even if the last
    // page had been reached.
    cacheByUser().insert(me, FeedCache{m_posts.mid(0, CommunityService::pageSize), m_hasMore || cut,
                                       m_isAdmin, m_members, platform::clock().now()});
}

// Loads the first page again (refresh) or the one after the last post. The results are applied
// together or not at all: on failure the old posts, admin flag and members stay as they were.
QCoro::Task<> CommunityFeedPage::_load(bool refresh, bool showLoading) {
    // A refresh is dropped just while a next page is loading. A next page is dropped during any
    // other load and at the end of the list. Otherwise a page fetched after an old cursor could be
    // appended to a list that a refresh has replaced meanwhile.
    if (refresh ? m_loadingMore : (m_loadingMore || m_refreshes > 0 || !m_hasMore))
        co_return;
    QPointer<CommunityFeedPage> self(this);
    // The local shared_ptr keeps the service alive across the awaits even if the page, which holds
    // another reference, is closed.
    const std::shared_ptr<const CommunityService> service = m_service;
    std::optional<TimelineCursor> cursor;
    if (refresh) {
        // A counter, not a flag, since refreshes may overlap and paging has to wait until the last
        // one ends.
        ++m_refreshes;
        m_loading = showLoading;
        m_error.reset();
        m_hasMore = true;
    } else {
        m_loadingMore = true;
        // The next page is asked for by the last post held, not by an offset; with no posts the
        // cursor stays unset.
        if (!m_posts.isEmpty())
            cursor = TimelineCursor::after(m_posts.last());
    }
    syncState();

    // The three requests run side by side and stand or fall together.
    QCoro::Task<CommunityPage> pageTask = service->loadTimeline(cursor);
    QCoro::Task<bool> adminTask = service->isAssociationAdmin();
    std::optional<QCoro::Task<QList<CommunityMemberPresence>>> membersTask;
    if (refresh)
        membersTask.emplace(service->loadAssociationMembers());
    // QCoro tasks start when called, so awaiting them in turn just collects results already under
    // way. All are awaited even after a failure, and the first failure in the order page, admin,
    // members is the one reported.
    std::exception_ptr failure;
    CommunityPage page;
    bool admin = false;
    QList<CommunityMemberPresence> members;
    try {
        page = co_await pageTask;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        admin = co_await adminTask;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (membersTask) {
        try {
            members = co_await *membersTask;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    // The page may have been closed during the awaits, so no member may be touched before this
    // test.
    if (!self)
        co_return;
    if (refresh)
        --m_refreshes;
    if (!failure) {
        // Marks where the new posts start: with 20 posts held and 20 more loaded, appendCards(20)
        // builds indexes 20 to 39.
        const int before = int(m_posts.size());
        if (refresh)
            m_posts.clear();
        m_posts += page.posts;
        m_hasMore = page.hasMore;
        m_isAdmin = admin;
        if (refresh) {
            m_members = members;
            m_memberRail->setMembers(m_members);
        }
        writeCache();
        if (!refresh)
            appendCards(before);
        else if (!keepCards())
            rebuildCards();
    } else if (m_posts.isEmpty()) {
        // The error panel hides the cards, so it is set just when there are no posts; a failed
        // refresh over existing posts leaves them on screen without a message.
        m_error = communityFailureText(failure);
    }
    m_loading = false;
    m_loadingMore = false;
    syncState();
    // A short page may leave nothing to scroll: once laid out, ask again while the end is in
    // view.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->_onScroll();
        },
        Qt::QueuedConnection);
}

// May fire many times near the end of the list; _load itself turns away calls made while a load
// runs or when there are no more posts.
void CommunityFeedPage::_onScroll() {
    QScrollBar *bar = m_pull->scrollArea()->verticalScrollBar();
    if (m_loading || m_posts.isEmpty())
        return;
    if (bar->value() > bar->maximum() - scrollTriggerDistance)
        _load(false);
}

// Entry point for the cards' callbacks. A removal wins if both arguments are set, and an updated
// post with an unknown id is taken as new and put at the top. Removal and insertion shift the
// indexes, so the cards are rebuilt, while an update in place replaces one card.
void CommunityFeedPage::_applyPostChange(std::optional<CommunityPost> updated,
                                         std::optional<QString> removedId) {
    if (removedId) {
        m_posts.removeIf([&](const CommunityPost &p) { return p.id == *removedId; });
        rebuildCards();
    } else if (updated) {
        const auto it = std::find_if(m_posts.begin(), m_posts.end(),
                                     [&](const CommunityPost &p) { return p.id == updated->id; });
        if (it != m_posts.end()) {
            *it = *updated;
            replaceCard(int(it - m_posts.begin()));
        } else {
            m_posts.prepend(*updated);
            rebuildCards();
        }
    }
    writeCache();
    syncState();
}

// The order keeps labels out of a narrow rail: collapsing hides the labels first and narrows 140
// ms later, expanding widens first and brings the labels back 180 ms later.
void CommunityFeedPage::_toggleRail() {
    const auto setCollapsed = m_rail.setCollapsed;
    QPointer<CommunityFeedPage> self(this);
    if (!m_collapsed) {
        m_showLabels = false;
        setCollapsed(false, false);
        platform::clock().singleShot(std::chrono::milliseconds(140), this, [self, setCollapsed] {
            if (!self)
                return;
            self->m_collapsed = true;
            setCollapsed(true, false);
        });
    } else {
        m_collapsed = false;
        setCollapsed(false, false);
        platform::clock().singleShot(std::chrono::milliseconds(180), this, [self, setCollapsed] {
            if (!self)
                return;
            self->m_showLabels = true;
            setCollapsed(false, true);
        });
    }
}

// Builds the card as a child of holder. The callbacks hold a QPointer, so one that runs after the
// page has gone does nothing. A platform broadcast gets an empty openProfile in place of a link to
// its author.
QWidget *CommunityFeedPage::cardFor(const CommunityPost &post, QWidget *holder) {
    QPointer<CommunityFeedPage> self(this);
    std::function<void()> openProfile;
    if (!post.isPlatformBroadcast) {
        const QString author = post.authorUserId;
        openProfile = [self, author] {
            if (self)
                if (core::AppNavigator *nav = core::AppNavigator::of(self))
                    nav->push(new CommunityProfilePage(author));
        };
    }
    return new CommunityPostCard(
        post, m_service,
        [self](std::optional<CommunityPost> updated, std::optional<QString> removed) {
            if (self)
                self->_applyPostChange(std::move(updated), std::move(removed));
        },
        openProfile, m_isAdmin, !m_builtWide, holder);
}

void CommunityFeedPage::rebuildCards() {
    m_savedCardsWaiting = false;
    // A widget accepts one layout at a time, so the old one goes before the new one is installed.
    // Deleting a layout leaves its widgets alive, which is why the holders are deleted separately.
    delete m_cardsHost->layout();
    qDeleteAll(m_holders);
    m_holders.clear();
    m_builtWide = timelineIsWide();
    if (m_builtWide)
        new MasonryLayout(2, 14, m_cardsHost);
    else {
        auto *list = new QVBoxLayout(m_cardsHost);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
    }
    appendCards(0);
    m_lastBuilt = int(m_posts.size());
}

// A refresh that begins with the posts the cards already show (a reopening's saved page, its
// pictures signed anew) keeps those cards, hands each its refreshed post and adds the rest.
bool CommunityFeedPage::keepCards() {
    // In these cases there is nothing to reuse: the cards are not built yet, were built for the
    // other grid, do not exist, or outnumber the refreshed posts.
    if (m_savedCardsWaiting || m_builtWide != timelineIsWide() || m_holders.isEmpty() ||
        m_holders.size() > m_posts.size())
        return false;
    QList<CommunityPostCard *> cards;
    // The cards are all checked before any is changed, so a refusal leaves nothing half updated. A
    // recycled holder has no card and passes; it is built from m_posts when it comes near the
    // view.
    for (int i = 0; i < m_holders.size(); ++i) {
        QLayoutItem *item = m_holders[i]->layout()->itemAt(0);
        auto *card = item ? qobject_cast<CommunityPostCard *>(item->widget()) : nullptr;
        if (card && (card->post().id != m_posts[i].id || !card->post().showsAs(m_posts[i]) ||
                     card->canModerate() != m_isAdmin))
            return false;
        cards.append(card);
    }
    for (int i = 0; i < cards.size(); ++i)
        if (cards[i])
            cards[i]->takeRefreshed(m_posts[i]);
    appendCards(int(cards.size()));
    return true;
}

// The caller must pass the number of holders already present: new holders go to the end, and their
// index match with m_posts depends on it.
void CommunityFeedPage::appendCards(int from) {
    for (int i = from; i < m_posts.size(); ++i) {
        // The holder takes its place before its card, and the card is made in it: a card (with
        // its style sheet) given a new parent is polished again, everything inside it.
        auto *holder = new QWidget(m_cardsHost);
        holder->setObjectName(QStringLiteral("communityCardHolder"));
        auto *hv = new QVBoxLayout(holder);
        hv->setContentsMargins(0, 0, 0, 0);
        m_cardsHost->layout()->addWidget(holder);
        hv->addWidget(cardFor(m_posts[i], holder));
        m_holders.append(holder);
    }
    m_lastBuilt = int(m_posts.size()) - from;
    scheduleRecycle();
}

void CommunityFeedPage::replaceCard(int index) {
    // No holder exists for the index while the saved cards are still waiting to be built; a full
    // build then covers it.
    if (index < 0 || index >= m_holders.size())
        return rebuildCards();
    QWidget *holder = m_holders[index];
    QLayout *hv = holder->layout();
    while (QLayoutItem *item = hv->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Lifts the fixed height recycleCards put on an emptied holder, so the new card can take its
    // own height.
    holder->setMinimumHeight(0);
    holder->setMaximumHeight(QWIDGETSIZE_MAX);
    hv->addWidget(cardFor(m_posts[index], holder));
    m_lastBuilt = 1;
}

int CommunityFeedPage::builtCardCount() const {
    int built = 0;
    for (QWidget *holder : m_holders)
        built += holder->layout()->count() > 0;
    return built;
}

void CommunityFeedPage::scheduleRecycle() {
    // Scroll steps can arrive in bursts; the flag folds those made before the queued call runs
    // into a single pass. It is cleared before the pass, so the pass itself can queue another.
    if (m_recycleQueued)
        return;
    m_recycleQueued = true;
    QPointer<CommunityFeedPage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            self->m_recycleQueued = false;
            self->recycleCards();
        },
        Qt::QueuedConnection);
}

// Cards far from the view give up their widgets and keep their height, so that a long scroll
// holds a bounded number of cards; they are built again as they come near.
void CommunityFeedPage::recycleCards() {
    const QScrollBar *bar = m_pull->scrollArea()->verticalScrollBar();
    const int view = std::max(1, m_pull->scrollArea()->viewport()->height());
    // The bounds are in m_cardsHost coordinates and reach two view heights beyond the view on
    // either side. With a view of 800, a scroll value of 2000 and the host at y 200, the view
    // covers 1800 to 2600 and cards between 200 and 4200 stay built.
    const int top = bar->value() - m_cardsHost->y() - 2 * view;
    const int bottom = bar->value() - m_cardsHost->y() + 3 * view;
    for (int i = 0; i < m_holders.size(); ++i) {
        QWidget *holder = m_holders[i];
        const QRect g = holder->geometry();
        // Zero height means the holder has not been laid out yet, so its position says nothing; it
        // counts as near.
        const bool near = g.height() == 0 || (g.bottom() >= top && g.top() <= bottom);
        const bool built = holder->layout()->count() > 0;
        if (near && !built) {
            replaceCard(i);
        } else if (!near && built) {
            const int height = g.height();
            QLayout *hv = holder->layout();
            while (QLayoutItem *item = hv->takeAt(0)) {
                if (QWidget *w = item->widget())
                    w->deleteLater();
                delete item;
            }
            // Without a fixed height the emptied holder would collapse and shift the cards below
            // it under the reader.
            holder->setFixedHeight(height);
        }
    }
}

// Rebuilds the panel above the cards from the flags, with loading ahead of an error and an error
// ahead of the empty-list prompt. It has to be called after a change to m_loading, m_loadingMore,
// m_error or m_posts, as nothing else brings the panel up to date.
void CommunityFeedPage::syncState() {
    QLayout *sv = m_stateHost->layout();
    while (QLayoutItem *item = sv->takeAt(0)) {
        // The call can come from the click handler of "Try again" inside the card being removed,
        // so its deletion waits for the event loop.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (m_loading) {
        auto *busy = new QLabel(QStringLiteral("Loading…"));
        busy->setObjectName(QStringLiteral("communityLoading"));
        busy->setAlignment(Qt::AlignCenter);
        sv->addWidget(busy);
    } else if (m_error) {
        sv->addWidget(stateCard(QStringLiteral("cloud_off"),
                                QStringLiteral("Community is unavailable"), *m_error,
                                [this] { _load(true, true); }));
    } else if (m_posts.isEmpty()) {
        sv->addWidget(stateCard(QStringLiteral("forum"), QStringLiteral("Start the conversation"),
                                QStringLiteral("Be the first member to share an update with your "
                                               "association."),
                                {}));
    }
    m_stateHost->setVisible(sv->count() > 0);
    m_cardsHost->setVisible(!m_loading && !m_error);
    m_moreIndicator->setVisible(m_loadingMore);
}

void CommunityFeedPage::syncLayout() {
    const bool rails = showsRails();
    m_rail.widget->setVisible(rails);
    m_memberRail->setVisible(rails);
}

void CommunityFeedPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    syncLayout();
    // The timeline's own width decides the grid; it settles once the rails are in place.
    QPointer<CommunityFeedPage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->timelineIsWide() != self->m_builtWide)
                self->rebuildCards();
        },
        Qt::QueuedConnection);
}

} // namespace kelmar::community
