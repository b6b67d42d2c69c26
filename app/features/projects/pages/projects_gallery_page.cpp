/*
 * Runs the gallery as a chain of coroutines: the signed-in user's id, then the association id,
 * then a page of projects with their likes, comments and contributors. The stages store results in
 * members and call sync(), which picks one of four stacked panels and, for the grid, rebuilds
 * every tile from those members. Scrolling near the end or a change in content height asks for the
 * next page, and three loading flags keep page reads from overlapping. A like changes the members
 * at once and is taken back if its write fails. Finished loads and likes are copied to a static
 * cache, from which a later page starts if the same user is signed in.
 */
#include "features/projects/pages/projects_gallery_page.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/services/service_support.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/documents/widgets/documents_ui.h"
#include "features/projects/models/project_rules.h"
#include "features/projects/pages/project_detail_page.h"
#include "features/projects/widgets/project_ui.h"
#include "features/shared/widgets/membership_ui.h"

#include <QGridLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace kelmar::documents {

using membership_ui::styledLabel;
namespace rules = project_rules;

namespace {

// The holds flag tells a saved state from the empty default, so a saved gallery without projects
// still counts as one. userId ties userLikes to the account they were read for.
struct GalleryCache {
    bool holds = false;
    QJsonArray projects;
    QHash<QString, int> likesCount;
    QHash<QString, bool> userLikes;
    QHash<QString, int> commentsCount;
    QHash<QString, int> contributorCounts;
    bool hasMore = true;
    std::optional<QString> associationId;
    std::optional<QString> userId;
};

// The static is built on the first call and lives until the process ends. Callers get a reference,
// so they change the one shared state in place.
GalleryCache &cache() {
    static GalleryCache c;
    return c;
}

} // namespace

// Assigning a fresh value also turns holds off, so the next page to open starts with the loading
// panel. Pages already open work on their own copies.
void clearProjectsGalleryPageCache() {
    cache() = GalleryCache{};
}

// All panels must exist before the last lines run: sync() and _applyCachedState() reach into
// m_stack, m_scroll, m_grid and m_more.
ProjectsGalleryPage::ProjectsGalleryPage(QWidget *parent)
    : QWidget(parent)
    , m_network(new QNetworkAccessManager(this)) {
    setObjectName(QStringLiteral("ProjectsGalleryPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(membership_ui::appBar(this, QStringLiteral("Projects Gallery"),
                                       QStringLiteral("galleryBack")));
    m_stack = new QStackedLayout;
    v->addLayout(m_stack, 1);
    m_loadingPanel = new BillingLoadingState;
    m_loadingPanel->setObjectName(QStringLiteral("galleryLoading"));
    m_errorHost = new QWidget;
    m_errorHost->setObjectName(QStringLiteral("galleryError"));
    // The layout starts empty; sync() finds it again through m_errorHost->layout() and fills it
    // with the current message.
    new QVBoxLayout(m_errorHost);
    m_empty = emptyPanel(QStringLiteral("image"), QStringLiteral("No projects yet"),
                         QStringLiteral("Projects will appear here once created"));
    m_empty->setObjectName(QStringLiteral("galleryEmpty"));
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("galleryScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->installEventFilter(this);
    auto *content = new QWidget;
    auto *cv = new QVBoxLayout(content);
    // The left and right margins of 16 are the 32 pixels that every tile width calculation takes
    // off the viewport width. Change them together.
    cv->setContentsMargins(16, 16, 16, 16);
    auto *gridHost = new QWidget;
    gridHost->setObjectName(QStringLiteral("galleryGrid"));
    m_grid = new QGridLayout(gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(spacing);
    cv->addWidget(gridHost);
    auto *more = new QProgressBar;
    more->setObjectName(QStringLiteral("galleryLoadingMore"));
    // An equal minimum and maximum turns the bar into a busy indicator without a percentage.
    more->setRange(0, 0);
    more->setMaximumWidth(120);
    more->setStyleSheet(QStringLiteral("QProgressBar::chunk{background:#7C3AED;}"));
    m_more = more;
    cv->addWidget(m_more, 0, Qt::AlignHCenter);
    // The stretch takes the spare height, so a few tiles stay at the top instead of being spread
    // over the viewport.
    cv->addStretch();
    m_scroll->setWidget(content);
    // The cast gives all list entries one type, without which the loop would not compile. The
    // loading panel goes in first, and a stacked layout shows its first widget until told
    // otherwise.
    for (QWidget *w : {m_loadingPanel, m_errorHost, m_empty, static_cast<QWidget *>(m_scroll)})
        m_stack->addWidget(w);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { _onScroll(); });
    // New tiles or a resized window can bring the end within reach without the bar's value
    // changing, so a change of range runs the same check.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { _onScroll(); });

    // The cache holds one user's likes: another user's first frame never shows it.
    if (cache().holds && cache().userId == service_support::signedInUserId(nullptr)) {
        // The saved tiles go up first, then the silent reload replaces them without passing
        // through the loading panel.
        _applyCachedState();
        _loadCurrentUser(true);
    } else {
        sync();
        _loadCurrentUser(false);
    }
}

// Handles a change in the number of columns; a new width within the same number is left to
// eventFilter(). A viewport of 1232 leaves 1200 and gives three columns, one of 1231 leaves 1199
// and gives two. m_columnCount stays 0 until a grid has been built, so before that each resize
// just has sync() choose the panel again.
void ProjectsGalleryPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int available = m_scroll->viewport()->width() - 32;
    const int columns = available >= threeColumnsWidth ? 3 : available >= twoColumnsWidth ? 2 : 1;
    if (columns != m_columnCount)
        sync();
}

