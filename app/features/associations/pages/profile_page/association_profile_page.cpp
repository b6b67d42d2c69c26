/*
 * Shows one association's public profile, from the process-wide cache when it holds an entry for
 * that id and from the backend otherwise. The constructor builds a fixed frame of header and three
 * stacked panels, then starts a load that runs as a coroutine. Cached and loaded data both end in
 * the same member fields, from which rebuildContent() makes a whole new content widget. refresh()
 * then picks the panel and sets the opacities, so it has to run after rebuildContent(). A load
 * writes the cache only once its queries are done, and the scroll offset cross-fades the large
 * name with the header title.
 */
#include "features/associations/pages/profile_page/association_profile_page.h"
#include "core/services/count_text.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/services/service_support.h"
#include "core/services/ui_cache_manager.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"
#include "features/associations/models/page_row_cache.h"
#include "features/associations/services/association_links.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace kelmar::associations {

using core::AppTheme;
using core::MaterialIcons;

namespace {

// A function-local static is built on first use, so the cache is ready whichever static
// initializer or page asks for it first. Every page instance shares it, with entries kept under
// the association id.
PageRowCache &profileCache() {
    static PageRowCache cache;
    return cache;
}

// Registration is a side effect of initializing this constant, so it happens once per process and
// not once per page. The constant's value itself carries no information.
const bool registeredClear = [] {
    UiCacheManager::registerClearFunction(UiCacheManager::Slot::AssociationProfilePage,
                                          clearAssociationProfilePageCache);
    return true;
}();

// Missing, null and non-string values all come back as an empty string, so callers can join the
// results without checking. A number such as 5 also gives an empty string and is not converted.
QString text(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Stricter than a mere key check: null and "" both count as absent, which is what lets the page
// leave out a heading or an item that would have nothing to show.
bool present(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() && !v.toString().isEmpty();
}

// The one place where the page's text labels get their font and wrapping. The style sheet holds
// only the colour, so a caller may append to it, as the type pill does; replacing it outright
// would lose the colour.
QLabel *label(QWidget *parent, const QString &objectName, const QString &value, int pointSize,
              bool bold, const QColor &color) {
    auto *l = new QLabel(value, parent);
    // Names and descriptions come from the backend, so plain text is forced; with Qt's automatic
    // detection, a value such as "<b>Club</b>" would be rendered as markup instead of shown as
    // typed.
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(objectName);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    // HexArgb keeps the alpha channel, so a partly transparent palette colour stays transparent in
    // the style sheet.
    l->setStyleSheet(QStringLiteral("color:%1;").arg(color.name(QColor::HexArgb)));
    return l;
}

QWidget *infoItem(QWidget *parent, const QString &objectName, const QString &icon,
                  const QString &value, const QColor &color) {
    auto *w = new QWidget(parent);
    w->setObjectName(objectName);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(4);
    auto *i = new QLabel(w);
    i->setPixmap(MaterialIcons::pixmap(icon, 16, color));
    row->addWidget(i);
    auto *t = new QLabel(value, w);
    t->setTextFormat(Qt::PlainText);
    // The text label's name is derived from the item's: "membersItem" holds "membersItemText".
    // Renaming an item therefore renames its label too.
    t->setObjectName(objectName + QStringLiteral("Text"));
    t->setStyleSheet(QStringLiteral("color:%1;").arg(color.name()));
    row->addWidget(t);
    return w;
}

// Returns nothing for an absent or unreadable date, and the caller then leaves out the "Est."
// item. "1998-04-12T00:00:00" gives 1998 at the first attempt.
std::optional<int> yearOf(const QJsonObject &row) {
    if (!present(row, "establishment_date"))
        return std::nullopt;
    const QString value = text(row, "establishment_date");
    QDateTime at = QDateTime::fromString(value, Qt::ISODateWithMs);
    // Second chance for a value whose time part Qt can't parse: the first ten characters alone, as
    // in "1998-04-12", are enough for the year.
    if (!at.isValid())
        at = QDateTime::fromString(value.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!at.isValid())
        return std::nullopt;
    return at.date().year();
}

} // namespace

// Empties the entries of all associations. Pages already open keep what they show, because they
// hold the data in their own fields.
void clearAssociationProfilePageCache() {
    profileCache().clear();
}

// Handed out by reference so that the gallery page can be plugged in from outside. It starts as an
// empty function, which must be tested before the call.
std::function<QWidget *()> &AssociationProfilePage::projectsGalleryFactory() {
    static std::function<QWidget *()> factory;
    return factory;
}

AssociationProfilePage::AssociationProfilePage(QString associationId, core::BackendClient *client,
                                               QWidget *parent)
    : QWidget(parent)
    , m_associationId(std::move(associationId))
    , m_client(client) {
    (void)registeredClear;
    setObjectName(QStringLiteral("associationProfilePage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    const auto &palette = AppTheme::current().palette();

    // The pinned header: back button and the title that fades in as the page scrolls.
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("profileHeader"));
    auto *hr = new QHBoxLayout(header);
    hr->setContentsMargins(12, 8, 12, 8);
    auto *back = new QPushButton(header);
    back->setObjectName(QStringLiteral("backButton"));
    back->setFlat(true);
    back->setIcon(MaterialIcons::icon(QStringLiteral("arrow_back"), palette.onSurface));
    connect(back, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->pop();
    });
    hr->addWidget(back);
    m_headerTitle =
        label(header, QStringLiteral("headerTitle"), QString(), 14, true, palette.onSurface);
    // A new QGraphicsOpacityEffect starts at 0.7, not at 0 or 1. The title has the right opacity
    // only after applyScroll() has run, which refresh() sees to.
    m_headerTitle->setGraphicsEffect(new QGraphicsOpacityEffect(m_headerTitle));
    hr->addWidget(m_headerTitle, 1);
    outer->addWidget(header);

    // refresh() selects the panels by number, so the order of the addWidget() calls is fixed: 0 is
    // loading, 1 is the error panel and 2 is the scrolling profile.
    m_body = new QStackedWidget(this);
    outer->addWidget(m_body, 1);
    auto *loading = new QWidget;
    loading->setObjectName(QStringLiteral("loadingPanel"));
    auto *ll = new QVBoxLayout(loading);
    ll->addWidget(new QLabel(QStringLiteral("Loading..."), loading), 0, Qt::AlignCenter);
    m_body->addWidget(loading);

    auto *errorPanel = new QWidget;
    errorPanel->setObjectName(QStringLiteral("errorPanel"));
    auto *el = new QVBoxLayout(errorPanel);
    el->addStretch();
    auto *icon = new QLabel(errorPanel);
    icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("error_outline"), 64, palette.error));
    el->addWidget(icon, 0, Qt::AlignHCenter);
    auto *errorText = new QLabel(errorPanel);
    errorText->setObjectName(QStringLiteral("errorText"));
    el->addWidget(errorText, 0, Qt::AlignHCenter);
    auto *retry = new QPushButton(QStringLiteral("Retry"), errorPanel);
    retry->setObjectName(QStringLiteral("retryButton"));
    // The returned task is dropped on purpose: a QCoro task starts at once and goes on running
    // without its handle. Passing true brings the loading panel back in place of the error.
    connect(retry, &QPushButton::clicked, this, [this] { _loadAssociationData(true); });
    el->addWidget(retry, 0, Qt::AlignHCenter);
    el->addStretch();
    m_body->addWidget(errorPanel);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("profileScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Also fires when rebuildContent() swaps the content and the bar moves, not just when the user
    // scrolls, so applyScroll() must cope with being called at those moments.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        m_scrollOffset = value;
        applyScroll();
    });
    m_body->addWidget(m_scroll);

    // Without an entry the panel has to be chosen here, before the first load. With one,
    // _applyCachedState() ends in its own refresh().
    const std::optional<QJsonObject> cached = profileCache().find(m_associationId);
    if (!cached)
        refresh();
    // The two flags are opposites: a quiet load is one that must not show the loading panel, hence
    // the negation. The constructor has to be finished building the panels by this point, since
    // both callbacks use them.
    showCachedThenRefresh(
        cached, [this](const QJsonObject &entry) { _applyCachedState(entry); },
        [this](bool quiet) { _loadAssociationData(!quiet); });
}

