/*
 * Shows one member's community profile by loading everything about the member at once and
 * rebuilding the page's widgets from the result. The constructor restores a fresh cached copy if
 * there is one, draws it through sync() and starts _load(). From then on a finished load, a
 * changed post or a tab change updates the members and calls sync(), which discards the old body
 * and builds a new one. Blocking and profile editing go through the service and then reload
 * silently instead of patching the state. The coroutines hold the page through a QPointer, because
 * it can be closed while they wait, and must test it before touching a member.
 */
#include "features/community/pages/community_profile_page.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/page_destinations.h"
#include "core/platform/clock.h"
#include "core/platform/file_dialogs.h"
#include "core/services/time_stamps.h"
#include "core/theme/material_icons.h"
#include "core/time/association_time.h"
#include "core/widgets/masonry_layout.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/community/widgets/community_composer.h"
#include "features/community/widgets/community_image.h"
#include "features/community/widgets/community_labels.h"
#include "features/community/widgets/community_media_grid.h"
#include "features/community/widgets/community_post_card.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::community {

namespace {

// A full copy of what sync() needs to draw a profile without asking the backend. writeCache()
// fills it by position, so the field order matters: the three adjacent flags could be swapped
// there and still compile.
struct ProfileCache {
    std::optional<QJsonObject> user;
    std::optional<QJsonObject> profile;
    QList<CommunityPost> posts;
    bool chatAllowed = false;
    bool blocked = false;
    bool viewerIsAdmin = false;
    std::optional<QString> coverUrl;
    // Taken from the platform clock; the constructor ignores an entry once it is cacheMinutes old.
    QDateTime storedAt;
};

// Keyed by viewer and member: what one viewer may see (blocks, moderation, the association's
// posts) is never shown to the next user of the machine.
QHash<QString, ProfileCache> &cacheByProfile() {
    // Built on first use and kept until the process ends, so a profile reopened in a new page
    // finds it. There is no lock: it has to be used from the GUI thread, as the page itself is.
    static QHash<QString, ProfileCache> cache;
    return cache;
}

// The separator keeps different pairs apart: viewer "ab" with member "c" gives "ab|c", while "a"
// with "bc" gives "a|bc".
QString cacheKey(const QString &viewer, const QString &member) {
    return viewer + QLatin1Char('|') + member;
}

// Makes a label without a parent; the layout it is added to gives it one.
QLabel *label(const QString &text, const QString &name, const QString &css) {
    auto *l = new QLabel(text);
    l->setObjectName(name);
    // Names and biographies are typed by members, so any markup in them has to appear as written
    // and not be rendered.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(css);
    return l;
}

// Serves both the empty timeline and the empty photo tab: the title is fixed and only the message
// differs.
QWidget *emptyTimeline(const QString &message) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("communityEmptyProfileTimeline"));
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 40, 0, 40);
    auto *icon = new QLabel;
    icon->setPixmap(
        core::MaterialIcons::icon(QStringLiteral("auto_awesome"), kCommunityAccent).pixmap(36, 36));
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon);
    auto *t = label(
        QStringLiteral("A fresh timeline"), QStringLiteral("communityEmptyTitle"),
        QStringLiteral("font-weight:700;font-size:17px;color:%1;").arg(communityText().name()));
    t->setAlignment(Qt::AlignCenter);
    v->addWidget(t);
    auto *m = label(message, QStringLiteral("communityEmptyMessage"),
                    QStringLiteral("color:%1;").arg(communityMuted().name()));
    m->setAlignment(Qt::AlignCenter);
    v->addWidget(m);
    return w;
}

constexpr int kBannerHeight = 200;
// How far the ring reaches up into the banner. The ring is 2 * 58 = 116 high and starts at 200 -
// 52 = 148, so 52 pixels cover the banner and 64 hang below it.
constexpr int kAvatarOverlap = 52;
constexpr int kAvatarRadius = 53;
// Five more than the avatar's radius, which leaves a border five pixels wide around the picture.
constexpr int kRingRadius = 58;

// The banner: the cover darkened a little, over the gradient that shows without one.
class Banner : public QWidget {
public:
    // The cover becomes the banner's first child, so whatever buildHeader() adds later, the shade
    // and the back button, is stacked above it. Without an address no cover is made and m_cover
    // stays null.
    explicit Banner(const std::optional<QString> &coverUrl) {
        setObjectName(QStringLiteral("communityProfileBanner"));
        setFixedHeight(kBannerHeight);
        if (coverUrl) {
            m_cover = new CommunityImage(this);
            m_cover->setObjectName(QStringLiteral("communityProfileCover"));
            // A transparent placeholder lets the painted gradient show through while there is no
            // picture to draw.
            m_cover->setPlaceholder(Qt::transparent);
            m_cover->setSource(coverUrl);
        }
    }
    bool hasCover() const { return m_cover != nullptr; }

protected:
    // The cover is in no layout, so it has to be stretched to the banner by hand at each resize.
    void resizeEvent(QResizeEvent *) override {
        if (m_cover)
            m_cover->setGeometry(rect());
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, QColor(0x35, 0x13, 0x4A));
        g.setColorAt(0.5, QColor(0x7C, 0x3A, 0xED));
        g.setColorAt(1, QColor(0xC4, 0xA1, 0xFF));
        p.fillRect(rect(), g);
    }

private:
    CommunityImage *m_cover = nullptr;
};

// Darkens the cover by 22 %.
class Shade : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        // The alpha is int(56.1) = 56 of 255.
        QPainter(this).fillRect(rect(), QColor(0, 0, 0, int(255 * 0.22)));
    }
};