bool ProjectsGalleryPage::eventFilter(QObject *watched, QEvent *event) {
    // The tiles follow the viewport, which narrows when the vertical scroll bar appears.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize &&
        m_stack->currentWidget() == m_scroll) {
        // A viewport narrower than the margins would give a negative width: 20 - 32 is -12, which
        // becomes 1.
        const int available = std::max(1, m_scroll->viewport()->width() - 32);
        const int columns = available >= threeColumnsWidth ? 3
                            : available >= twoColumnsWidth ? 2
                                                           : 1;
        // After the resize: tiles rebuilt inside the scroll area's own layout pass stay hidden.
        if ((available - (columns - 1) * spacing) / columns != m_tileWidth)
            QMetaObject::invokeMethod(
                this, [this] { relayoutTiles(); }, Qt::QueuedConnection);
    }
    // The base class does not consume the event, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Runs from the event queue, after the panel or the width may have changed again. Several resizes
// can queue several calls; the first rebuild stores the new m_tileWidth and the remaining ones
// find nothing to do.
void ProjectsGalleryPage::relayoutTiles() {
    const int available = std::max(1, m_scroll->viewport()->width() - 32);
    const int columns = available >= threeColumnsWidth ? 3 : available >= twoColumnsWidth ? 2 : 1;
    if (m_stack->currentWidget() == m_scroll &&
        (available - (columns - 1) * spacing) / columns != m_tileWidth)
        sync();
}

// Qt containers share their data until one side is changed, so these copies are cheap and later
// edits here leave the cache as it was. m_isLoading must be off before sync(), which would
// otherwise show the loading panel instead of the tiles.
void ProjectsGalleryPage::_applyCachedState() {
    const GalleryCache &c = cache();
    m_projects = c.projects;
    m_likesCount = c.likesCount;
    m_userLikes = c.userLikes;
    m_commentsCount = c.commentsCount;
    m_contributorCounts = c.contributorCounts;
    m_hasMore = c.hasMore;
    m_associationId = c.associationId;
    m_userId = c.userId;
    m_error.reset();
    m_isLoading = false;
    sync();
}