AssociationProfilePage::~AssociationProfilePage() = default;

core::BackendClient &AssociationProfilePage::backend() const {
    return service_support::resolveClient(m_client);
}

// Gives 0 up to an offset of 400, 1 from 440 on, and a straight line between: 410 gives 0.25 and
// 420 gives 0.5. The clamp keeps the result a valid opacity at any offset.
qreal AssociationProfilePage::collapseFactor(qreal scrollOffset) {
    return std::clamp((scrollOffset - 400.0) / 40.0, 0.0, 1.0);
}

// A slug without a title here is returned unchanged, so "member" is shown as "member" while
// "vice_president" becomes "Vice President".
QString AssociationProfilePage::_formatRole(const QString &roleSlug) {
    if (roleSlug == QLatin1String("president"))
        return QStringLiteral("President");
    if (roleSlug == QLatin1String("vice_president"))
        return QStringLiteral("Vice President");
    if (roleSlug == QLatin1String("secretary"))
        return QStringLiteral("Secretary");
    if (roleSlug == QLatin1String("treasurer"))
        return QStringLiteral("Treasurer");
    if (roleSlug == QLatin1String("assoc_admin"))
        return QStringLiteral("Administrator");
    return roleSlug;
}

void AssociationProfilePage::_launchUrl(const std::optional<QUrl> &address) {
    AssociationLinks::launch(address);
}

