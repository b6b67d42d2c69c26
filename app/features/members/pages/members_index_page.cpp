/*
 * Builds the member directory and keeps it in step with the backend. User actions change m_filters
 * or m_currentPage and end in _fetchMembers, which reads the rows, stores them in m_rows and
 * m_total and calls sync to redraw the page from the fields. Loads may overlap, so each one takes
 * a serial number and only the newest may store its result. The first page under the initial
 * filters is also kept in a process-wide cache, which lets the page open with rows while a silent
 * load refreshes them. Pages opened from here go through push, which can start another silent load
 * once they close.
 */
#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/page_destinations.h"
#include "core/navigation/role_home.h"
#include "core/services/service_support.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/billing/pages/subscription_billing_page.h"
#include "features/billing/services/plan_entitlement_service.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/billing/widgets/plan_access_dialog.h"
#include "features/members/pages/bulk_members_actions_page.h"
#include "features/members/pages/edit_member_page.h"
#include "features/members/pages/import_member_page.h"
#include "features/members/pages/member_directory_pages.h"
#include "features/members/services/member_search.h"
#include "features/members/widgets/member_page_parts.h"
#include "features/role_assignment/pages/role_assignment_hub_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::members {

namespace {

// Whatever memberCard and _navigateToChat read from a row has to be listed here, because a column
// left out looks like a missing value. Without is_active, for example, every member would be shown
// as Active.
const char kColumns[] =
    "id, first_name, last_name, email, phone, avatar_url, role_slug, is_active, created_at, "
    "last_seen";
// The stylesheet in actionButton spells the same colour as #7C3AED, so the two have to change
// together.
const QColor kAccent(0x7C, 0x3A, 0xED);

// The first page under the initial filters, for the user who loaded it.
struct DirectoryCache {
    // Holds at most one page of rows, since loads that append are not stored here.
    QList<QJsonObject> rows;
    // The number of members that match in the backend, which may be larger than the number of
    // cached rows. _loadMore needs it to know whether more can be read.
    int total = 0;
    // Tells a cached empty list from a cache that was never filled or was cleared.
    bool filled = false;
    // Compared with the signed-in user before the rows are shown, so that a change of account
    // within one process does not bring up the previous user's members.
    QString userId;
};

// The static local is created on the first call and then shared by every directory page of the
// process.
DirectoryCache &cache() {
    static DirectoryCache c;
    return c;
}

// These values have to agree with initialFilters(), which decides whether a loaded page may enter
// the cache. "page" mirrors m_currentPage for readers of filters(); the load itself takes its page
// number from m_currentPage.
QMap<QString, QVariant> initialFilterMap() {
    return {{"search", QString()},
            {"status", QString()},
            {"role", QString()},
            {"sort", QStringLiteral("created_at")},
            {"order", QStringLiteral("desc")},
            {"page", 1}};
}

// A JSON null, a missing key and a value of another type all give an empty string, so callers need
// no null check.
QString textOf(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Trimming removes the joining space when one name is missing: an empty first name and "Obi" give
// "Obi". With both missing the result is empty, which memberCard handles for the avatar.
QString fullNameOf(const QJsonObject &row) {
    return (textOf(row, "first_name") + QLatin1Char(' ') + textOf(row, "last_name")).trimmed();
}

// The label is what the user sees, while the value is stored as item data and later goes into
// m_filters as it is.
QComboBox *dropDown(const QString &name, const QList<QPair<QString, QString>> &items) {
    auto *box = new QComboBox;
    box->setObjectName(name);
    for (const auto &[label, value] : items)
        box->addItem(label, value);
    box->setMinimumWidth(140);
    return box;
}

// A button of the action row or the bottom bar whose icon follows the plan lock.
QToolButton *actionButton(const QString &text, const QString &icon, const QString &name,
                          bool filled = false) {
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setText(text);
    // syncLocks swaps the icon for a lock and needs this name to put the original one back.
    b->setProperty("unlockedIcon", icon);
    b->setIcon(core::MaterialIcons::icon(icon, filled ? Qt::white : kAccent));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(filled
                         ? QStringLiteral("QToolButton{background:#7C3AED;color:white;"
                                          "border:none;border-radius:10px;padding:8px 14px;}")
                         : QStringLiteral("QToolButton{border:1px solid rgba(124,58,237,115);"
                                          "color:%1;border-radius:10px;padding:8px 14px;}")
                               .arg(core::readableInk(QColor(0x5B, 0x21, 0xB6),
                                                      core::AppTheme::current().palette().surface)
                                        .name()));
    return b;
}

QToolButton *bottomItem(const QString &text, const QString &icon, const QString &name) {
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setText(text);
    // Kept for the same reason as in actionButton: the Bulk Actions and Roles items also change
    // their icon with the plan.
    b->setProperty("unlockedIcon", icon);
    if (!icon.isEmpty()) // the caller sets a picture of its own
        b->setIcon(core::MaterialIcons::icon(icon, kAccent));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    return b;
}

// Starts the plan's resolution without waiting; a failure leaves the locks on Free.
QCoro::Task<> startEntitlementLoad(PlanEntitlementService *service) {
    // The constructor drops the returned task, so nobody else would receive an exception from the
    // load. It ends here.
    try {
        co_await service->load(false);
    } catch (...) {
    }
}

} // namespace

MembersIndexPage::MembersIndexPage(QWidget *parent)
    : QWidget(parent)
    , m_filters(initialFilterMap()) {
    setObjectName(QStringLiteral("MembersIndexPage"));
    m_userId = service_support::signedInUserId(nullptr);
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(searchDebounce);
    // The handler uses m_search, which is created further down. That works because only a text
    // change in that field starts the timer. The text is read when the timer fires, so several
    // quick keystrokes lead to one load with the final text.
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        m_filters["search"] = m_search->text();
        reloadFirstPage();
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *refresh = parts::iconButton(QStringLiteral("refresh"), QStringLiteral("membersRefresh"),
                                      QStringLiteral("Refresh"));
    connect(refresh, &QToolButton::clicked, this, [this] { reloadFirstPage(); });
    m_filterButton = parts::iconButton(QStringLiteral("filter_list"),
                                       QStringLiteral("membersFilterButton"), QString());
    connect(m_filterButton, &QToolButton::clicked, this, [this] { _showMobileFilters(); });
    outer->addWidget(parts::titleBar(this, QStringLiteral("Members Directory"),
                                     QStringLiteral("membersBack"), {m_filterButton, refresh}));

    m_wideBar = new QWidget;
    auto *filters = new QHBoxLayout(m_wideBar);
    filters->setContentsMargins(24, 0, 24, 8);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("membersSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search members..."));
    m_search->addAction(
        core::MaterialIcons::icon(QStringLiteral("search"), QColor(0x6B, 0x72, 0x80)),
        QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this] { _onSearchChanged(); });
    filters->addWidget(m_search, 2);
    m_status = dropDown(QStringLiteral("statusFilter"),
                        {{"All", ""}, {"Active", "active"}, {"Inactive", "inactive"}});
    m_role = dropDown(QStringLiteral("roleFilter"),
                      {{"All", ""}, {"Member", "member"}, {"Admin", "assoc_admin"}});
    // The first item of this box and of the order box is current from the start. They stand for
    // created_at and desc, the same values as in initialFilterMap, so what the boxes show matches
    // the first load.
    m_sort =
        dropDown(QStringLiteral("sortFilter"),
                 {{"Join Date", "created_at"}, {"Name", "last_name"}, {"Active", "last_seen"}});
    m_order = dropDown(QStringLiteral("orderFilter"), {{"Newest", "desc"}, {"Oldest", "asc"}});
    const QList<QPair<QComboBox *, QString>> boxes{
        {m_status, "status"}, {m_role, "role"}, {m_sort, "sort"}, {m_order, "order"}};
    for (const auto &[box, key] : boxes) {
        // Status and role show no choice while their filter is empty.
        if (key == QLatin1String("status") || key == QLatin1String("role")) {
            box->setPlaceholderText(key == QLatin1String("status") ? QStringLiteral("Status")
                                                                   : QStringLiteral("Role"));
            // Adding items to an empty combo box selects the first one. It has to be deselected
            // for the placeholder to appear in place of "All".
            box->setCurrentIndex(-1);
        }
        // box and key refer into the local list, which is gone once the constructor returns, so
        // the lambda captures copies.
        const QString k = key;
        QComboBox *b = box;
        // activated is emitted for a choice by the user and not for setCurrentIndex, so preparing
        // the boxes above starts no load.
        connect(box, &QComboBox::activated, this,
                [this, b, k](int index) { _applyFilter(k, b->itemData(index)); });
        filters->addWidget(box, 1);
    }
    outer->addWidget(m_wideBar);

    m_actionRow = new QWidget;
    auto *actions = new QHBoxLayout(m_actionRow);
    actions->setContentsMargins(24, 0, 24, 8);
    auto *add = actionButton(QStringLiteral("Add Member"), QStringLiteral("person_add"),
                             QStringLiteral("addMemberAction"), true);
    auto *import = actionButton(QStringLiteral("Import"), QStringLiteral("upload"),
                                QStringLiteral("importMembersAction"));
    auto *roles = actionButton(QStringLiteral("Assign Roles"), QStringLiteral("badge"),
                               QStringLiteral("assignRolesAction"));
    auto *bulk = actionButton(QStringLiteral("Bulk Member Actions"), QStringLiteral("group"),
                              QStringLiteral("bulkMemberActionsAction"));
    for (QToolButton *b : {add, import, roles, bulk})
        actions->addWidget(b);
    actions->addStretch(1);
    outer->addWidget(m_actionRow);

    // The stack positions are fixed and sync() relies on them: 0 is the loading state, 1 the
    // scrolled grid, 2 the error panel and 3 the empty state. The last two start as blank widgets
    // that sync() replaces when it needs them, so a new widget must not be inserted between them.
    m_body = new QStackedWidget;
    m_body->addWidget(new BillingLoadingState);
    m_pull = new PullToRefresh([this] { return _pullRefresh(); });
    m_pull->setObjectName(QStringLiteral("membersPull"));
    m_scroll = m_pull->scrollArea();
    m_scroll->setObjectName(QStringLiteral("membersScroll"));
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { _onScroll(); });
    m_body->addWidget(m_pull);
    m_body->addWidget(new QWidget); // error panel slot
    m_body->addWidget(new QWidget); // empty state slot
    outer->addWidget(m_body, 1);

    m_bottomBar = new QWidget;
    m_bottomBar->setObjectName(QStringLiteral("membersBottomBar"));
    auto *bottom = new QHBoxLayout(m_bottomBar);
    m_homeButton = bottomItem(QStringLiteral("Home"), QString(), QStringLiteral("bottomHome"));
    m_homeButton->setIcon(QIcon(QStringLiteral(":/assets/images/kelmar-icon.png")));
    m_homeButton->setIconSize(QSize(22, 22));
    auto *bBulk = bottomItem(QStringLiteral("Bulk Actions"), QStringLiteral("group"),
                             QStringLiteral("bottomBulkActions"));
    auto *bAdd = bottomItem(QStringLiteral("Add"), QStringLiteral("person_add"),
                            QStringLiteral("bottomAdd"));
    auto *bImport = bottomItem(QStringLiteral("Import"), QStringLiteral("upload"),
                               QStringLiteral("bottomImport"));
    auto *bRoles =
        bottomItem(QStringLiteral("Roles"), QStringLiteral("badge"), QStringLiteral("bottomRoles"));
    for (QToolButton *b : {m_homeButton, bBulk, bAdd, bImport, bRoles})
        bottom->addWidget(b, 1);
    outer->addWidget(m_bottomBar);

    // Each list pairs the wide action row's button with its twin in the bottom bar. The lists
    // serve both the lock icons and the click handlers below, so a button added here gets both.
    m_lockedRoles = {roles, bRoles};
    m_lockedBulk = {bulk, bBulk};
    // The page is created on each click and handed to push, which takes care of it from then on.
    for (QToolButton *b : {add, bAdd})
        connect(b, &QToolButton::clicked, this, [this] { push(new AddMemberPage, true); });
    for (QToolButton *b : {import, bImport})
        connect(b, &QToolButton::clicked, this, [this] { push(new ImportMemberPage, true); });
    for (QToolButton *b : m_lockedRoles)
        connect(b, &QToolButton::clicked, this, [this] {
            // The label is the key by which the plan service finds the requirement. syncLocks asks
            // with the same text, so both places have to be changed together.
            _guardMemberDirectoryAction(QStringLiteral("Assign Roles"),
                                        [] { return new role_assignment::RoleAssignmentHubPage; });
        });
    for (QToolButton *b : m_lockedBulk)
        connect(b, &QToolButton::clicked, this, [this] {
            _guardMemberDirectoryAction(QStringLiteral("Bulk Member Actions"),
                                        [] { return new BulkMembersActionsPage; });
        });
    connect(m_homeButton, &QToolButton::clicked, this, [this] { core::goToRoleHome(this); });

    PlanEntitlementService &plans = PlanEntitlementService::shared();
    // Connected before the load starts, so a change signalled while it runs already reaches
    // syncLocks.
    connect(&plans, &PlanEntitlementService::changed, this, [this] { syncLocks(); });
    startEntitlementLoad(&plans);

    const DirectoryCache &c = cache();
    // With usable cached rows the page shows them at once and refreshes them by a silent load,
    // which neither switches to the loading state nor reports a failure. Otherwise the first sync
    // shows the loading state, because m_loading starts as true.
    if (c.filled && m_userId && c.userId == *m_userId) {
        m_rows = c.rows;
        m_total = c.total;
        m_loading = false;
        sync();
        _fetchMembers(false, true);
    } else {
        sync();
        _fetchMembers();
    }
}