// The avatar ringed by the page's own background, so that it stands out of the banner.
class AvatarRing : public QWidget {
public:
    // Takes the avatar over as its child, so the two are moved and deleted together. The offset of
    // 58 - 53 = 5 centres the avatar of 106 pixels in the ring of 116.
    explicit AvatarRing(QWidget *avatar, QWidget *parent)
        : QWidget(parent) {
        setFixedSize(2 * kRingRadius, 2 * kRingRadius);
        avatar->setParent(this);
        avatar->setFixedSize(2 * kAvatarRadius, 2 * kAvatarRadius);
        avatar->move(kRingRadius - kAvatarRadius, kRingRadius - kAvatarRadius);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Window));
        p.drawEllipse(rect());
    }
};

// The header's column starts with the banner; the ringed avatar floats over the banner's lower
// edge, centred, outside the column (which leaves room for the part below the banner).
class ProfileHeader : public QWidget {
public:
    using QWidget::QWidget;
    // The ring must already be a child of this header, since place() moves it in the header's
    // coordinates. It is placed here and again at each resize, because the header has no final
    // width while it is being built.
    void setRing(QWidget *ring) {
        m_ring = ring;
        place();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place() {
        if (!m_ring)
            return;
        // In a header 1000 wide the ring of 116 lands at x = (1000 - 116) / 2 = 442 and y = 148.
        m_ring->move((width() - m_ring->width()) / 2, kBannerHeight - kAvatarOverlap);
        // Widgets that join the header after the ring are stacked above it; raising it at each
        // placement brings it back to the front.
        m_ring->raise();
    }
    QWidget *m_ring = nullptr;
};

} // namespace

// Restores the cached state before the first sync(), so that a known profile is drawn at once.
CommunityProfilePage::CommunityProfilePage(QString userId, QWidget *parent)
    : QWidget(parent)
    , m_userId(std::move(userId))
    , m_service(std::make_shared<CommunityService>()) {
    setObjectName(QStringLiteral("CommunityProfilePage"));
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    const auto hit = cacheByProfile().constFind(cacheKey(m_service->currentUserId(), m_userId));
    // The order of the tests matters: the entry may be read only after it is known to exist. A
    // viewer who is not signed in gets no cached copy, just as writeCache() stores none for one.
    const bool fresh = !m_service->currentUserId().isEmpty() &&
                       hit != cacheByProfile().constEnd() &&
                       hit->storedAt.secsTo(platform::clock().now()) < cacheMinutes * 60;
    if (fresh) {
        m_user = hit->user;
        m_profile = hit->profile;
        m_posts = hit->posts;
        m_chatAllowed = hit->chatAllowed;
        m_blocked = hit->blocked;
        m_viewerIsAdmin = hit->viewerIsAdmin;
        m_coverUrl = hit->coverUrl;
        m_loading = false;
    }
    sync();
    // With a cached copy the reload runs behind the visible page, otherwise it shows the loading
    // label. The returned task can be dropped: a QCoro task starts at once and runs on without a
    // holder.
    _load(!fresh);
}

CommunityProfilePage::~CommunityProfilePage() = default;

// Empties the shared store only; pages already open keep their own copies of the data.
void CommunityProfilePage::clearCache() {
    cacheByProfile().clear();
}

// The test for an empty id keeps a viewer who is not signed in, whose id is empty too, from
// matching a page opened with an empty member id.
bool CommunityProfilePage::isSelf() const {
    return !m_userId.isEmpty() && m_userId == m_service->currentUserId();
}

// Trimming removes the joining space when one name is missing: "Ana" and "" give "Ana". A missing
// row or two blank names give the fallback.
QString CommunityProfilePage::displayName() const {
    const QString name =
        m_user ? (m_user->value(QStringLiteral("first_name")).toString() + QLatin1Char(' ') +
                  m_user->value(QStringLiteral("last_name")).toString())
                     .trimmed()
               : QString();
    return name.isEmpty() ? QStringLiteral("Association member") : name;
}

// The location is hidden only by a stored false. A member without a profile row, or with no value
// in that field, still has it shown; the check box in _editProfile() follows the same rule.
QString CommunityProfilePage::locationText() const {
    if (!m_user ||
        (m_profile && m_profile->value(QStringLiteral("show_location")) == QJsonValue(false)))
        return {};
    QStringList parts;
    // Blank parts are left out before joining, so a city without a country gives "Lyon" and not
    // "Lyon, ".
    for (const char *key : {"city", "country"}) {
        const QString v = m_user->value(QLatin1String(key)).toString().trimmed();
        if (!v.isEmpty())
            parts << v;
    }
    return parts.join(QStringLiteral(", "));
}

// Gathers the media of the loaded posts in timeline order. buildPhotos() uses positions in this
// list both for its tiles and for the viewer.
QList<CommunityMedia> CommunityProfilePage::photos() const {
    QList<CommunityMedia> all;
    for (const CommunityPost &p : m_posts)
        all += p.media;
    return all;
}

// Stores the members as they stand now, so it has to be called after they have been updated. An
// earlier entry for the same viewer and member is replaced.
void CommunityProfilePage::writeCache() {
    const QString me = m_service->currentUserId();
    if (me.isEmpty())
        return;
    cacheByProfile().insert(cacheKey(me, m_userId),
                            ProfileCache{m_user, m_profile, m_posts, m_chatAllowed, m_blocked,
                                         m_viewerIsAdmin, m_coverUrl, platform::clock().now()});
}