// The keys written here must match those read in _applyCachedState(): a key missing there reads as
// an empty value or 0, without an error. The entry is always written whole, from the current
// fields.
void AssociationProfilePage::_saveCache() {
    QJsonObject entry;
    entry.insert("association", m_association);
    entry.insert("projects", m_projects);
    entry.insert("memberCount", m_memberCount);
    entry.insert("leaders", m_leaders);
    profileCache().insert(m_associationId, entry);
}

// Does the work of a successful load without the network: fields first, then the content built
// from them, then refresh(), which reveals the panel and sets the opacity of the newly made name
// label.
void AssociationProfilePage::_applyCachedState(const QJsonObject &entry) {
    m_association = entry.value("association").toObject();
    m_projects = entry.value("projects").toArray();
    m_memberCount = entry.value("memberCount").toInt();
    m_leaders = entry.value("leaders").toArray();
    m_isLoading = false;
    m_error.reset();
    // Cached content shows at once, without fading in.
    m_fadeStarted = true;
    // Must be set before rebuildContent(), which gives the new content this opacity. With
    // m_fadeStarted also set, the background load that follows does not start a fade over content
    // already on screen.
    m_opacity = 1.0;
    rebuildContent();
    refresh();
}

// Runs four queries one after another, and each result goes into its field as it arrives. The
// widgets are rebuilt only at the end, so what is on screen doesn't change halfway through.
QCoro::Task<> AssociationProfilePage::_loadAssociationData(bool showLoading) {
    // The page can be closed while a query is pending, and the coroutine then resumes with a
    // dangling `this`. The QPointer turns null in that case, so it is tested after each await
    // before any member is touched.
    QPointer<AssociationProfilePage> self(this);
    if (showLoading) {
        m_isLoading = true;
        m_error.reset();
        refresh();
    }
    // A copy in the coroutine's own frame, so the later queries can use it across suspensions
    // without reading the page.
    const QString id = m_associationId;
    try {
        core::BackendClient &client = backend();
        // The public face of the association: what any viewer may see of it.
        const core::PostgrestQuery assocQuery =
            client.from("public_associations").select("*").eq("id", id).eq("status", "active");
        const QJsonObject association = co_await assocQuery.single();
        if (!self)
            co_return;
        m_association = association;

        const core::PostgrestQuery projectsQuery = client.from("projects")
                                                       .select("*")
                                                       .eq("association_id", id)
                                                       .eq("is_active", true)
                                                       .order("created_at", false)
                                                       .limit(5);
        QJsonArray projects;
        // Only the error code PGRST205 is absorbed, leaving the list empty. Any other failure is
        // thrown on to the outer handler and ends the load.
        try {
            projects = co_await projectsQuery.rows();
        } catch (const core::PostgrestException &e) {
            // The projects feature may not be on this backend yet: no projects to show, rather
            // than a profile that can never load.
            if (e.code() != QLatin1String("PGRST205"))
                throw;
        }
        // Placed after the inner handler so that it covers both ways out of it, since the page may
        // have gone whether the query succeeded or failed.
        if (!self)
            co_return;
        m_projects = projects;

        const core::PostgrestQuery membersQuery =
            client.from("users").select("id").eq("association_id", id).eq("is_active", true);
        const QJsonArray members = co_await membersQuery.rows();
        if (!self)
            co_return;
        // The count is the number of rows returned, which is why the query selects nothing but the
        // id.
        m_memberCount = int(members.size());

        // These are the same five slugs that _formatRole() has titles for. A role added here alone
        // would be shown by its raw slug.
        const QStringList leaderRoles{"assoc_admin", "president", "secretary", "treasurer",
                                      "vice_president"};
        const core::PostgrestQuery leadersQuery =
            client.from("users")
                .select("id, first_name, last_name, avatar_url, role_slug")
                .eq("association_id", id)
                .in("role_slug", leaderRoles)
                .eq("is_active", true)
                .limit(4);
        const QJsonArray leaders = co_await leadersQuery.rows();
        if (!self)
            co_return;
        m_leaders = leaders;

        // Reached only when no query has ended the load, so a failed refresh leaves the earlier
        // cache entry as it was.
        _saveCache();
        rebuildContent();
        // The content was just built with the current m_opacity, and the fade then runs on it. The
        // flag limits this to one fade per page, so later reloads replace the content without an
        // animation.
        if (!m_fadeStarted)
            startFade();
        m_isLoading = false;
        refresh();
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading association data: "),
                                      std::current_exception());
        // A failed quiet refresh leaves the shown profile alone and is only logged. The error
        // panel appears when the loading panel was requested, as it would otherwise stay up, or
        // when there is no association to show.
        if (self && (showLoading || m_association.isEmpty())) {
            m_error = QStringLiteral("Failed to load association profile");
            m_isLoading = false;
            refresh();
        }
    }
}

