/*
 * Builds the administrator's navigation sidebar with a foldable plan card in its footer, and keeps
 * the plan, the member count and the dues badge current. The constructor takes plan data from a
 * per-user cache or starts the first load; after that, realtime channels trigger the reloads.
 * Loaders write _subscriptionData and _isLoading, syncCard() copies them to the widgets, and
 * _saveCache() stores them for the next sidebar. The owner is told once that initial data is
 * ready, whichever path gets there first. Code that resumes after a wait goes through a guarded
 * pointer, since the sidebar may be gone by then.
 */
#include "features/assoc_admin/widgets/sidebar.h"

#include "core/backend/backend_client.h"
#include "core/backend/table_channels.h"
#include "core/navigation/app_navigator.h"
#include "core/services/own_user_row.h"
#include "core/services/pay_dues_badge_service.h"
#include "core/services/service_support.h"
#include "core/services/ui_cache_manager.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/associations/pages/association_settings_page.h"
#include "features/auth/widgets/progress_ring.h"
#include "features/dashboards/dashboard_motion.h"
#include "features/dashboards/sidebar_pages.h"
#include "features/expenses/pages/expenses_pages.h"
#include "features/finance/pages/finance_pages.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/members/pages/member_directory_pages.h"
#include "features/role_assignment/pages/role_assignment_hub_page.h"
#include "features/voting/pages/voting_hub_page.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kelmar::assoc_admin {

using core::AppTheme;
using core::MaterialIcons;
using dashboards::newPage;
using dashboards::SidebarEntry;

namespace {

// The plan figures last shown to a user, with the association they belong to, so that a rebuilt
// sidebar can skip both the spinner and the association lookup.
struct CacheEntry {
    std::optional<QString> associationId;
    QVariantMap subscriptionData;
};

// Lives for the whole process and is shared by every sidebar built in it. The user id as key keeps
// the figures of different accounts apart.
QHash<QString, CacheEntry> &cacheByUserId() {
    static QHash<QString, CacheEntry> cache;
    return cache;
}

// Set during static initialisation, so the clear function is known before the first sidebar
// exists.
const bool registeredClear = [] {
    UiCacheManager::registerClearFunction(UiCacheManager::Slot::AssocAdminSidebar,
                                          clearAssocAdminSidebarCache);
    return true;
}();

// Stands until a subscription has been read, and stays if the association has none: the card then
// reads "Free Plan" and "0 / 10". The keys are the ones syncCard() and the loaders use.
QVariantMap initialSubscriptionData() {
    return {{QStringLiteral("plan_name"), QStringLiteral("Free Plan")},
            {QStringLiteral("member_limit"), 10},
            {QStringLiteral("current_members"), 0}};
}

// Read twice: the constructor makes the navigation items from it, and _handleNavigation looks up
// the page by label. Labels must therefore stay unique. The numbers do not follow the order of the
// rows, so moving a row must not renumber it.
constexpr SidebarEntry kAssocAdminEntries[] = {
    {"dashboard", "Dashboard", 0},
    {"people", "Members", 1, newPage<members::MembersIndexPage>},
    {"forum", "Community", 24},
    {"verified_user", "Leadership Roles", 19, newPage<role_assignment::RoleAssignmentHubPage>},
    {"pending_actions", "Pending Requests", 2, newPage<members::PendingRequestsPage>},
    {"payments", "Dues & Payments", 3, newPage<finance::FinanceCenterPage, 0>},
    {"account_balance_wallet", "Pay Dues", 20},
    {"event", "Meetings", 4,
     newPage<meetings::MeetingsHubPage, meetings::MeetingsRole::assocAdmin,
             meetings::MeetingsTab::upcoming>},
    {"video_call", "Live Meetings", 22},
    {"volunteer_activism", "Projects", 5, nullptr, true},
    {"photo_library", "Projects Gallery", 6},
    {"how_to_vote", "Elections", 7,
     newPage<voting::VotingHubPage, meetings::MeetingsRole::assocAdmin, voting::VoteTab::all>},
    {"folder", "Documents", 8},
    {"announcement", "Announcements", 9},
    {"bar_chart", "Reports", 10},
    {"shopping_cart", "Expenses", 23, newPage<expenses::ExpensesCenterPage, 3>},
    {"auto_awesome", "Automation", 21},
    {"settings", "Settings", 13, newPage<associations::AssociationSettingsPage>},
    {"school", "Learning Lab", -1},
    {"support_agent", "Support", 17},
};

// The members bar of the plan card.
class FillBar final : public QWidget {
public:
    explicit FillBar(QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("planProgress"));
        setFixedHeight(6);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x7C, 0x3A, 0xED, 40));
        p.drawRoundedRect(rect(), 3, 3);
        // syncCard() sets this dynamic property. Before that it reads as 0 and only the pale track
        // is painted. At 0.3 a bar 200 pixels wide is filled for 60.
        const qreal fill = property("fill").toReal();
        if (fill > 0) {
            p.setBrush(QColor(0x7C, 0x3A, 0xED));
            p.drawRoundedRect(QRectF(0, 0, width() * fill, height()), 3, 3);
        }
    }
};