// Without a navigator around the page the message is silently dropped.
void CommunityProfilePage::snack(const QString &text) {
    if (core::AppNavigator *nav = core::AppNavigator::of(this))
        nav->showSnackBarMessage(text);
}

// Starts the requests together, waits for each in turn and then takes over all results or none.
// With showSpinner the page is replaced by the loading label first; without it the present content
// stays until the new state is complete.
QCoro::Task<> CommunityProfilePage::_load(bool showSpinner) {
    QPointer<CommunityProfilePage> self(this);
    // The local shared pointer keeps the service alive for the requests still running if the page
    // is closed meanwhile.
    const std::shared_ptr<const CommunityService> service = m_service;
    const QString member = m_userId;
    // Decided before the first wait, because isSelf() reads the page. A viewer can neither chat
    // with nor block themselves, so those two requests are skipped on the own profile.
    const bool self_ = isSelf();
    if (showSpinner) {
        m_loading = true;
        // An old error has to go too: sync() shows the unavailable view for as long as m_error is
        // set, even when a user row is there.
        m_error.reset();
        sync();
    }
    core::BackendClient &backend = service->client();
    // These columns feed the header and the About tab, and _openChat() hands the whole row on to
    // the chat, so a column dropped here is missing in all of those places.
    const core::PostgrestQuery userQuery =
        backend.from(QStringLiteral("users"))
            .select(
                QStringLiteral("id, first_name, last_name, avatar_url, role_slug, city, country, "
                               "created_at, is_email_verified"))
            .eq(QStringLiteral("id"), member);
    const core::PostgrestQuery profileQuery = backend.from(QStringLiteral("community_profiles"))
                                                  .select()
                                                  .eq(QStringLiteral("user_id"), member);
    const core::PostgrestQuery blockQuery = backend.from(QStringLiteral("community_member_blocks"))
                                                .select(QStringLiteral("blocked_user_id"))
                                                .eq(QStringLiteral("blocked_user_id"), member);
    // The six requests run side by side and are joined before the state changes once.
    QCoro::Task<std::optional<QJsonObject>> userTask = userQuery.maybeSingle();
    QCoro::Task<std::optional<QJsonObject>> profileTask = profileQuery.maybeSingle();
    QCoro::Task<CommunityPage> timelineTask = service->loadTimeline(std::nullopt, member);
    std::optional<QCoro::Task<bool>> chatTask;
    std::optional<QCoro::Task<std::optional<QJsonObject>>> blockTask;
    if (!self_) {
        chatTask.emplace(service->chatAllowed(member));
        blockTask.emplace(blockQuery.maybeSingle());
    }
    QCoro::Task<bool> adminTask = service->isAssociationAdmin();

    // Holds the first failure; later ones are ignored, since a single message is shown at most.
    std::exception_ptr failure;
    // Has to be called from inside a catch block: std::current_exception() is null anywhere else.
    const auto keep = [&failure] {
        if (!failure)
            failure = std::current_exception();
    };
    std::optional<QJsonObject> user, profile, block;
    CommunityPage timeline;
    bool chat = false, admin = false;
    std::optional<QString> cover;
    // Each wait has its own try block, so that a failed request does not skip the waits for the
    // others.
    try {
        user = co_await userTask;
    } catch (...) {
        keep();
    }
    try {
        profile = co_await profileTask;
    } catch (...) {
        keep();
    }
    try {
        timeline = co_await timelineTask;
    } catch (...) {
        keep();
    }
    // The chat and block tasks are created together, so this one test covers both.
    if (chatTask) {
        try {
            chat = co_await *chatTask;
        } catch (...) {
            keep();
        }
        try {
            block = co_await *blockTask;
        } catch (...) {
            keep();
        }
    }
    try {
        admin = co_await adminTask;
    } catch (...) {
        keep();
    }
    // Signing needs the path from the profile row and so cannot run beside the other requests.
    // After a failure it is skipped, because its result would be thrown away.
    if (!failure && profile) {
        try {
            const QJsonValue path = profile->value(QStringLiteral("cover_image_path"));
            // Named first: an argument made in the awaited call itself is released twice (g++ 12).
            std::optional<QString> coverPath;
            // A JSON null or a missing field leaves the path without a value instead of turning it
            // into an empty string.
            if (path.isString())
                coverPath = path.toString();
            QCoro::Task<std::optional<QString>> signing = service->signedUrl(coverPath);
            cover = co_await signing;
        } catch (...) {
            keep();
        }
    }
    // The last wait is over, and the page may be gone by now. Up to here only locals have been
    // used since the first wait; everything below touches members.
    if (!self)
        co_return;
    // All or nothing: if the five other requests succeed and only the admin check fails, the
    // previous state stays whole and is not mixed with new values.
    if (!failure) {
        m_user = user;
        m_profile = profile;
        m_posts = timeline.posts;
        m_chatAllowed = chat;
        // Only the existence of a row counts; what it contains is not looked at.
        m_blocked = block.has_value();
        m_viewerIsAdmin = admin;
        m_coverUrl = cover;
        writeCache();
    } else if (!m_user) {
        // The error text is used only when there is no profile to show. When a silent reload
        // fails, the content already on the page stays and nothing is reported.
        m_error = communityFailureText(failure);
    }
    // Cleared after success and failure alike, or sync() would go on showing the loading label.
    m_loading = false;
    sync();
}