// Called after each successful page load and each like change. It stores the whole state,
// including a like whose write is still running, so a like that is taken back has to be saved
// again.
void ProjectsGalleryPage::_saveCache() {
    GalleryCache &c = cache();
    c.projects = m_projects;
    c.likesCount = m_likesCount;
    c.userLikes = m_userLikes;
    c.commentsCount = m_commentsCount;
    c.contributorCounts = m_contributorCounts;
    c.hasMore = m_hasMore;
    c.associationId = m_associationId;
    c.userId = m_userId;
    c.holds = true;
}

// m_userId is set before any project is read, because _loadProjects() compares it with the like
// rows to find the user's own. Silent means that tiles are already on screen and should stay
// there.
QCoro::Task<> ProjectsGalleryPage::_loadCurrentUser(bool silent) {
    if (const std::optional<QString> uid = service_support::signedInUserId(nullptr)) {
        m_userId = uid;
        sync();
    }
    co_await _loadAssociationId(silent);
}

QCoro::Task<> ProjectsGalleryPage::_loadAssociationId(bool silent) {
    const std::optional<QString> uid = service_support::signedInUserId(nullptr);
    if (!uid)
        co_return;
    // The page may be deleted while a read is suspended. The pointer then turns null, and members
    // must not be touched until it has been checked.
    QPointer<ProjectsGalleryPage> self(this);
    try {
        const auto query = core::BackendClient::instance()
                               .from(QStringLiteral("users"))
                               .select(QStringLiteral("association_id"))
                               .eq(QStringLiteral("id"), *uid);
        const std::optional<QJsonObject> row = co_await query.maybeSingle();
        if (!row || !self)
            co_return;
        const QString association = rules::text(*row, "association_id");
        // An empty id is stored as no value, the one form that _loadProjects() tests for before it
        // builds a query.
        m_associationId =
            association.isEmpty() ? std::nullopt : std::optional<QString>(association);
        // A silent load asks for no loader, so the cached tiles stay visible until the new rows
        // replace them.
        auto loadProjectsTask = _loadProjects(false, !silent);
        co_await loadProjectsTask;
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading association: "),
                                      std::current_exception());
        // A failed silent refresh keeps the tiles it already has. The message appears if the load
        // was not silent or there is nothing to show. Errors of the project read itself are caught
        // inside _loadProjects().
        if (self && !(silent && !m_projects.isEmpty())) {
            m_error = QStringLiteral("Failed to load projects");
            m_isLoading = false;
            sync();
        }
    }
}