// Coroutine lambdas must not capture (their captures can die before the frame): the capture
// is passed on as an argument.
QCoro::Task<> markSeen(QPointer<Sidebar> sidebar) {
    // The sidebar may have closed before the navigation code asks for the mark; then there is
    // nothing left to do.
    if (sidebar) {
        QCoro::Task<> mark = sidebar->_markPayDuesBadgeSeen();
        co_await mark;
    }
}

} // namespace

void clearAssocAdminSidebarCache() {
    cacheByUserId().clear();
}

qreal Sidebar::memberFill(int current, int limit) {
    // Keeps a missing or zero limit from becoming a division by zero. Otherwise 3 of 10 gives 0.3,
    // and 12 of 10 is held at 1 so the bar cannot run past its track.
    if (limit <= 0)
        return 0;
    return qBound(0.0, qreal(current) / limit, 1.0);
}

// Builds the toggle and the plan card first and starts loading only at the end. The starting
// figures are set in the initialiser list, so syncCard() has something to show before any read
// returns.
Sidebar::Sidebar(int selectedIndex, std::function<void(int)> onItemSelected,
                 std::function<void()> onInitialDataLoaded, QWidget *parent)
    : NavSidebar(ClientSidebarRole::assocAdmin, dashboards::sidebarNavItems(kAssocAdminEntries),
                 selectedIndex, std::move(onItemSelected), 40, parent)
    , m_onInitialDataLoaded(std::move(onInitialDataLoaded))
    , _subscriptionData(initialSubscriptionData())
    , _payDuesBadgeService(std::make_unique<PayDuesBadgeService>()) {
    (void)registeredClear;
    const auto &palette = AppTheme::current().palette();
    m_toggle = new QPushButton(this);
    m_toggle->setObjectName(QStringLiteral("planToggle"));
    m_toggle->setFlat(true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    connect(m_toggle, &QPushButton::clicked, this,
            [this] { setShowPlanDetails(!_showPlanDetails); });
    footer()->addWidget(m_toggle);

    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("planCard"));
    m_card->setStyleSheet(QStringLiteral("#planCard{border:1px solid %1;border-radius:14px;}")
                              .arg(palette.divider.name()));
    auto *cardColumn = new QVBoxLayout(m_card);
    cardColumn->setContentsMargins(14, 12, 14, 12);
    // The spinner and the content share the card's column; syncCard() shows one of them at a time,
    // depending on _isLoading.
    m_spinner = new auth::ProgressRing(QColor(0x7C, 0x3A, 0xED), 20, m_card);
    m_spinner->setObjectName(QStringLiteral("planSpinner"));
    cardColumn->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_cardContent = new QWidget(m_card);
    auto *content = new QVBoxLayout(m_cardContent);
    content->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QHBoxLayout;
    auto *star = new QLabel(m_cardContent);
    star->setPixmap(MaterialIcons::pixmap(QStringLiteral("star"), 14, QColor(0xF5, 0x9E, 0x0B)));
    caption->addWidget(star);
    caption->addWidget(new QLabel(QStringLiteral("Current Plan"), m_cardContent), 1);
    content->addLayout(caption);
    m_planName = new QLabel(m_cardContent);
    m_planName->setObjectName(QStringLiteral("planName"));
    m_planName->setStyleSheet(QStringLiteral("font-weight:700;font-size:15px;"));
    content->addWidget(m_planName);
    auto *members = new QHBoxLayout;
    members->addWidget(new QLabel(QStringLiteral("Members Used"), m_cardContent), 1);
    m_members = new QLabel(m_cardContent);
    m_members->setObjectName(QStringLiteral("planMembers"));
    members->addWidget(m_members);
    content->addLayout(members);
    m_progress = new FillBar(m_cardContent);
    content->addWidget(m_progress);
    m_planButton = new QPushButton(m_cardContent);
    m_planButton->setObjectName(QStringLiteral("planButton"));
    m_planButton->setCursor(Qt::PointingHandCursor);
    connect(m_planButton, &QPushButton::clicked, this, [this] {
        // The card is folded before the billing page opens, so it is closed when the user comes
        // back.
        setShowPlanDetails(false);
        if (auto *nav = core::AppNavigator::of(this))
            nav->push(dashboards::PlanGate::shared().buildSubscriptionBillingPage());
    });
    content->addWidget(m_planButton);
    cardColumn->addWidget(m_cardContent);
    footer()->addWidget(m_card);
    // The turn is kept in a member because syncCard() also redraws the arrow, and must do so at
    // the angle the motion has reached.
    m_arrowMotion = new dashboards::Motion(this, [this](qreal turn) {
        m_arrowTurn = turn;
        syncArrow();
    });
    m_revealMotion = new dashboards::Motion(this, [this](qreal t) { stepReveal(t); });

    // Widgets and motions have to exist by now: a task runs as soon as it is called and can reach
    // syncCard() before this constructor returns.
    _currentUserId = service_support::signedInUserId(nullptr);
    const auto cached =
        _currentUserId ? cacheByUserId().constFind(*_currentUserId) : cacheByUserId().constEnd();
    if (cached != cacheByUserId().constEnd()) {
        // The association id has to be in place before the channels are opened and the reload
        // starts, since both do nothing without it.
        _associationId = cached->associationId;
        _subscriptionData = cached->subscriptionData;
        _isLoading = false;
        _setupRealtimeSubscriptions();
        auto badge = _loadPayDuesBadge();
        Q_UNUSED(badge);
        // Silent, so the cached figures stay visible instead of giving way to the spinner.
        auto load = _loadSubscriptionData(true);
        Q_UNUSED(load);
        // Cached data is ready before anything has been painted, so the owner is told after the
        // first frame. If the reload finishes earlier, it reports first and the later call does
        // nothing.
        m_notifyAfterFrame = true;
    } else {
        auto badge = _loadPayDuesBadge();
        Q_UNUSED(badge);
        // Without a cache entry the association is still unknown, so the channels are opened only
        // after it has been read.
        auto init = _initializeAndSubscribe();
        Q_UNUSED(init);
    }
    syncCard();
}