// Receives a card's change: a removed id takes precedence over an updated post. An updated post by
// another author leaves the list alone, because this timeline holds the member's own posts.
void CommunityProfilePage::_applyPostChange(std::optional<CommunityPost> updated,
                                            std::optional<QString> removedId) {
    if (removedId) {
        // An id that is not in the list removes nothing.
        m_posts.removeIf([&](const CommunityPost &p) { return p.id == *removedId; });
    } else if (updated && updated->authorUserId == m_userId) {
        // A known post is replaced where it stands, so an edit does not move it; an unknown one
        // goes to the front.
        const auto it = std::find_if(m_posts.begin(), m_posts.end(),
                                     [&](const CommunityPost &p) { return p.id == updated->id; });
        if (it != m_posts.end())
            *it = *updated;
        else
            m_posts.prepend(*updated);
    }
    writeCache();
    sync();
}

// Asks the service for the opposite of the current block state and reloads when that succeeds. On
// failure the members stay untouched and only a message appears.
QCoro::Task<> CommunityProfilePage::_toggleBlock() {
    QPointer<CommunityProfilePage> self(this);
    const std::shared_ptr<const CommunityService> service = m_service;
    std::optional<QString> failure;
    try {
        auto setBlockTask = service->setBlock(m_userId, !m_blocked);
        co_await setBlockTask;
    } catch (...) {
        failure = communityFailureText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        snack(QStringLiteral("Could not update block: ") + *failure);
        co_return;
    }
    // Reloading fetches the block and the chat permission together, since the header's buttons
    // depend on both.
    co_await _load(false);
    if (!self)
        co_return;
    snack(m_blocked ? QStringLiteral("Member blocked. Direct chat is now unavailable.")
                    : QStringLiteral("Member unblocked."));
}

// Checks the state itself and does not rely on the Chat button being disabled. The chat is built
// from the loaded user row, so without one there is nothing to open.
void CommunityProfilePage::_openChat() {
    if (!m_user || !m_chatAllowed)
        return;
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        return;
    // A row the chat cannot read opens nothing.
    if (QWidget *chat = core::buildUserChat(*m_user))
        nav->push(chat);
}