// Reads one page in one of three ways: the first page with the loading panel, the first page
// quietly behind existing tiles, or the next page to append. Results are gathered in locals and
// moved into the members only when all reads have succeeded, so a failure leaves the old projects
// and counts whole.
QCoro::Task<> ProjectsGalleryPage::_loadProjects(bool nextPage, bool showLoader) {
    if (!m_associationId)
        co_return;
    QPointer<ProjectsGalleryPage> self(this);
    if (!nextPage) {
        // A quiet refresh leaves m_isLoading off, so this flag is what stops _loadMoreProjects()
        // from appending a page to a list that is about to be replaced.
        m_firstPageRunning = true;
        if (showLoader) {
            m_isLoading = true;
            m_error.reset();
            m_hasMore = true;
            sync();
        }
    }
    // The loaded count is the position of the next row. With twelve to a page and 24 loaded, the
    // range below asks for rows 24 to 35, both ends included.
    const int offset = nextPage ? int(m_projects.size()) : 0;
    // A copy of the user id keeps the whole page judged against one user, and it can be read after
    // a suspension without touching the page.
    const std::optional<QString> userId = m_userId;
    try {
        core::BackendClient &client = core::BackendClient::instance();
        const auto query =
            client.from(rules::table)
                .select(QStringLiteral("*, users!uploaded_by(first_name, last_name, avatar_url)"))
                .eq(QStringLiteral("association_id"), *m_associationId)
                .eq(QStringLiteral("is_active"), true)
                .order(QStringLiteral("created_at"), false)
                .range(offset, offset + rules::galleryPageSize - 1);
        QJsonArray rows = co_await query.rows();
        QStringList ids;
        for (const QJsonValue &v : rows)
            if (const QString id = rules::text(v.toObject(), "id"); !id.isEmpty())
                ids << id;
        QHash<QString, int> likes, comments, contributorCounts;
        QHash<QString, bool> mine;
        // Each project starts at zero, so one that has lost its last like gets 0 written over its
        // old count. The keys also serve as the filter for the rows read below.
        for (const QString &id : ids) {
            likes.insert(id, 0);
            comments.insert(id, 0);
            mine.insert(id, false);
        }
        // An empty page has nothing to count, so the three reads are skipped.
        if (!ids.isEmpty()) {
            // One read per table over the whole page, all three under way at once.
            auto likeQuery = client.from(QStringLiteral("project_likes"))
                                 .select(QStringLiteral("project_id, user_id"))
                                 .in(QStringLiteral("project_id"), ids);
            auto commentQuery = client.from(QStringLiteral("project_comments"))
                                    .select(QStringLiteral("project_id"))
                                    .in(QStringLiteral("project_id"), ids);
            auto contributorsRead = loadContributorCounts(rows);
            auto likesRead = likeQuery.rows();
            auto commentsRead = commentQuery.rows();
            const QHash<QString, int> contributors = co_await contributorsRead;
            const QJsonArray liked = co_await likesRead;
            const QJsonArray commented = co_await commentsRead;
            for (const QJsonValue &v : liked) {
                const QJsonObject like = v.toObject();
                const QString id = rules::text(like, "project_id");
                // Without this test, ++likes[id] would create an entry for an id that is not on
                // this page.
                if (!likes.contains(id))
                    continue;
                // Each row is one like: three rows for a project, one of them with the user's id,
                // give a count of 3 and a filled heart.
                ++likes[id];
                if (userId && rules::text(like, "user_id") == *userId)
                    mine.insert(id, true);
            }
            for (const QJsonValue &v : commented) {
                const QString id = rules::text(v.toObject(), "project_id");
                if (comments.contains(id))
                    ++comments[id];
            }
            for (int i = 0; i < rows.size(); ++i) {
                // Array elements come out as copies, so the changed object has to be put back with
                // replace(). A project without contributors gets 0 from value().
                QJsonObject row = rows.at(i).toObject();
                const QString id = rules::text(row, "id");
                const int count = contributors.value(id);
                row.insert(QStringLiteral("contributors_count"), count);
                rows.replace(i, row);
                contributorCounts.insert(id, count);
            }
        }
        // With no user known, the false entries are dropped rather than written over whatever
        // m_userLikes holds.
        if (!userId)
            mine.clear();
        // From the first suspension to this point only locals are used, so a single check covers
        // all the reads above.
        if (!self)
            co_return;
        if (nextPage) {
            for (const QJsonValue &r : rows)
                m_projects.append(r);
        } else {
            // A refresh puts the list back to its first page, even if several had been loaded;
            // m_hasMore below then lets scrolling fetch the others again.
            m_projects = rows;
        }
        // Entries are merged by key, so the counts of projects from other pages stay as they are.
        for (auto it = likes.cbegin(); it != likes.cend(); ++it)
            m_likesCount.insert(it.key(), it.value());
        for (auto it = mine.cbegin(); it != mine.cend(); ++it)
            m_userLikes.insert(it.key(), it.value());
        for (auto it = comments.cbegin(); it != comments.cend(); ++it)
            m_commentsCount.insert(it.key(), it.value());
        for (auto it = contributorCounts.cbegin(); it != contributorCounts.cend(); ++it)
            m_contributorCounts.insert(it.key(), it.value());
        // A full page may have more behind it, a shorter one is the last: with a page size of
        // twelve, 12 rows give true and 7 give false. If the total is an exact multiple, one
        // further read returns no rows and ends the paging.
        m_hasMore = rows.size() == rules::galleryPageSize;
        // The flags are cleared before sync(), which would still show the loading panel and the
        // progress bar otherwise. The rebuilt grid can also change the scroll range, and
        // _onScroll() may then ask for the next page straight away.
        m_isLoading = false;
        m_isLoadingMore = false;
        if (!nextPage)
            m_firstPageRunning = false;
        m_error.reset();
        sync();
        _saveCache();
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading projects: "),
                                      std::current_exception());
        if (!self)
            co_return;
        if (!nextPage)
            m_firstPageRunning = false;
        // Setting m_error does not hide loaded tiles, since sync() shows it only when there are no
        // projects. A quiet refresh that fails over existing tiles leaves no message at all.
        if (showLoader || m_projects.isEmpty()) {
            m_error = QStringLiteral("Failed to load projects");
            m_isLoading = false;
        }
        m_isLoadingMore = false;
        sync();
    }
}