// The channels are opened by _setupRealtimeSubscriptions() and belong to this sidebar, so they are
// closed with it.
Sidebar::~Sidebar() {
    core::closeChannel(_usersChannel);
    core::closeChannel(_subscriptionsChannel);
    core::closeChannel(_memberInvoicesChannel);
}

bool Sidebar::isPremiumPlan() const {
    // Decided from the displayed plan name, ignoring case, so "Premium Annual" counts as premium.
    // The starting "Free Plan" does not.
    return _subscriptionData.value(QStringLiteral("plan_name"))
        .toString()
        .toLower()
        .contains(QLatin1String("premium"));
}

void Sidebar::setShowPlanDetails(bool show) {
    // True only on the change from hidden to shown, so asking again for an open card does not
    // replay the motion.
    const bool opening = show && !_showPlanDetails;
    _showPlanDetails = show;
    if (opening) {
        // The arrow's motion counts in whole turns: 0.5 is 180 degrees.
        m_arrowMotion->play(0, 0.5, dashboards::motion::planArrowTurnMs, QEasingCurve::Linear);
        m_revealMotion->play(0, 1, dashboards::motion::planCardRevealMs, QEasingCurve::InOutCubic);
    } else if (!show) {
        // Closing is immediate, and a reveal still running must not bring the card back.
        m_arrowMotion->play(m_arrowTurn, 0, 0, QEasingCurve::Linear);
        // Played to 1, not back to 0, because at 1 stepReveal() removes the height limit and the
        // fade. The card is hidden by syncCard() below.
        m_revealMotion->play(0, 1, 0, QEasingCurve::Linear);
    }
    syncCard();
}