// Shows the edit dialog, waits for its answer, saves and reloads. Nothing reaches the profile
// before Save; until then the choices live in the dialog's widgets and in the shared state.
QCoro::Task<> CommunityProfilePage::_editProfile() {
    QPointer<CommunityProfilePage> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    const std::shared_ptr<const CommunityService> service = m_service;
    // Held by a shared pointer because the upload started from the dialog writes it and this
    // coroutine reads it after the dialog has closed; either may outlast the other.
    struct State {
        std::optional<QString> coverPath;
    };
    auto state = std::make_shared<State>();
    // Starts from the stored path, so saving without choosing a new image passes the present cover
    // on again.
    if (m_profile && m_profile->value(QStringLiteral("cover_image_path")).isString())
        state->coverPath = m_profile->value(QStringLiteral("cover_image_path")).toString();

    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("communityEditProfileDialog"));
    dialog->setMinimumWidth(520);
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(22, 18, 22, 18);
    v->setSpacing(12);
    v->addWidget(label(QStringLiteral("Edit community profile"),
                       QStringLiteral("communityEditProfileTitle"),
                       QStringLiteral("font-size:18px;font-weight:700;")));
    v->addWidget(new QLabel(QStringLiteral("About you")));
    auto *bio = new QPlainTextEdit(m_profile ? m_profile->value(QStringLiteral("bio")).toString()
                                             : QString());
    bio->setObjectName(QStringLiteral("communityEditProfileBio"));
    bio->setPlaceholderText(QStringLiteral("Introduce yourself to your association"));
    bio->setMinimumHeight(5 * bio->fontMetrics().lineSpacing() + 12);
    auto *counter = new QLabel;
    counter->setObjectName(QStringLiteral("communityEditProfileCounter"));
    counter->setAlignment(Qt::AlignRight);
    // Cuts the text to bioLimit after each change, which catches pasted text as well as typing.
    // The cut is made at the end: a text three characters over the limit loses its last three,
    // wherever the new ones were inserted.
    const auto limit = [bio, counter] {
        QString text = bio->toPlainText();
        if (text.size() > bioLimit) {
            text.truncate(bioLimit);
            // setPlainText() would emit textChanged and call this same function again from within
            // itself.
            const QSignalBlocker block(bio);
            bio->setPlainText(text);
            // Replacing the text puts the cursor back at the start, so it is moved to the end for
            // typing to go on there.
            QTextCursor c = bio->textCursor();
            c.movePosition(QTextCursor::End);
            bio->setTextCursor(c);
        }
        counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(bioLimit));
    };
    QObject::connect(bio, &QPlainTextEdit::textChanged, dialog, limit);
    // Run once by hand, because no change has been signalled yet: it fills the counter and cuts a
    // stored text that is over the limit.
    limit();
    v->addWidget(bio);
    v->addWidget(counter);
    auto *show = new QCheckBox(QStringLiteral("Show city and country"));
    show->setObjectName(QStringLiteral("communityEditProfileShowLocation"));
    // Ticked unless the stored value is false, so a member without a profile row starts with the
    // location shown.
    show->setChecked(
        !(m_profile && m_profile->value(QStringLiteral("show_location")) == QJsonValue(false)));
    v->addWidget(show);
    auto *coverButton = new QPushButton;
    coverButton->setObjectName(QStringLiteral("communityEditProfileCover"));
    coverButton->setIcon(
        core::MaterialIcons::icon(QStringLiteral("add_photo_alternate"), kCommunityAccent));
    // Reads the path through the shared state at each call, so the same function gives the right
    // text before and after an upload.
    const auto coverText = [coverButton, state] {
        coverButton->setText(state->coverPath ? QStringLiteral("Replace cover image")
                                              : QStringLiteral("Add cover image"));
    };
    coverText();
    // The file chooser and the upload can outlast the dialog; the pointer turns null once it is
    // deleted.
    QPointer<QWidget> dialogGuard(dialog);
    QObject::connect(
        coverButton, &QPushButton::clicked, dialog, [dialogGuard, service, state, coverText] {
            // The coroutine takes what it needs as parameters and captures nothing. Parameters are
            // copied into its frame, while captures would belong to a closure that is destroyed
            // once the click handler returns, which happens at the first suspension.
            [](QPointer<QWidget> guard, std::shared_ptr<const CommunityService> service,
               std::shared_ptr<State> state, std::function<void()> refresh) -> QCoro::Task<> {
                platform::OpenFileRequest request;
                request.title = QStringLiteral("Choose a cover image");
                request.nameFilters = {
                    QStringLiteral("Images (*.jpg *.jpeg *.png *.webp *.JPG *.JPEG *.PNG *.WEBP)")};
                auto openFilesTask = platform::fileDialogs().openFiles(request);
                const QStringList files = co_await openFilesTask;
                // An empty list means that the chooser was cancelled.
                if (files.isEmpty() || !guard)
                    co_return;
                QFile f(files.first());
                if (!f.open(QIODevice::ReadOnly))
                    co_return;
                const QByteArray bytes = f.readAll();
                const QString name = QFileInfo(files.first()).fileName();
                // The type comes from the lower-cased name ending alone: in "Trip.PNG" the dot is
                // at 4, the rest "PNG" becomes "png" and gives image/png. Endings other than png
                // and webp are sent as JPEG, which covers both jpg and jpeg.
                const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
                const QString ext = (dot < 0 ? name : name.mid(dot + 1)).toLower();
                const QString mime = ext == QLatin1String("png")    ? QStringLiteral("image/png")
                                     : ext == QLatin1String("webp") ? QStringLiteral("image/webp")
                                                                    : QStringLiteral("image/jpeg");
                std::optional<QString> failure;
                try {
                    const QString path = co_await service->uploadImage(bytes, ext, mime);
                    // Reached only after a successful upload, so a failed one keeps the former
                    // path. This changes the dialog's state alone; the profile gets the path when
                    // it is saved.
                    state->coverPath = path;
                } catch (...) {
                    failure = communityFailureText(std::current_exception());
                }
                // The error message and the button text both need the dialog, so it is tested
                // again after the upload.
                if (!guard)
                    co_return;
                if (failure) {
                    if (core::AppNavigator *n = core::AppNavigator::of(guard))
                        n->showSnackBarMessage(QStringLiteral("Could not upload cover: ") +
                                               *failure);
                } else {
                    refresh();
                }
            }(dialogGuard, service, state, coverText);
        });
    v->addWidget(coverButton, 0, Qt::AlignLeft);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("communityEditProfileCancel"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] {
        if (core::AppNavigator *n = core::AppNavigator::of(dialog))
            n->pop(false);
    });
    auto *save = new QPushButton(QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("communityEditProfileSave"));
    save->setStyleSheet(QStringLiteral("QPushButton{background:#7C3AED;color:white;border:none;"
                                       "border-radius:10px;padding:9px 18px;font-weight:600;}"));
    // Carries the text and the tick out of the dialog, whose widgets may no longer exist when this
    // coroutine resumes.
    auto texts = std::make_shared<std::pair<QString, bool>>();
    // The values have to be copied before pop(), which closes the dialog.
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog, bio, show, texts] {
        *texts = {bio->toPlainText(), show->isChecked()};
        if (core::AppNavigator *n = core::AppNavigator::of(dialog))
            n->pop(true);
    });
    row->addWidget(cancel);
    row->addWidget(save);
    v->addLayout(row);

    // The answer is the value given to pop(). An answer without a value converts to false as well,
    // so only Save leads on to the update.
    const QVariant answer = co_await nav->showDialog(dialog);
    if (!answer.toBool() || !self)
        co_return;
    std::optional<QString> failure;
    try {
        co_await service->updateMyProfile(texts->first, state->coverPath, texts->second);
    } catch (...) {
        failure = communityFailureText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        snack(QStringLiteral("Could not update profile: ") + *failure);
        co_return;
    }
    // The reload also signs the address of a new cover, which the saved path alone does not
    // provide.
    co_await _load(false);
    if (self)
        snack(QStringLiteral("Community profile updated."));
}

// Clamps the index to the tabs that exist, so -1 becomes 0 and 7 becomes 2, and rebuilds the page
// with that tab's content.
void CommunityProfilePage::selectTab(int index) {
    m_tab = std::clamp(index, 0, 2);
    sync();
}