MembersIndexPage::~MembersIndexPage() = default;

// A directory opened after this starts with the loading state and reads its rows anew. Pages
// already open keep their rows.
void MembersIndexPage::clearCache() {
    cache() = DirectoryCache{};
}

QString MembersIndexPage::_getRoleDisplay(const QString &slug) {
    static const QMap<QString, QString> labels{
        {"assoc_admin", "Association Admin"},
        {"president", "President"},
        {"chairperson", "Chairperson"},
        {"vice_chairperson", "Vice Chairperson"},
        {"treasurer", "Treasurer"},
        {"secretary", "Secretary"},
        {"assistant_secretary", "Assistant Secretary"},
        {"financial_secretary", "Financial Secretary"},
        {"public_relations_officer", "Public Relations Officer"},
        {"member", "Member"},
    };
    // Known slugs get their fixed label. For any other one only the first letter changes, so
    // "auditor" becomes "Auditor" and underscores stay. An empty slug gives an empty label.
    if (labels.contains(slug))
        return labels.value(slug);
    if (slug.isEmpty())
        return QString();
    return slug.left(1).toUpper() + slug.mid(1);
}

// True when the filters select the same list as the initial ones, whatever the page number is. Any
// order but "asc" counts as descending, just as the query treats it.
bool MembersIndexPage::initialFilters() const {
    return m_filters.value("search").toString().isEmpty() &&
           m_filters.value("status").toString().isEmpty() &&
           m_filters.value("role").toString().isEmpty() &&
           m_filters.value("sort").toString() == QLatin1String("created_at") &&
           m_filters.value("order").toString() != QLatin1String("asc");
}