// One step of the reveal, with t from 0 to 1. Height and opacity grow together: at 0.5 a card that
// wants 160 pixels is limited to 80 and half transparent.
void Sidebar::stepReveal(qreal t) {
    if (t >= 1) {
        // Lifted at the end so the card can grow later, for instance when the spinner gives way to
        // the taller content.
        m_card->setMaximumHeight(QWIDGETSIZE_MAX);
        // Qt deletes the installed effect here, which is why the next reveal has to look for one
        // and make it again.
        m_card->setGraphicsEffect(nullptr);
        return;
    }
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_card->graphicsEffect());
    if (!fade) {
        fade = new QGraphicsOpacityEffect(m_card);
        m_card->setGraphicsEffect(fade);
    }
    fade->setOpacity(t);
    // The size hint is asked at each step, so a card whose content changes during the reveal still
    // ends at its full height.
    m_card->setMaximumHeight(int(t * m_card->sizeHint().height()));
}

void Sidebar::syncArrow() {
    // The up arrow turns by half a turn, so it points down once the card is shown.
    const QPixmap up = MaterialIcons::pixmap(QStringLiteral("keyboard_arrow_up"), 20,
                                             AppTheme::current().palette().mutedText());
    // Created in device pixels and given the same pixel ratio as the source, so that the painter
    // below works in logical units and the icon stays sharp on high-density screens.
    QPixmap turned(up.size());
    turned.setDevicePixelRatio(up.devicePixelRatio());
    // A new pixmap has undefined content, so it is cleared before the arrow is drawn over it.
    turned.fill(Qt::transparent);
    QPainter p(&turned);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF size = up.deviceIndependentSize();
    // Moves the origin to the centre, turns, and moves it back, so the arrow spins in place.
    // Rotating alone would swing it around the top left corner.
    p.translate(size.width() / 2, size.height() / 2);
    p.rotate(m_arrowTurn * 360);
    p.translate(-size.width() / 2, -size.height() / 2);
    p.drawPixmap(0, 0, up);
    // Painting is ended before the pixmap is handed to the icon, which must not copy it while a
    // painter is active.
    p.end();
    m_toggle->setIcon(QIcon(turned));
}

// Brings every widget of the card in line with the members. It starts no reads, so it can be
// called after each change of state, and it has to be, because nothing here updates by itself.
void Sidebar::syncCard() {
    m_toggle->setText(_showPlanDetails ? QStringLiteral("Hide Plan Details")
                                       : QStringLiteral("Show Plan Details"));
    syncArrow();
    m_card->setVisible(_showPlanDetails);
    m_spinner->setVisible(_isLoading);
    m_cardContent->setVisible(!_isLoading);
    const int current = _subscriptionData.value(QStringLiteral("current_members")).toInt();
    const int limit = _subscriptionData.value(QStringLiteral("member_limit")).toInt();
    m_planName->setText(_subscriptionData.value(QStringLiteral("plan_name")).toString());
    // A limit of 999999 or more stands for no limit, which the plans call "Unlimited".
    m_members->setText(QString::number(current) + QStringLiteral(" / ") +
                       (limit >= 999999 ? QStringLiteral("Unlimited") : QString::number(limit)));
    // Changing a dynamic property does not repaint the bar, so update() has to follow. With 25 of
    // 100 members the text is "25 / 100" and the fill 0.25.
    m_progress->setProperty("fill", memberFill(current, limit));
    m_progress->update();
    m_planButton->setText(isPremiumPlan() ? QStringLiteral("Manage Plan")
                                          : QStringLiteral("Upgrade Plan"));
}

void Sidebar::paintEvent(QPaintEvent *event) {
    NavSidebar::paintEvent(event);
    if (!m_notifyAfterFrame)
        return;
    // Cleared before the timer is set, so later repaints do not queue another report.
    m_notifyAfterFrame = false;
    QPointer<Sidebar> self(this);
    // A zero timer fires from the event loop after this paint has returned, so the owner's
    // callback never runs in the middle of painting.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->_notifyInitialDataLoaded();
    });
}