// Builds the banner, ring, names and buttons from the members. The order of creation matters
// within the banner, because later children lie above earlier ones.
QWidget *CommunityProfilePage::buildHeader() {
    auto *header = new ProfileHeader;
    header->setObjectName(QStringLiteral("communityProfileHeader"));
    auto *v = new QVBoxLayout(header);
    v->setContentsMargins(0, 0, 0, 12);
    v->setSpacing(6);
    auto *banner = new Banner(m_coverUrl);
    if (m_coverUrl) {
        auto *shade = new Shade(banner);
        // Made much wider than usual windows so that it need not follow resizes; Qt clips a child
        // to its parent. The height is that of the banner.
        shade->setGeometry(0, 0, 4000, 200);
    }
    // Created after the shade, so it is drawn above it and receives the clicks.
    auto *back = new QToolButton(banner);
    back->setObjectName(QStringLiteral("communityProfileBack"));
    back->setIcon(core::MaterialIcons::icon(QStringLiteral("arrow_back"), Qt::white));
    back->setAutoRaise(true);
    back->move(12, 12);
    connect(back, &QToolButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->maybePop();
    });
    v->addWidget(banner);
    const QString avatarUrl =
        m_user ? m_user->value(QStringLiteral("avatar_url")).toString() : QString();
    auto *avatar =
        new CommunityAvatar(avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(avatarUrl),
                            displayName(), kAvatarRadius, QColor(0xED, 0xE9, 0xFE));
    avatar->setObjectName(QStringLiteral("communityProfileAvatar"));
    auto *ring = new AvatarRing(avatar, header);
    ring->setObjectName(QStringLiteral("communityProfileAvatarRing"));
    // Keeps 116 - 52 = 64 pixels free for the part of the ring below the banner. The ring is
    // outside the layout, and without this gap it would cover the name.
    v->addSpacing(ring->height() - kAvatarOverlap);
    header->setRing(ring);
    auto *name = label(
        displayName(), QStringLiteral("communityProfileName"),
        QStringLiteral("font-size:24px;font-weight:800;color:%1;").arg(communityText().name()));
    name->setAlignment(Qt::AlignCenter);
    v->addWidget(name);
    // A role that is missing or not a string is passed on as no value, not as an empty string.
    auto *role =
        label(communityRoleLabel(m_user && m_user->value(QStringLiteral("role_slug")).isString()
                                     ? std::optional<QString>(
                                           m_user->value(QStringLiteral("role_slug")).toString())
                                     : std::nullopt),
              QStringLiteral("communityProfileRole"),
              QStringLiteral("font-size:12px;color:%1;").arg(communityMuted().name()));
    role->setAlignment(Qt::AlignCenter);
    v->addWidget(role);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    const QString filled = QStringLiteral(
        "QPushButton{background:#7C3AED;color:white;border:none;border-radius:10px;"
        "padding:9px 18px;font-weight:600;}QPushButton:disabled{background:#C4B5FD;}");
    const QString outlined =
        QStringLiteral("QPushButton{background:transparent;color:#7C3AED;border:1px solid #7C3AED;"
                       "border-radius:10px;padding:9px 18px;font-weight:600;}");
    // Matches _load(), which asks for chat permission and block only for other members; on the own
    // profile both flags stay false after a load.
    if (isSelf()) {
        auto *edit = new QPushButton(QStringLiteral("Edit profile"));
        edit->setObjectName(QStringLiteral("communityEditProfile"));
        edit->setIcon(core::MaterialIcons::icon(QStringLiteral("edit"), kCommunityAccent));
        edit->setStyleSheet(outlined);
        connect(edit, &QPushButton::clicked, this, [this] { _editProfile(); });
        buttons->addWidget(edit);
    } else {
        auto *chat = new QPushButton(m_chatAllowed ? QStringLiteral("Chat")
                                                   : QStringLiteral("Chat unavailable"));
        chat->setObjectName(QStringLiteral("communityProfileChat"));
        chat->setIcon(core::MaterialIcons::icon(QStringLiteral("chat_bubble_outline"), Qt::white));
        chat->setEnabled(m_chatAllowed);
        chat->setStyleSheet(filled);
        connect(chat, &QPushButton::clicked, this, [this] { _openChat(); });
        buttons->addWidget(chat);
        auto *block =
            new QPushButton(m_blocked ? QStringLiteral("Unblock") : QStringLiteral("Block member"));
        block->setObjectName(QStringLiteral("communityProfileBlock"));
        block->setIcon(core::MaterialIcons::icon(
            m_blocked ? QStringLiteral("lock_open") : QStringLiteral("block"), kCommunityAccent));
        block->setStyleSheet(outlined);
        connect(block, &QPushButton::clicked, this, [this] { _toggleBlock(); });
        buttons->addWidget(block);
    }
    buttons->addStretch();
    v->addLayout(buttons);
    return header;
}

// Builds the composer, on the own profile only, and a card for each loaded post. Whether the
// layout is wide is decided from the page's width at the moment of building.
QWidget *CommunityProfilePage::buildTimeline() {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("communityProfileTimeline"));
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(16, 12, 16, 16);
    v->setSpacing(14);
    const bool wide = width() >= wideTimelineWidth;
    QPointer<CommunityProfilePage> self(this);
    if (isSelf())
        v->addWidget(new CommunityComposer(
            m_service,
            [self] {
                // Reloads instead of inserting the new post by hand. The guard covers a composer
                // that reports after the page has been closed.
                if (self)
                    self->_load(false);
            },
            !wide));
    if (m_posts.isEmpty()) {
        v->addWidget(emptyTimeline(QStringLiteral("No posts yet. This timeline will come alive "
                                                  "when the member shares with the association.")));
        return w;
    }
    auto *cards = new QWidget;
    // The cast gives both branches of the conditional the common type QLayout pointer.
    QLayout *layout =
        wide ? static_cast<QLayout *>(new MasonryLayout(3, 14, cards)) : new QVBoxLayout(cards);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const CommunityPost &p : m_posts)
        layout->addWidget(new CommunityPostCard(
            p, m_service,
            [self](std::optional<CommunityPost> updated, std::optional<QString> removed) {
                // This leads to sync(), which replaces the very card that is calling; the card
                // survives the call because the old body is deleted later.
                if (self)
                    self->_applyPostChange(std::move(updated), std::move(removed));
            },
            {}, m_viewerIsAdmin, !wide));
    v->addWidget(cards);
    return w;
}