// With append, page m_currentPage is added to the rows; without it, page 1 replaces them. With
// silent, the current content stays on screen during the load and a failure is dropped.
QCoro::Task<> MembersIndexPage::_fetchMembers(bool append, bool silent) {
    // The page can be closed while a request is under way. The pointer turns null then, and it has
    // to be checked after a wait before any member is touched.
    QPointer<MembersIndexPage> self(this);
    // If load 4 is still waiting when a new filter starts load 5, the answer to load 4 no longer
    // matches m_loadSerial and is thrown away, even if it arrives last.
    const int serial = ++m_loadSerial;
    if (!silent && !append) {
        m_loading = true;
        m_error.reset();
        sync();
    }
    // Without a signed-in user there is nothing to ask for, so the loading state ends and whatever
    // rows exist remain.
    if (!m_userId) {
        m_loading = false;
        sync();
        co_return;
    }
    // A copy, so that the list and the count below use the same filters even if the user changes
    // them between the two requests.
    const QMap<QString, QVariant> filters = m_filters;
    const int page = append ? m_currentPage : 1;
    std::optional<QString> failure;
    QJsonArray rows;
    int total = 0;
    try {
        core::BackendClient &backend = core::BackendClient::instance();
        const core::PostgrestQuery ownQuery =
            backend.from("users").select("association_id, role_slug").eq("id", *m_userId);
        const std::optional<QJsonObject> own = co_await ownQuery.maybeSingle();
        if (!self)
            co_return;
        // The role is read from the backend before the list is requested. A missing user row is
        // treated like a wrong role, and the exception turns into the failure text handled after
        // the try block.
        if (!own || own->value("role_slug").toString() != QLatin1String("assoc_admin"))
            throw std::runtime_error("Access denied. Admin only.");
        const QString association = own->value("association_id").toString();
        if (association.isEmpty()) {
            // An administrator without an association ends the load with the rows unchanged. The
            // serial is checked here too, since returning skips the common check below.
            if (serial == m_loadSerial) {
                m_loading = false;
                sync();
            }
            co_return;
        }
        // Both queries go through this one function, so the total counts exactly the set that the
        // list pages through. A new filter belongs here and not on one of the queries.
        auto filtered = [&](core::PostgrestQuery q) {
            q.eq("association_id", association);
            const QString search = filters.value("search").toString();
            // The search is a single "or" over three columns, combined with the other conditions
            // by "and". An empty text adds no condition.
            if (!search.isEmpty())
                q.or_(containsAnyFilter({"first_name", "last_name", "email"}, search));
            const QString status = filters.value("status").toString();
            // "active" asks for is_active true and any other non-empty status for false. An empty
            // status adds no condition, so active and inactive members are both listed.
            if (!status.isEmpty())
                q.eq("is_active", status == QLatin1String("active"));
            const QString role = filters.value("role").toString();
            if (!role.isEmpty() && role != QLatin1String("all"))
                q.eq("role_slug", role);
            return q;
        };
        const QString sort = filters.value("sort").toString();
        core::PostgrestQuery list = filtered(backend.from("users").select(kColumns));
        // Both ends of the range are inclusive, hence the minus one: page 1 asks for rows 0 to 19
        // and page 2 for rows 20 to 39.
        list.order(sort.isEmpty() ? QStringLiteral("created_at") : sort,
                   filters.value("order").toString() == QLatin1String("asc"), false)
            .range((page - 1) * pageSize, page * pageSize - 1);
        rows = co_await list.rows();
        // The same filters run again without a range, and the length of the id array becomes the
        // total. Until the check after the try block only locals are used, as the page may be gone
        // by now.
        const core::PostgrestQuery counting = filtered(backend.from("users").select("id"));
        const QJsonArray ids = co_await counting.rows();
        total = int(ids.size());
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Only the most recently started load may set the rows.
    if (!self || serial != m_loadSerial)
        co_return;
    if (failure) {
        // After a silent failure the rows on screen stay as they are and no error is recorded.
        if (!silent) {
            m_loading = false;
            m_loadingMore = false;
            m_error = failure;
            sync();
        }
        co_return;
    }
    QList<QJsonObject> loaded;
    for (const QJsonValue &v : std::as_const(rows))
        loaded.append(v.toObject());
    // Appending keeps the pages already read; every other load starts the list again from page 1.
    if (append)
        m_rows.append(loaded);
    else
        m_rows = loaded;
    m_total = total;
    m_loading = false;
    m_loadingMore = false;
    // Only a first page under the initial filters is cached, because that is what a newly opened
    // directory shows. A searched or sorted list stored here would appear there under empty filter
    // boxes.
    if (!append && initialFilters() && m_userId)
        cache() = DirectoryCache{m_rows, m_total, true, *m_userId};
    sync();
}

QCoro::Task<> MembersIndexPage::_loadMore() {
    // Scrolling near the end sends many signals, and m_loadingMore lets only the first start a
    // load. With 45 members, pages 2 and 3 bring the rows to 40 and then 45, after which the
    // second condition stops further loads.
    if (m_loadingMore || m_rows.size() >= m_total)
        co_return;
    m_loadingMore = true;
    ++m_currentPage;
    m_filters["page"] = m_currentPage;
    // An appending load does not redraw before it waits, so the "Loading..." cell is drawn from
    // here. m_loadingMore has to be set first, both for that cell and because restoring the scroll
    // position in sync can call _onScroll again.
    sync();
    co_await _fetchMembers(true);
}

void MembersIndexPage::_onScroll() {
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // The next page is requested 200 pixels before the end, so from 1300 on when the maximum is
    // 1500. A maximum of 0 means nothing to scroll and is excluded, since 0 >= -200 would
    // otherwise start a load.
    if (bar->maximum() > 0 && bar->value() >= bar->maximum() - 200)
        _loadMore();
}

void MembersIndexPage::_onSearchChanged() {
    // Starting a running timer restarts it, so the search waits until 500 ms have passed without a
    // change.
    m_debounce.start();
}

// Does the same as reloadFirstPage but awaits the load, so this task finishes only when the load
// has.
QCoro::Task<> MembersIndexPage::_pullRefresh() {
    m_currentPage = 1;
    m_filters["page"] = 1;
    co_await _fetchMembers();
}

void MembersIndexPage::reloadFirstPage() {
    // The counter has to go back to 1 as well, because _loadMore continues from it. Left at 3, the
    // next scroll would ask for page 4 and leave a gap after page 1.
    m_currentPage = 1;
    m_filters["page"] = 1;
    _fetchMembers();
}

// An empty value removes the status or role condition, while sort and order fall back to their
// initial values. Choosing "Oldest" stores "asc" under "order" and reads page 1 again, since rows
// loaded under the old filter no longer fit.
void MembersIndexPage::_applyFilter(const QString &key, const QVariant &value) {
    QString v = value.toString();
    if (v.isEmpty() && key == QLatin1String("sort"))
        v = QStringLiteral("created_at");
    if (v.isEmpty() && key == QLatin1String("order"))
        v = QStringLiteral("desc");
    m_filters[key] = v;
    reloadFirstPage();
}

// Both parameters are taken by value because they are used after waits, when a caller's
// temporaries would be gone. The page comes as a factory, so it is built only once the plan check
// has allowed it.
QCoro::Task<> MembersIndexPage::_guardMemberDirectoryAction(QString label,
                                                            std::function<QWidget *()> page) {
    QPointer<MembersIndexPage> self(this);
    const SidebarPlanRequirement requirement =
        PlanEntitlementService::memberDirectoryActionRequirementFor(label);
    auto canUseMemberDirectoryActionTask =
        PlanEntitlementService::shared().canUseMemberDirectoryAction(label);
    const bool allowed = co_await canUseMemberDirectoryActionTask;
    if (!self)
        co_return;
    if (allowed) {
        push(page(), true);
        co_return;
    }
    // A refusal shows the plan that the action needs. If the user chooses to upgrade, the billing
    // page opens, without a reload on return as it is not expected to change the list.
    const bool upgrade =
        co_await showPlanAccessDialog(this, true, requirement.label, requirement.tier);
    if (self && upgrade)
        push(new SubscriptionBillingPage);
}

QCoro::Task<> MembersIndexPage::_showMobileFilters() {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    QPointer<MembersIndexPage> self(this);
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("memberFilterSheet"));
    auto *v = new QVBoxLayout(sheet);
    v->setContentsMargins(20, 16, 20, 20);
    auto *title = new QLabel(QStringLiteral("Filter Members"));
    title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:700;"));
    v->addWidget(title);
    // The sheet begins with the text last applied in it, not with the text of the wide layout's
    // search field.
    auto *search = new QLineEdit(m_sheetSearchText);
    search->setObjectName(QStringLiteral("sheetSearch"));
    search->setPlaceholderText(QStringLiteral("Search by name or email"));
    v->addWidget(search);
    auto *status = dropDown(QStringLiteral("sheetStatus"),
                            {{"All Statuses", ""}, {"Active", "active"}, {"Inactive", "inactive"}});
    // findData gives -1 for a value the box does not hold, and qMax turns that into 0, the "All"
    // item. A status of "inactive" selects index 2.
    status->setCurrentIndex(qMax(0, status->findData(m_filters.value("status").toString())));
    auto *role = dropDown(QStringLiteral("sheetRole"),
                          {{"All Roles", ""}, {"Member", "member"}, {"Admin", "assoc_admin"}});
    role->setCurrentIndex(qMax(0, role->findData(m_filters.value("role").toString())));
    v->addWidget(new QLabel(QStringLiteral("Status")));
    v->addWidget(status);
    v->addWidget(new QLabel(QStringLiteral("Role")));
    v->addWidget(role);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("sheetCancel"));
    auto *apply = new QPushButton(QStringLiteral("Apply"));
    apply->setObjectName(QStringLiteral("sheetApply"));
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    v->addLayout(buttons);
    // The second argument to removeRoute is the sheet's result: false here, true for Apply. The
    // route is looked up at the click because the sheet has none yet when this is connected.
    connect(cancel, &QPushButton::clicked, sheet, [sheet] {
        if (core::Route *route = core::Route::of(sheet))
            route->navigator()->removeRoute(route, false);
    });
    connect(apply, &QPushButton::clicked, sheet, [sheet] {
        if (core::Route *route = core::Route::of(sheet))
            route->navigator()->removeRoute(route, true);
    });
    core::PopupOptions options;
    options.settings.name = QStringLiteral("memberFilterSheet");
    QPointer<QLineEdit> searchField(search);
    QPointer<QComboBox> statusField(status), roleField(role);
    QString chosenSearch, chosenStatus, chosenRole;
    // Qt emits pressed before clicked, so the fields are read before the clicked handler removes
    // the sheet. The strings are captured by reference and live in this coroutine's frame, which
    // stays in place while it waits for the sheet.
    connect(apply, &QPushButton::pressed, sheet, [&, searchField, statusField, roleField] {
        chosenSearch = searchField->text();
        chosenStatus = statusField->currentData().toString();
        chosenRole = roleField->currentData().toString();
    });
    // An invalid QVariant also converts to false, so a sheet that ends without a result changes
    // nothing, just like Cancel.
    const QVariant applied = co_await nav->showBottomSheet(sheet, options);
    if (!self || !applied.toBool())
        co_return;
    m_sheetSearchText = chosenSearch;
    // All three filters are set before the single reload, so one Apply causes one load and no
    // mixed filter state is requested.
    m_filters["search"] = chosenSearch;
    m_filters["status"] = chosenStatus;
    m_filters["role"] = chosenRole;
    reloadFirstPage();
}