// The first load when nothing is cached: find the user's association, load its plan figures, then
// open the realtime channels. The order matters, since both later steps depend on the association
// id.
QCoro::Task<> Sidebar::_initializeAndSubscribe() {
    QPointer<Sidebar> self(this);
    try {
        if (!_currentUserId)
            co_return;
        auto readOwnUserRowTask = core::readOwnUserRow(
            core::BackendClient::instance(), *_currentUserId, QStringLiteral("association_id"));
        const std::optional<QJsonObject> row = co_await readOwnUserRowTask;
        if (!self || !row)
            co_return;
        const QJsonValue association = row->value(QLatin1String("association_id"));
        if (!association.isString())
            co_return;
        self->_associationId = association.toString();
        QCoro::Task<> load = self->_loadSubscriptionData();
        co_await load;
        // Loading handles its own read errors, so the channels are opened even when the plan could
        // not be read. The report that follows does nothing if the load has already made it.
        if (self) {
            self->_setupRealtimeSubscriptions();
            self->_notifyInitialDataLoaded();
        }
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error initializing: "),
                                      std::current_exception());
        // A failed lookup still ends the spinner and reports to the owner, so a screen waiting for
        // this sidebar is not held up by the error.
        if (self) {
            self->_isLoading = false;
            self->syncCard();
            self->_notifyInitialDataLoaded();
        }
    }
}

// Counts the rows that come back and selects just the ids to keep the answer small. The id is
// taken by value, so the coroutine has its own copy and does not depend on the sidebar while it
// waits.
QCoro::Task<int> Sidebar::countActiveMembers(QString associationId) {
    auto query = core::BackendClient::instance()
                     .from(QStringLiteral("users"))
                     .select(QStringLiteral("id"))
                     .eq(QStringLiteral("association_id"), associationId)
                     .eq(QStringLiteral("is_active"), true);
    const QJsonArray rows = co_await query.rows();
    co_return int(rows.size());
}

QCoro::Task<> Sidebar::_loadSubscriptionData(bool silent) {
    if (!_associationId)
        co_return;
    QPointer<Sidebar> self(this);
    // A local copy, so the query does not reach into the sidebar once the waiting has begun.
    const QString associationId = *_associationId;
    // An ordinary load swaps the content for the spinner; a silent one leaves the figures on
    // screen until new ones are ready.
    if (!silent) {
        _isLoading = true;
        syncCard();
    }
    try {
        auto query = core::BackendClient::instance()
                         .from(QStringLiteral("subscriptions"))
                         .select(QStringLiteral("*, plan:plan_id(*)"))
                         .eq(QStringLiteral("association_id"), associationId);
        // The member count is asked beside the subscription, not after it.
        QCoro::Task<std::optional<QJsonObject>> reading = query.maybeSingle();
        QCoro::Task<int> counting = countActiveMembers(associationId);
        // Both answers are awaited before anything is stored, so plan and count change together.
        // If either read fails, the earlier figures stay.
        const std::optional<QJsonObject> row = co_await reading;
        const int count = co_await counting;
        if (row) {
            const QJsonValue plan = row->value(QLatin1String("plan"));
            // Thrown to the handler below, which logs it and keeps the earlier figures, so a row
            // without its joined plan does not replace them with blanks.
            if (!plan.isObject())
                throw std::runtime_error("the subscription has no plan");
            const QString planName =
                plan.toObject().value(QLatin1String("display_name")).toString();
            const int limit = row->value(QLatin1String("member_limit")).toInt();
            if (!self)
                co_return;
            // The whole map is replaced, so it must carry every key syncCard() reads.
            self->_subscriptionData = {{QStringLiteral("plan_name"), planName},
                                       {QStringLiteral("member_limit"), limit},
                                       {QStringLiteral("current_members"), count}};
            self->_isLoading = false;
            self->syncCard();
            // Only a complete answer is cached here; a missing row or an error leaves the user's
            // entry as it was.
            self->_saveCache();
            self->_notifyInitialDataLoaded();
            co_return;
        }
        // No subscription row is not an error: the figures held so far stay, which after a first
        // load means the free plan defaults.
        if (self) {
            self->_isLoading = false;
            self->syncCard();
            self->_notifyInitialDataLoaded();
        }
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading subscription data: "),
                                      std::current_exception());
        if (self) {
            self->_isLoading = false;
            self->syncCard();
            self->_notifyInitialDataLoaded();
        }
    }
}

// Runs when the subscriptions channel reports a change. The load is not silent, so an open card
// shows the spinner until the new plan has arrived.
QCoro::Task<> Sidebar::_refreshSubscriptionData() {
    if (_associationId) {
        QCoro::Task<> load = _loadSubscriptionData();
        co_await load;
    }
}