// The animation stores its value in m_opacity as well as in the effect. If a reload replaces the
// content mid-fade, the new widget starts at the stored value and the next step finds it through
// m_content.
void AssociationProfilePage::startFade() {
    m_fadeStarted = true;
    auto *fade = new QVariantAnimation(this);
    fade->setDuration(fadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toReal();
        if (m_content)
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_content->graphicsEffect()))
                effect->setOpacity(m_opacity);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Loading takes precedence over an error, so m_isLoading must be cleared before the error or the
// profile can appear. It may be called before any content exists.
void AssociationProfilePage::refresh() {
    if (m_isLoading)
        m_body->setCurrentIndex(0);
    else if (m_error)
        m_body->setCurrentIndex(1);
    else
        m_body->setCurrentIndex(2);
    if (auto *t = m_body->widget(1)->findChild<QLabel *>(QStringLiteral("errorText")))
        t->setText(m_error.value_or(QString()));
    const QString name = present(m_association, "name") ? text(m_association, "name")
                                                        : QStringLiteral("Association");
    m_headerTitle->setText(name);
    applyScroll();
}

// The two opacities add up to 1: at offset 420 both names are at 0.5, and from 440 on only the
// header title is visible. The large name is skipped until rebuildContent() has made it.
void AssociationProfilePage::applyScroll() {
    const qreal t = collapseFactor(m_scrollOffset);
    if (auto *e = qobject_cast<QGraphicsOpacityEffect *>(m_headerTitle->graphicsEffect()))
        e->setOpacity(t);
    if (m_bigName)
        if (auto *e = qobject_cast<QGraphicsOpacityEffect *>(m_bigName->graphicsEffect()))
            e->setOpacity(1.0 - t);
}