void MembersIndexPage::_navigateToChat(const QJsonObject &row) {
    // The chat opens on the member's id, names and picture only.
    QJsonObject member{{"id", textOf(row, "id")},
                       {"first_name", textOf(row, "first_name")},
                       {"last_name", textOf(row, "last_name")}};
    // The key is added only for a real string, so a JSON null is left out of the member object
    // instead of being passed on.
    if (row.value("avatar_url").isString())
        member.insert("avatar_url", row.value("avatar_url"));
    // The builder may return null, and in that case nothing is opened.
    if (QWidget *chat = core::buildUserChat(member))
        push(chat);
}

// Callers give up the page they pass in. Without a navigator around this widget nobody would take
// it over, so it is deleted here.
void MembersIndexPage::push(QWidget *page, bool reloadWhenBack) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav) {
        delete page;
        return;
    }
    QCoro::Task<QVariant> route = nav->push(page);
    if (reloadWhenBack)
        reloadAfter(std::move(route));
}

// The task is taken by value and so moved into this coroutine's frame, because the local it came
// from ends when push returns.
QCoro::Task<> MembersIndexPage::reloadAfter(QCoro::Task<QVariant> route) {
    QPointer<MembersIndexPage> self(this);
    co_await route;
    // What the page changed (a member added, edited or deleted) shows at once.
    if (self) {
        // The reload is silent, so the list stays visible while it is read again. It starts from
        // page 1, so further pages have to be scrolled in anew.
        self->m_currentPage = 1;
        self->m_filters["page"] = 1;
        self->_fetchMembers(false, true);
    }
}

void MembersIndexPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const QWidget *window = this->window();
    // The width of the whole window decides, not that of this widget. Exactly 900 counts as wide.
    const bool wide = (window ? window->width() : width()) >= wideWidth;
    // sync rebuilds every card, so it runs only when the window crosses the limit and not on each
    // step of a resize.
    if (wide != m_wide) {
        m_wide = wide;
        sync();
    } else {
        m_homeButton->setVisible((window ? window->width() : width()) >= 600);
    }
}

// Changes only the icon and the "locked" property. A locked button can still be clicked, and
// _guardMemberDirectoryAction then offers the upgrade.
void MembersIndexPage::syncLocks() {
    const PlanEntitlementService &plans = PlanEntitlementService::shared();
    auto apply = [](const QList<QToolButton *> &buttons, bool locked) {
        for (QToolButton *b : buttons) {
            b->setProperty("locked", locked);
            const bool filled = false;
            b->setIcon(core::MaterialIcons::icon(locked ? QStringLiteral("lock")
                                                        : b->property("unlockedIcon").toString(),
                                                 filled ? Qt::white : kAccent));
        }
    };
    apply(m_lockedRoles, plans.isMemberDirectoryActionLocked(QStringLiteral("Assign Roles")));
    apply(m_lockedBulk, plans.isMemberDirectoryActionLocked(QStringLiteral("Bulk Member Actions")));
}