// The lighter reload behind the users channel: it replaces just the member count and shows no
// spinner. On failure the old count stays.
QCoro::Task<> Sidebar::_refreshMemberCount() {
    if (!_associationId)
        co_return;
    QPointer<Sidebar> self(this);
    try {
        QCoro::Task<int> counting = countActiveMembers(*_associationId);
        const int count = co_await counting;
        if (!self)
            co_return;
        // Plan name and limit are left alone: with a limit of 10, a new count of 4 turns "3 / 10"
        // into "4 / 10".
        self->_subscriptionData[QStringLiteral("current_members")] = count;
        self->syncCard();
        self->_saveCache();
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error refreshing member count: "),
                                      std::current_exception());
    }
}

// Errors are swallowed because the badge is only a hint; it then stays as it was.
QCoro::Task<> Sidebar::_loadPayDuesBadge() {
    QPointer<Sidebar> self(this);
    try {
        QCoro::Task<bool> asking = _payDuesBadgeService->shouldShowForCurrentUser();
        const bool show = co_await asking;
        if (self)
            self->setPayDuesBadge(show);
    } catch (...) {
    }
}

// The badge is switched off only after the service has finished marking it. Nothing is caught
// here, so a failure reaches the awaiting caller and the badge stays.
QCoro::Task<> Sidebar::_markPayDuesBadgeSeen() {
    QPointer<Sidebar> self(this);
    QCoro::Task<> marking = _payDuesBadgeService->markSeenForCurrentUser();
    co_await marking;
    if (self)
        self->setPayDuesBadge(false);
}

void Sidebar::_saveCache() {
    // Without a signed-in user there is no key to store under.
    if (!_currentUserId)
        return;
    cacheByUserId().insert(*_currentUserId, {_associationId, _subscriptionData});
}

void Sidebar::_notifyInitialDataLoaded() {
    if (_initialDataNotified)
        return;
    // Set before the callback runs, so a callback that leads back here finds the report already
    // made.
    _initialDataNotified = true;
    if (m_onInitialDataLoaded)
        m_onInitialDataLoaded();
}

// Opens one channel per watched table, at most once per sidebar. Both the cached start and the
// first load come through here, and neither gets past the check without an association id.
void Sidebar::_setupRealtimeSubscriptions() {
    if (!_associationId || _realtimeInitialized)
        return;
    _realtimeInitialized = true;
    QPointer<Sidebar> self(this);
    // The handlers ignore the content of a change and read the current state again. They hold a
    // guarded pointer, so a message arriving after the sidebar has gone does nothing.
    _usersChannel = core::openTableChannel(QString::fromLatin1(kUsersChannel),
                                           QStringLiteral("users"), [self](const auto &) {
                                               if (self) {
                                                   auto run = self->_refreshMemberCount();
                                                   Q_UNUSED(run);
                                               }
                                           });
    _subscriptionsChannel =
        core::openTableChannel(QString::fromLatin1(kSubscriptionsChannel),
                               QStringLiteral("subscriptions"), [self](const auto &) {
                                   if (self) {
                                       auto run = self->_refreshSubscriptionData();
                                       Q_UNUSED(run);
                                   }
                               });
    // An invoice change can alter whether dues are owed, so the service is asked again about the
    // badge.
    _memberInvoicesChannel =
        core::openTableChannel(QString::fromLatin1(kMemberInvoicesChannel),
                               QStringLiteral("member_invoices"), [self](const auto &) {
                                   if (self) {
                                       auto run = self->_loadPayDuesBadge();
                                       Q_UNUSED(run);
                                   }
                               });
}

// Packs what the shared navigation code needs into a route and leaves the decision to it. The
// sidebar contributes its role, its page table and the way to mark the dues badge as seen.
QCoro::Task<> Sidebar::_handleNavigation(QString label, int index) {
    QPointer<Sidebar> self(this);
    dashboards::NavigationRoute route;
    route.role = ClientSidebarRole::assocAdmin;
    route.context = this;
    route.mayUpgrade = true;
    // An ordinary lambda that calls the coroutine and returns its task. The pointer travels as an
    // argument into the coroutine's own frame, so it outlives the route.
    route.markPayDuesSeen = [self] {
        return markSeen(self);
    };
    route.onItemSelected = m_onItemSelected;
    // Looks in the same table the items were made from, so a new entry needs no change here.
    route.pageFor = [](const QString &label) {
        return dashboards::sidebarPage(kAssocAdminEntries, label);
    };
    QCoro::Task<> run = dashboards::handleSidebarNavigation(std::move(route), label, index);
    co_await run;
}

} // namespace kelmar::assoc_admin