// Stops if the last page was short or any page read is under way.
QCoro::Task<> ProjectsGalleryPage::_loadMoreProjects() {
    if (!m_hasMore || m_isLoading || m_isLoadingMore || m_firstPageRunning)
        co_return;
    // The flag has to be set before sync(): rebuilding the tiles can move the scroll range, which
    // calls back into this method through _onScroll().
    m_isLoadingMore = true;
    sync();
    co_await _loadProjects(true);
}

void ProjectsGalleryPage::_onScroll() {
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    // The bar also sends signals while another panel is in front; those must not start a read.
    if (m_projects.isEmpty() || m_stack->currentWidget() != m_scroll)
        return;
    if (bar->value() >= bar->maximum() - rules::galleryNearEndPixels)
        _loadMoreProjects();
}

// Shows the new state before the server has answered and reverses it if the write fails. The id is
// taken by value, so it stays valid while the write is suspended.
QCoro::Task<> ProjectsGalleryPage::_toggleLike(QString projectId) {
    // A second tap while this project's like request runs would leave heart and row apart.
    if (!m_userId || m_likesRunning.contains(projectId))
        co_return;
    QPointer<ProjectsGalleryPage> self(this);
    const QString userId = *m_userId;
    const bool wasLiked = m_userLikes.value(projectId);
    // An unliked project with 5 likes shows 6 at once and goes back to 5 if the write fails. The
    // way back is a step of one on the current count, not a return to a remembered number.
    m_likesCount.insert(projectId, m_likesCount.value(projectId) + (wasLiked ? -1 : 1));
    m_userLikes.insert(projectId, !wasLiked);
    m_likesRunning.insert(projectId);
    sync();
    // A gallery opened while the write runs starts from the toggled state.
    _saveCache();
    const QString likeTable = QStringLiteral("project_likes");
    const QString likeKey = QStringLiteral("project_id");
    auto writeLikeTask = writeLike(likeTable, likeKey, projectId, userId, !wasLiked);
    const bool stored = co_await writeLikeTask;
    if (!self)
        co_return;
    m_likesRunning.remove(projectId);
    if (!stored) {
        m_likesCount.insert(projectId, m_likesCount.value(projectId) + (wasLiked ? 1 : -1));
        m_userLikes.insert(projectId, wasLiked);
        sync();
        _saveCache();
    }
}