// Builds the complete widget tree from the fields and swaps it in at the end, instead of updating
// labels in place. Callers need to follow it with refresh(), because the new name label still has
// the effect's default opacity.
void AssociationProfilePage::rebuildContent() {
    const auto &palette = AppTheme::current().palette();
    const QColor muted = palette.mutedText();
    const QColor purple("#7C3AED");
    // Decided from the width at the moment of building, and the margins, avatar size and name size
    // below follow from it. A width of 0 counts as wide.
    const bool narrow = width() > 0 && width() < narrowBreakpoint;
    const QJsonObject &a = m_association;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("profileContent"));
    auto *opacity = new QGraphicsOpacityEffect(content);
    opacity->setOpacity(m_opacity);
    content->setGraphicsEffect(opacity);
    auto *column = new QVBoxLayout(content);
    const int side = narrow ? 16 : 48;
    column->setContentsMargins(side, 24, side, 32);
    column->setSpacing(12);

    // The banner band; the image itself is drawn by the image loader when there is one.
    auto *banner = new QLabel(content);
    banner->setObjectName(QStringLiteral("profileBanner"));
    banner->setFixedHeight(180);
    banner->setProperty("bannerUrl", text(a, "banner_url"));
    banner->setStyleSheet(QStringLiteral("background:qlineargradient(x1:0,y1:0,x2:1,y2:1,"
                                         "stop:0 rgba(124,58,237,153),stop:1 "
                                         "rgba(196,161,255,102));border-radius:16px;"));
    column->addWidget(banner);

    auto *avatar = new QLabel(content);
    avatar->setObjectName(QStringLiteral("profileAvatar"));
    const int avatarSize = narrow ? 100 : 120;
    avatar->setFixedSize(avatarSize, avatarSize);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setProperty("avatarUrl", text(a, "avatar_url"));
    avatar->setPixmap(MaterialIcons::pixmap(QStringLiteral("business"), avatarSize / 2, purple));
    // Half the side as the radius makes the square a circle: 120 gives 60 and 100 gives 50. The
    // icon above remains as the placeholder when there is no avatar address.
    avatar->setStyleSheet(
        QStringLiteral("background:#EDE4FF;border-radius:%1px;").arg(avatarSize / 2));
    column->addWidget(avatar);

    const QString name = present(a, "name") ? text(a, "name") : QStringLiteral("Association");
    m_bigName = label(content, QStringLiteral("profileName"), name, narrow ? 28 : 34, true,
                      palette.onSurface);
    m_bigName->setGraphicsEffect(new QGraphicsOpacityEffect(m_bigName));
    column->addWidget(m_bigName);

    if (a.value("type").isString()) {
        auto *pill = label(content, QStringLiteral("typePill"), text(a, "type"), 10, true, purple);
        pill->setStyleSheet(pill->styleSheet() +
                            QStringLiteral("background:#EDE4FF;border-radius:10px;padding:4px "
                                           "10px;"));
        column->addWidget(pill, 0, Qt::AlignLeft);
    }
    if (present(a, "mission"))
        column->addWidget(
            label(content, QStringLiteral("tagline"), text(a, "mission"), 12, false, muted));

    auto *info = new QWidget(content);
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(0, 0, 0, 0);
    const bool hasState = present(a, "state");
    const bool hasCountry = present(a, "country");
    if (hasState || hasCountry) {
        // The comma appears only between two present parts: "Lagos" and "Nigeria" give "Lagos,
        // Nigeria", while a country alone gives "Nigeria", because text() returns an empty string
        // for the missing one.
        const QString location = text(a, "state") +
                                 (hasState && hasCountry ? QStringLiteral(", ") : QString()) +
                                 text(a, "country");
        infoRow->addWidget(infoItem(info, QStringLiteral("locationItem"), QStringLiteral("place"),
                                    location, muted));
    }
    if (const std::optional<int> year = yearOf(a))
        infoRow->addWidget(infoItem(info, QStringLiteral("establishedItem"),
                                    QStringLiteral("calendar_today"),
                                    QStringLiteral("Est. %1").arg(*year), muted));
    // Unlike the place and the year, this item is added unconditionally, even for a count of 0.
    infoRow->addWidget(infoItem(
        info, QStringLiteral("membersItem"), QStringLiteral("people"),
        core::countOf(m_memberCount, QStringLiteral("member"), QStringLiteral("members")), muted));
    infoRow->addStretch();
    column->addWidget(info);

    auto *links = new QWidget(content);
    auto *linkRow = new QHBoxLayout(links);
    linkRow->setContentsMargins(0, 0, 0, 0);
    // Captures the surrounding locals by reference, which holds because it is called only while
    // this function runs. The button shows the stored value as it is, while the click opens the
    // address derived from it.
    auto link = [&](const QString &objectName, const QString &icon, const QString &value,
                    std::optional<QUrl> url) {
        auto *b = new QPushButton(MaterialIcons::icon(icon, purple), value, links);
        b->setObjectName(objectName);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("background:transparent;color:%1;").arg(purple.name()));
        // The address is captured by value, since the click comes long after the helper's
        // parameters are gone.
        connect(b, &QPushButton::clicked, this, [url] { _launchUrl(url); });
        linkRow->addWidget(b);
    };
    if (present(a, "website"))
        link(QStringLiteral("websiteLink"), QStringLiteral("language"), text(a, "website"),
             AssociationLinks::websiteUrl(text(a, "website")));
    if (present(a, "email"))
        link(QStringLiteral("emailLink"), QStringLiteral("email"), text(a, "email"),
             AssociationLinks::mailtoUrl(text(a, "email")));
    linkRow->addStretch();
    column->addWidget(links);

    // Adds heading and text together or not at all, so an absent or empty field leaves no bare
    // heading and no extra gap.
    auto section = [&](const QString &heading, const char *key, const QString &objectName) {
        if (!present(a, key))
            return;
        column->addSpacing(8);
        column->addWidget(label(content, QString(), heading, 15, true, palette.onSurface));
        column->addWidget(label(content, objectName, text(a, key), 11, false, muted));
    };
    section(QStringLiteral("About"), "description", QStringLiteral("aboutText"));
    section(QStringLiteral("Mission"), "mission", QStringLiteral("missionText"));
    section(QStringLiteral("Vision"), "vision", QStringLiteral("visionText"));

    if (!m_projects.isEmpty()) {
        column->addSpacing(8);
        auto *headRow = new QHBoxLayout;
        headRow->addWidget(label(content, QStringLiteral("projectsHeading"),
                                 QStringLiteral("Projects"), 15, true, palette.onSurface),
                           1);
        auto *all = new QPushButton(QString::fromUtf8("View all projects \u2192"), content);
        all->setObjectName(QStringLiteral("viewAllProjects"));
        all->setFlat(true);
        // The factory is looked up at the click, so one installed after the page was built still
        // takes effect. Without a navigator or a factory the click does nothing; in the push, the
        // first pair of brackets fetches the function and the second builds the page.
        connect(all, &QPushButton::clicked, this, [this] {
            core::AppNavigator *nav = core::AppNavigator::of(this);
            if (nav && projectsGalleryFactory())
                nav->push(projectsGalleryFactory()());
        });
        headRow->addWidget(all);
        column->addLayout(headRow);
        for (const QJsonValue &v : m_projects) {
            const QJsonObject p = v.toObject();
            auto *cardWidget = new QWidget(content);
            cardWidget->setObjectName(QStringLiteral("projectCard"));
            auto *cl = new QHBoxLayout(cardWidget);
            auto *fi = new QLabel(cardWidget);
            fi->setPixmap(MaterialIcons::pixmap(QStringLiteral("folder"), 22, purple));
            cl->addWidget(fi);
            auto *texts = new QVBoxLayout;
            texts->addWidget(label(cardWidget, QStringLiteral("projectName"),
                                   present(p, "project_name") ? text(p, "project_name")
                                                              : QStringLiteral("Untitled"),
                                   11, true, palette.onSurface));
            if (present(p, "description")) {
                auto *d = label(cardWidget, QStringLiteral("projectDescription"),
                                text(p, "description"), 10, false, muted);
                // Cuts a long description to about two lines: a line spacing of 15 gives a maximum
                // of 32 pixels. The metrics are right only because label() has already set the
                // font.
                d->setMaximumHeight(d->fontMetrics().lineSpacing() * 2 + 2);
                texts->addWidget(d);
            }
            cl->addLayout(texts, 1);
            column->addWidget(cardWidget);
        }
    }

    if (!m_leaders.isEmpty()) {
        column->addSpacing(8);
        column->addWidget(label(content, QStringLiteral("leadershipHeading"),
                                QStringLiteral("Leadership"), 15, true, palette.onSurface));
        for (const QJsonValue &v : m_leaders) {
            const QJsonObject l = v.toObject();
            auto *row = new QWidget(content);
            row->setObjectName(QStringLiteral("leaderRow"));
            auto *rl = new QHBoxLayout(row);
            auto *initial = new QLabel(row);
            initial->setObjectName(QStringLiteral("leaderInitial"));
            initial->setFixedSize(48, 48);
            initial->setAlignment(Qt::AlignCenter);
            initial->setStyleSheet(QStringLiteral("background:#EDE4FF;border-radius:24px;"));
            // The address is parked on the label so that the image loop at the end can find it
            // without matching labels to rows. An empty one means the initial stays.
            initial->setProperty("avatarUrl", text(l, "avatar_url"));
            // "amina" gives "A", and a missing first name gives "U". With an avatar address the
            // circle is left without a letter for the image.
            if (!present(l, "avatar_url")) {
                const QString first = text(l, "first_name");
                initial->setText(first.isEmpty() ? QStringLiteral("U") : first.left(1).toUpper());
            }
            rl->addWidget(initial);
            auto *texts = new QVBoxLayout;
            // Trimming removes the joining space when one part is missing: only a last name
            // "Bello" would otherwise start with a blank.
            texts->addWidget(
                label(row, QStringLiteral("leaderName"),
                      (text(l, "first_name") + QLatin1Char(' ') + text(l, "last_name")).trimmed(),
                      11, true, palette.onSurface));
            const QString slug =
                l.value("role_slug").isString() ? text(l, "role_slug") : QStringLiteral("member");
            texts->addWidget(
                label(row, QStringLiteral("leaderRole"), _formatRole(slug), 10, false, muted));
            rl->addLayout(texts, 1);
            column->addWidget(row);
        }
    }
    column->addStretch();

    // Content can be built from the cache alone, so having no client must not stop it; the
    // placeholders then stay. The radii passed on match the style sheets: 16 for the banner, and
    // half the side for the round images, which is 24 for a 48-pixel leader.
    if (m_client || core::BackendClient::hasInstance()) {
        QNetworkAccessManager *network = backend().http().networkAccessManager();
        if (present(a, "banner_url"))
            NetworkImage::load(banner, text(a, "banner_url"), 16, network);
        if (present(a, "avatar_url"))
            NetworkImage::load(avatar, text(a, "avatar_url"), avatarSize / 2, network);
        for (QLabel *initial : content->findChildren<QLabel *>(QStringLiteral("leaderInitial")))
            if (!initial->property("avatarUrl").toString().isEmpty())
                NetworkImage::load(initial, initial->property("avatarUrl").toString(), 24, network);
    }

    // Read before the swap because QScrollArea::setWidget() sets its bars back to 0, which would
    // throw the reader to the top after a background refresh.
    const int keep = m_scroll->verticalScrollBar()->value();
    // The bar's move can call applyScroll() from inside this call. That works because m_bigName
    // already points to the new label and no longer to the one being deleted.
    m_scroll->setWidget(content); // deletes the previous content
    m_content = content;
    m_scroll->verticalScrollBar()->setValue(keep);
}

} // namespace kelmar::associations