// Biography, location and the verified line are left out when there is nothing to say, while the
// "Member since" line is always present.
QWidget *CommunityProfilePage::buildAbout() {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("communityProfileAbout"));
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(10);
    const QString text = QStringLiteral("color:%1;").arg(communityText().name());
    v->addWidget(label(QStringLiteral("About ") + displayName(),
                       QStringLiteral("communityAboutTitle"),
                       text + QStringLiteral("font-weight:700;font-size:17px;")));
    const QString bio = m_profile ? m_profile->value(QStringLiteral("bio")).toString() : QString();
    if (!bio.isEmpty())
        v->addWidget(label(bio, QStringLiteral("communityAboutBio"), text));
    const QString location = locationText();
    if (!location.isEmpty())
        v->addWidget(label(location, QStringLiteral("communityAboutLocation"), text));
    const QJsonValue created = m_user ? m_user->value(QStringLiteral("created_at")) : QJsonValue();
    // A missing date and one that cannot be parsed both end up without a value and are shown as a
    // dash.
    const std::optional<QDateTime> since =
        created.isString() ? parseTimestamp(created.toString()) : std::nullopt;
    v->addWidget(label(QStringLiteral("Member since ") +
                           (since ? core::AssociationTime::date(*since) : QStringLiteral("—")),
                       QStringLiteral("communityAboutSince"), text));
    // Compared with a real JSON true, so null, a missing field or the text "true" does not count
    // as verified.
    if (m_user && m_user->value(QStringLiteral("is_email_verified")) == QJsonValue(true))
        v->addWidget(label(QStringLiteral("Verified association member"),
                           QStringLiteral("communityAboutVerified"),
                           QStringLiteral("color:#10B981;")));
    v->addStretch();
    return w;
}

QWidget *CommunityProfilePage::buildPhotos() {
    const QList<CommunityMedia> all = photos();
    if (all.isEmpty())
        return emptyTimeline(QStringLiteral("No public community photos yet."));
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("communityProfilePhotos"));
    auto *grid = new QGridLayout(w);
    grid->setContentsMargins(16, 12, 16, 16);
    grid->setSpacing(6);
    // Three square tiles fill the width: 32 is the two side margins of 16, and 12 the two gaps of
    // 6. At 1000 pixels a side is (1000 - 44) / 3 = 318; below 360 the width counts as 360, which
    // gives 105.
    const int side = std::max(60, (std::max(width(), 360) - 32 - 12) / 3);
    for (int i = 0; i < all.size(); ++i) {
        auto *tile = new CommunityImage;
        tile->setObjectName(QStringLiteral("communityProfilePhoto"));
        tile->setAccessibleName(QStringLiteral("View community photo %1").arg(i + 1));
        tile->setRadius(10);
        tile->setFixedSize(side, side);
        tile->setSource(all[i].signedUrl);
        // A photo without a signed address keeps its tile, so positions still match the list, but
        // cannot be opened. For the others a transparent button over the whole tile takes the
        // click.
        if (all[i].signedUrl) {
            auto *button = new QPushButton(tile);
            button->setObjectName(QStringLiteral("communityProfilePhotoOpen"));
            button->setFlat(true);
            button->setStyleSheet(
                QStringLiteral("QPushButton{background:transparent;border:none;}"));
            button->setGeometry(0, 0, side, side);
            // The handler owns a copy of the list, so the index still fits it if the posts change
            // later; QList shares its data, which keeps the copies cheap.
            connect(button, &QPushButton::clicked, this,
                    [this, all, i] { openCommunityPhotoViewer(this, all, i); });
        }
        // Fills row by row: photo 4, counted from 0, goes to row 1, column 1.
        grid->addWidget(tile, i / 3, i % 3);
    }
    return w;
}