// Builds a card as a button with a layout inside, with fixed width and height. Counts and heart
// are read once while building, so a change in the members shows only after sync() has made new
// tiles.
QWidget *ProjectsGalleryPage::tile(const QJsonObject &row, int width) {
    const QString id = rules::text(row, "id");
    auto *t = new QPushButton;
    t->setObjectName(QStringLiteral("galleryTile"));
    t->setProperty("projectId", id);
    t->setFixedWidth(width);
    const core::AppPalette &p = core::AppTheme::current().palette();
    // Grey details in a grey that reads on the card in either theme.
    const QColor grey = p.outlinedButtonText;
    // The selector with the object name keeps border and background off the buttons and labels
    // inside the tile.
    t->setStyleSheet(QStringLiteral("QPushButton#galleryTile{background:%1;border:1px solid "
                                    "%2;border-radius:16px;text-align:left;}")
                         .arg(p.surface.name(), p.divider.name()));
    auto *v = new QVBoxLayout(t);
    v->setContentsMargins(0, 0, 0, 12);
    auto *cover = new QLabel;
    cover->setObjectName(QStringLiteral("galleryTileCover"));
    // The height follows the window rather than the tile, so all covers of one rebuild are equally
    // tall.
    const int coverHeight = window()->width() >= 900 ? 200 : 180;
    // Two pixels less leave room for the tile's border of one pixel on either side: a tile of 412
    // holds a cover of 410.
    cover->setFixedSize(width - 2, coverHeight);
    cover->setAlignment(Qt::AlignCenter);
    const QString coverUrl = rules::text(row, "cover_image_url");
    const QColor violet(0x7C, 0x3A, 0xED);
    cover->setStyleSheet(QStringLiteral("background:%1;border-top-left-radius:16px;"
                                        "border-top-right-radius:16px;")
                             .arg(tint(violet, 0.1)));
    if (coverUrl.isEmpty()) {
        cover->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("image"), 40, violet));
    } else {
        // This icon is set before the picture is asked for, and it stays if pictureAddress()
        // yields nothing to load.
        cover->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("broken_image"), 40,
                                                     QColor(0x9C, 0xA3, 0xAF)));
        const QString address = pictureAddress(coverUrl);
        if (!address.isEmpty())
            NetworkImage::load(cover, address, 0, m_network);
    }
    v->addWidget(cover);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 0);
    QLabel *name = styledLabel(rules::text(row, "project_name", QStringLiteral("Untitled")),
                               QStringLiteral("font-weight:700;font-size:15px;"),
                               QStringLiteral("galleryTileName"));
    // Caps the name at two lines plus 4 pixels: a line spacing of 18 allows 40. Longer text is cut
    // off, which keeps tiles similar in height.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 4);
    body->addWidget(name);
    const QString description = rules::text(row, "description");
    if (!description.isEmpty()) {
        QLabel *d =
            styledLabel(description, QStringLiteral("color:%1;font-size:12px;").arg(grey.name()));
        d->setMaximumHeight(d->fontMetrics().lineSpacing() * 2 + 4);
        body->addWidget(d);
    }
    const QJsonValue status = row.value(QStringLiteral("status"));
    body->addWidget(pill(rules::statusText(status), rules::statusColor(status),
                         QStringLiteral("galleryTileStatus")),
                    0, Qt::AlignLeft);
    auto *facts = new QHBoxLayout;
    // contains() tells a counted 0 from a project that was not counted; only the latter falls back
    // to the number in the row.
    const int contributors = m_contributorCounts.contains(id)
                                 ? m_contributorCounts.value(id)
                                 : row.value(QStringLiteral("contributors_count")).toInt();
    facts->addWidget(_buildInfoChip(grey, QStringLiteral("people"), QString::number(contributors),
                                    QStringLiteral("galleryTileContributors")));
    facts->addWidget(_buildInfoChip(
        grey, QStringLiteral("trending_up"),
        QString::number(row.value(QStringLiteral("completion_percentage")).toInt()) + "%",
        QStringLiteral("galleryTileProgress")));
    facts->addStretch();
    body->addLayout(facts);
    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(p.divider.name()));
    body->addWidget(divider);
    auto *reactions = new QHBoxLayout;
    const bool liked = m_userLikes.value(id);
    auto *like = new QPushButton(rules::formatNumber(m_likesCount.value(id)));
    like->setObjectName(QStringLiteral("galleryLike"));
    like->setProperty("liked", liked);
    flatButton(like);
    like->setIcon(core::MaterialIcons::icon(liked ? QStringLiteral("favorite")
                                                  : QStringLiteral("favorite_border"),
                                            liked ? QColor(0xEF, 0x44, 0x44) : grey));
    connect(like, &QPushButton::clicked, this, [this, id] { _toggleLike(id); });
    reactions->addWidget(like);
    reactions->addWidget(_buildInfoChip(grey, QStringLiteral("chat_bubble_outline"),
                                        rules::formatNumber(m_commentsCount.value(id)),
                                        QStringLiteral("galleryComments")));
    reactions->addStretch();
    body->addLayout(reactions);
    v->addLayout(body);
    // The counts in a heavier weight than the captions: a thin "0" in grey reads at 12 px.
    for (const char *count : {"galleryTileContributors", "galleryTileProgress", "galleryComments"})
        if (auto *label = t->findChild<QLabel *>(QString::fromLatin1(count))) {
            QFont font = label->font();
            font.setWeight(QFont::DemiBold);
            label->setFont(font);
        }
    // A button sizes itself by its own text: the tile takes the height its layout needs at its
    // width, so that its cover and the texts below it never overlap in a grid of several rows.
    t->ensurePolished();
    // Wrapped text makes the height depend on the width, so it is measured at the tile's real
    // width. sync() reads this fixed height to size the grid rows.
    t->setFixedHeight(v->hasHeightForWidth() ? v->totalHeightForWidth(width)
                                             : v->totalSizeHint().height());
    // A tap outside the like button opens the project; the gallery keeps its state meanwhile.
    connect(t, &QPushButton::clicked, this, [this, id, row] {
        // Without a navigator above the page the tap does nothing.
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->push(new ProjectDetailPage(id, row));
    });
    return t;
}