QWidget *MembersIndexPage::memberCard(const QJsonObject &row, bool wide) {
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("memberCard"));
    card->setProperty("memberId", textOf(row, "id"));
    card->setStyleSheet(QStringLiteral("QFrame#memberCard{border:1px solid palette(mid);"
                                       "border-radius:16px;background:palette(base);}"));
    auto *h = new QHBoxLayout(card);
    h->setContentsMargins(14, 12, 14, 12);
    const QString name = fullNameOf(row);
    h->addWidget(
        parts::initialsAvatar(name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper(), 48,
                              QColor(0xED, 0xE9, 0xFE), kAccent, textOf(row, "avatar_url")));
    auto *text = new QVBoxLayout;
    auto *nameLabel = new QLabel(name);
    // Names and addresses are data. In its default mode a label renders text that looks like HTML
    // as rich text, so plain text is set explicitly here and for the address.
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setObjectName(QStringLiteral("memberName"));
    nameLabel->setStyleSheet(QStringLiteral("font-weight:700;font-size:15px;"));
    text->addWidget(nameLabel);
    auto *email = new QLabel(textOf(row, "email"));
    email->setTextFormat(Qt::PlainText);
    email->setObjectName(QStringLiteral("memberEmail"));
    email->setStyleSheet(QStringLiteral("color:#6B7280;"));
    text->addWidget(email);
    auto *chips = new QHBoxLayout;
    const QJsonValue slug = row.value("role_slug");
    chips->addWidget(
        parts::chip(_getRoleDisplay(slug.isString() ? slug.toString() : QStringLiteral("member")),
                    kAccent, QStringLiteral("memberRole")));
    // Only an explicit false makes a member inactive; a missing or null value counts as active.
    const bool active = !row.value("is_active").isBool() || row.value("is_active").toBool();
    chips->addWidget(parts::chip(active ? QStringLiteral("Active") : QStringLiteral("Inactive"),
                                 active ? QColor(0x10, 0xB9, 0x81) : QColor(0xF5, 0x9E, 0x0B),
                                 QStringLiteral("memberStatus")));
    chips->addStretch(1);
    text->addLayout(chips);
    h->addLayout(text, 1);
    // The signed-in administrator's own card ends here, without the chat, view and edit buttons.
    if (m_userId && textOf(row, "id") == *m_userId)
        return card;
    // Wide cards put the buttons side by side with captions; narrow ones stack them as icons and
    // leave the width to the text.
    auto *buttons = wide ? static_cast<QBoxLayout *>(new QHBoxLayout)
                         : static_cast<QBoxLayout *>(new QVBoxLayout);
    auto *chat = parts::iconButton(QStringLiteral("chat"), QStringLiteral("memberChat"),
                                   wide ? QStringLiteral("Chat") : QString(), kAccent);
    auto *view = parts::iconButton(QStringLiteral("visibility"), QStringLiteral("memberView"),
                                   wide ? QStringLiteral("View") : QString(), kAccent);
    auto *edit = parts::iconButton(QStringLiteral("edit"), QStringLiteral("memberEdit"),
                                   wide ? QStringLiteral("Edit") : QString(), kAccent);
    // The row is captured by copy, so the button does not depend on m_rows, which a later load
    // replaces.
    connect(chat, &QToolButton::clicked, this, [this, row] { _navigateToChat(row); });
    const QString id = textOf(row, "id");
    connect(view, &QToolButton::clicked, this,
            [this, id] { push(core::buildCommunityProfile(id)); });
    connect(edit, &QToolButton::clicked, this, [this, id] { push(new EditMemberPage(id), true); });
    for (QToolButton *b : {chat, view, edit})
        buttons->addWidget(b);
    h->addLayout(buttons);
    return card;
}