// Rebuilds the whole body from the members in one of three forms: loading, unavailable or the full
// profile. It keeps no widget from before, so anything that must survive, such as the selected
// tab, has to live in a member or be carried over here.
void CommunityProfilePage::sync() {
    // A tab change keeps the header scrolled away when it was.
    int keptScroll = 0;
    if (m_body) {
        // The scroll area is found by the name given to it below. The loading and unavailable
        // bodies have none, so after them the page starts at the top.
        if (auto *old = m_body->findChild<QScrollArea *>(QStringLiteral("communityProfileScroll")))
            keptScroll = old->verticalScrollBar()->value();
    }
    if (m_body) {
        m_root->removeWidget(m_body);
        // Deleted later and not at once, because sync() can be running inside a callback from a
        // card of this same body.
        m_body->deleteLater();
    }
    m_body = new QWidget;
    auto *v = new QVBoxLayout(m_body);
    v->setContentsMargins(0, 0, 0, 0);
    m_root->addWidget(m_body);
    if (m_loading) {
        auto *busy = new QLabel(QStringLiteral("Loading…"));
        busy->setObjectName(QStringLiteral("communityProfileLoading"));
        busy->setAlignment(Qt::AlignCenter);
        v->addWidget(busy);
        return;
    }
    // Without an error text the request succeeded but returned no user row, and the general
    // message is used. This view needs its own back button, since the header that usually holds it
    // is not built.
    if (!m_user || m_error) {
        auto *bar = new QHBoxLayout;
        auto *back = new QToolButton;
        back->setObjectName(QStringLiteral("communityProfileBack"));
        back->setIcon(core::MaterialIcons::icon(QStringLiteral("arrow_back"), communityText()));
        back->setAutoRaise(true);
        connect(back, &QToolButton::clicked, this, [this] {
            if (core::AppNavigator *nav = core::AppNavigator::of(this))
                nav->maybePop();
        });
        bar->addWidget(back);
        bar->addStretch();
        v->addLayout(bar);
        auto *text = label(m_error.value_or(QStringLiteral("This member is unavailable.")),
                           QStringLiteral("communityProfileUnavailable"), QString());
        text->setAlignment(Qt::AlignCenter);
        v->addWidget(text, 1);
        return;
    }
    // Pulled down, the profile reloads silently (the timeline is its list).
    auto *pull = new PullToRefresh([this] { return _load(false); });
    pull->setObjectName(QStringLiteral("communityProfilePull"));
    QScrollArea *scroll = pull->scrollArea();
    scroll->setObjectName(QStringLiteral("communityProfileScroll"));
    auto *content = new QWidget;
    auto *cv = new QVBoxLayout(content);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->addWidget(buildHeader());
    // Makes either of the two tab bars, the one in the page and the pinned one. Both start from
    // m_tab and both lead to selectTab(), so they agree after each rebuild.
    const auto tabBar = [this](const QString &name) {
        auto *tabs = new QTabBar;
        tabs->setObjectName(name);
        tabs->addTab(QStringLiteral("Timeline"));
        tabs->addTab(QStringLiteral("About"));
        tabs->addTab(QStringLiteral("Photos"));
        tabs->setCurrentIndex(m_tab);
        tabs->setDrawBase(false);
        tabs->setStyleSheet(
            QStringLiteral("QTabBar{background:%1;}QTabBar::tab{background:transparent;border:none;"
                           "border-bottom:2px solid transparent;padding:10px 18px;color:%2;"
                           "font-weight:600;}QTabBar::tab:selected{color:#7C3AED;"
                           "border-bottom:2px solid #7C3AED;}")
                .arg(communitySurface().name(), communityMuted().name()));
        // Connected only after the tabs were added and the current one set. Both steps can emit
        // currentChanged, and each rebuild would then ask for another.
        connect(tabs, &QTabBar::currentChanged, this, [this](int i) {
            // Queued because selectTab() replaces the whole body, this bar included; the bar has
            // to finish handling its own signal first.
            QMetaObject::invokeMethod(
                this, [this, i] { selectTab(i); }, Qt::QueuedConnection);
        });
        return tabs;
    };
    QTabBar *tabs = tabBar(QStringLiteral("communityProfileTabs"));
    cv->addWidget(tabs, 0, Qt::AlignHCenter);
    // Only the selected tab's content is built; the other two cost nothing until they are chosen.
    QWidget *tab = m_tab == 0 ? buildTimeline() : m_tab == 1 ? buildAbout() : buildPhotos();
    cv->addWidget(tab);
    cv->addStretch();
    pull->setContent(content);
    v->addWidget(pull);

    // Once the header has scrolled away, a copy of the tab bar stays at the top of the view.
    auto *pinned = new QWidget(scroll);
    // A child of the scroll area and not of its content, so it stays in place while the content
    // moves beneath it.
    pinned->setObjectName(QStringLiteral("communityProfilePinnedTabs"));
    // Without a filled background the content scrolling underneath would show through between the
    // tabs.
    pinned->setAutoFillBackground(true);
    QPalette surface = pinned->palette();
    surface.setColor(QPalette::Window, communitySurface());
    pinned->setPalette(surface);
    auto *pinnedRow = new QHBoxLayout(pinned);
    pinnedRow->setContentsMargins(0, 0, 0, 0);
    pinnedRow->addWidget(tabBar(QStringLiteral("communityProfilePinnedTabBar")), 0,
                         Qt::AlignHCenter);
    pinned->hide();
    QScrollBar *bar = scroll->verticalScrollBar();
    // Compares the scroll position with the tab bar's place in the content: with the bar at 420
    // the copy is hidden at 420 and visible from 421 on. The geometry is taken anew each time,
    // because the view may have been resized, and it follows the viewport so as not to cover the
    // scroll bar.
    const auto pin = [scroll, tabs, pinned, bar] {
        const bool away = bar->value() > tabs->y();
        if (away) {
            const QRect view = scroll->viewport()->geometry();
            pinned->setGeometry(view.x(), view.y(), view.width(), tabs->sizeHint().height());
            pinned->raise();
        }
        pinned->setVisible(away);
    };
    // With pinned as the context object, the connection ends when it is deleted along with the
    // body.
    connect(bar, &QScrollBar::valueChanged, pinned, pin);
    // The kept position is taken back once, when the new content is tall enough for it.
    auto restore = std::make_shared<int>(keptScroll);
    // The kept position cannot be set right away, as the new content has no scroll range yet and
    // the value would be clamped. The shared integer is set to zero after use, so later range
    // changes do not move the page again.
    connect(bar, &QScrollBar::rangeChanged, pinned, [bar, tabs, restore, pin] {
        if (*restore > tabs->y() && bar->maximum() > tabs->y()) {
            // Goes no further than just past the tab bar, so the new content is seen from its top:
            // with the bar at 420, a kept position of 1500 becomes 421. One of 200 is not
            // restored, because the header was still in view.
            bar->setValue(std::min(*restore, tabs->y() + 1));
            *restore = 0;
        }
        // The bar's place can change with the range while the scroll value stays the same, and
        // then valueChanged would not fire.
        pin();
    });
}

} // namespace kelmar::community