// The order of the tests decides what is shown: loading first, then an error if there are no
// projects, then the empty panel, then the grid. Every state change ends here, and the grid is
// rebuilt in full each time.
void ProjectsGalleryPage::sync() {
    if (m_isLoading) {
        m_stack->setCurrentWidget(m_loadingPanel);
        return;
    }
    if (m_error && m_projects.isEmpty()) {
        QLayout *l = m_errorHost->layout();
        // takeAt() hands over the layout item but does not delete its widget, so both are deleted
        // by hand.
        while (QLayoutItem *item = l->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        l->addWidget(errorPanel(*m_error, [this] { _loadProjects(false, true); }));
        m_stack->setCurrentWidget(m_errorHost);
        return;
    }
    if (m_projects.isEmpty()) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    m_stack->setCurrentWidget(m_scroll);
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int available = std::max(1, m_scroll->viewport()->width() - 32);
    m_columnCount = available >= threeColumnsWidth ? 3 : available >= twoColumnsWidth ? 2 : 1;
    // The gaps come off before the division: a viewport of 1300 leaves 1268, three columns have
    // two gaps of 16, and (1268 - 32) / 3 gives tiles of 412.
    const int width = (available - (m_columnCount - 1) * spacing) / m_columnCount;
    // Resize events are compared with this width, so a rebuild that ends at the same width does
    // not set off another.
    m_tileWidth = width;
    // A grid layout keeps its rows and their minimum heights after its items are gone. Without the
    // reset, rows that are no longer used would leave a gap below the tiles.
    for (int row = 0; row < m_grid->rowCount(); ++row)
        m_grid->setRowMinimumHeight(row, 0);
    for (int i = 0; i < m_projects.size(); ++i) {
        QWidget *t = tile(m_projects.at(i).toObject(), width);
        // Projects fill the grid from left to right: with three columns, index 7 lands in row 2,
        // column 1, counting from 0.
        const int row = i / m_columnCount;
        m_grid->addWidget(t, row, i % m_columnCount, Qt::AlignTop);
        // Each row as tall as its tallest tile: the tiles are laid out before they are shown,
        // when the grid would count them as empty and share the viewport's height among rows.
        m_grid->setRowMinimumHeight(row, std::max(m_grid->rowMinimumHeight(row), t->height()));
    }
    m_more->setVisible(m_isLoadingMore);
}

} // namespace kelmar::documents