// Redraws everything from the fields, so it has to be called after they are set. The order of the
// cases matters: loading comes first, then an error without rows, then an empty list and last the
// grid.
void MembersIndexPage::sync() {
    m_wideBar->setVisible(m_wide);
    m_actionRow->setVisible(m_wide);
    m_filterButton->setVisible(!m_wide);
    m_bottomBar->setVisible(!m_wide);
    syncLocks();
    // While loading, the filter and action rows are hidden even in the wide layout, overriding
    // what was set above.
    if (m_loading) {
        m_wideBar->setVisible(false);
        m_actionRow->setVisible(false);
        m_body->setCurrentIndex(0);
        return;
    }
    // The error takes over the page only when there are no rows. With rows present they stay on
    // screen.
    if (m_error && m_rows.isEmpty()) {
        QWidget *old = m_body->widget(2);
        // Only the first line of the message is shown, so "timeout" followed by further lines
        // reads "Error: timeout".
        QWidget *panel =
            parts::errorPanel(QStringLiteral("Error: ") + m_error->section('\n', 0, 0),
                              QStringLiteral("membersError"), QStringLiteral("membersRetry"),
                              [this] { reloadFirstPage(); });
        // Inserting at 2 moves the old panel to 3 and the empty state to 4; removing the old panel
        // moves the empty state back to 3. removeWidget does not delete the widget, so that is
        // done separately.
        m_body->insertWidget(2, panel);
        m_body->removeWidget(old);
        old->deleteLater();
        m_body->setCurrentIndex(2);
        return;
    }
    if (m_rows.isEmpty()) {
        QPushButton *add = nullptr;
        const bool searching = !m_filters.value("search").toString().isEmpty();
        // During a search the button is not built and emptyState receives null, because the hint
        // then is to change the search text.
        if (!searching) {
            add =
                new QPushButton(core::MaterialIcons::icon(QStringLiteral("person_add"), Qt::white),
                                QStringLiteral("Add Member"));
            add->setObjectName(QStringLiteral("emptyAddMember"));
            connect(add, &QPushButton::clicked, this, [this] { push(new AddMemberPage); });
        }
        QWidget *panel =
            parts::emptyState(QStringLiteral("people"), QStringLiteral("No members found"),
                              searching ? QStringLiteral("Try adjusting your search")
                                        : QStringLiteral("Add your first member to get started"),
                              add);
        QWidget *old = m_body->widget(3);
        m_body->insertWidget(3, panel);
        m_body->removeWidget(old);
        old->deleteLater();
        m_body->setCurrentIndex(3);
        return;
    }
    // Read before the grid is replaced and set again afterwards, so that appended rows or a silent
    // refresh do not throw the user back to the top.
    const int scroll = m_scroll->verticalScrollBar()->value();
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(24, 8, 24, 24);
    layout->setSpacing(16);
    const int width = window() ? window()->width() : this->width();
    // In the wide layout, windows from 900 to 999 pixels get one column, from 1000 two and from
    // 1400 three.
    const int columns = !m_wide ? 1 : width >= 1400 ? 3 : width >= 1000 ? 2 : 1;
    // Cards are 3.5 times as wide as tall.
    const int cardWidth = (qMax(width, 400) - 48 - 16 * (columns - 1)) / columns;
    int i = 0;
    for (const QJsonObject &row : std::as_const(m_rows)) {
        QWidget *card = memberCard(row, m_wide);
        // A window of 1400 pixels has three columns: less 48 for the margins and 32 for two gaps,
        // 1320 remain, or 440 per card, which gives a minimum height of 125. Narrow cards use 96.
        card->setMinimumHeight(m_wide ? qMax(96, int(cardWidth / 3.5)) : 96);
        // Fills the grid row by row: with three columns the fifth card has i = 4 and lands in row
        // 1, column 1.
        layout->addWidget(card, i / columns, i % columns);
        ++i;
    }
    // After the loop i is the index of the first free cell, so the label follows directly after
    // the last card.
    if (m_loadingMore) {
        auto *more = new QLabel(QStringLiteral("Loading..."));
        more->setObjectName(QStringLiteral("membersLoadingMore"));
        more->setAlignment(Qt::AlignCenter);
        layout->addWidget(more, i / columns, i % columns);
    }
    // This row lies below the last card and the loading label and takes up spare height, so a
    // short list stays at the top and its cards are not stretched apart.
    layout->setRowStretch(i / columns + 1, 1);
    m_pull->setContent(grid);
    m_scroll->verticalScrollBar()->setValue(scroll);
    m_body->setCurrentIndex(1);
}

} // namespace kelmar::members
