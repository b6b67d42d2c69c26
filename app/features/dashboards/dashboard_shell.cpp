/*
 * Builds the page around a role's sidebar, top bar and content and drives its life. The
 * constructor starts presence tracking and a loading timer, the first show builds the page, and a
 * queued call then starts the first refresh. Parts report back by key, and once the required keys
 * are in, or the timer fires, the loading overlay is lifted. A theme switch, a crossing of the
 * narrow width or a whole-page refresh throws the page away and builds it again, while the
 * selected index, the ready keys and the overlay stay with the shell. Callbacks hold the shell
 * through a QPointer, since it can be deleted while they wait.
 */
#include "features/dashboards/dashboard_shell.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/window_frame.h"
#include "core/services/own_user_row.h"
#include "core/services/presence_service.h"
#include "core/services/refresh_service.h"
#include "core/services/service_support.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_follower.h"
#include "core/time/association_time.h"
#include "core/widgets/pull_to_refresh.h"
#include "core/widgets/window_title_bar.h"
#include "features/auth/widgets/progress_ring.h"
#include "features/dashboards/dashboard_motion.h"
#include "features/dashboards/home_column.h"
#include "features/inactive_user/pages/inactive_user_support_page.h"
#include "features/inactive_user/services/inactive_user_support_service.h"
#include "features/support/pages/support_center_page.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

namespace kelmar::dashboards {

using core::AppTheme;

const QString DashboardShell::kRefreshErrorText =
    QStringLiteral("Failed to refresh. Please try again.");

namespace {

// The constructor adds to this set and the destructor removes from it, so during a change of
// dashboard the old one can see that its replacement already exists.
QSet<const DashboardShell *> &liveDashboards() {
    static QSet<const DashboardShell *> live;
    return live;
}

// Swallows every pointer event over the page while the first load runs.
class LoadingOverlay final : public QWidget {
public:
    explicit LoadingOverlay(QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("dashboardLoadingOverlay"));
        setAttribute(Qt::WA_NoMousePropagation);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new auth::ProgressRing(QColor(0x7C, 0x3A, 0xED), 40, this), 0,
                          Qt::AlignCenter);
    }

protected:
    bool event(QEvent *e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            e->accept();
            // Returning without the base class ends the event here. Other events, layout and
            // painting among them, still need QWidget's handling and take the default branch.
            return true;
        default:
            return QWidget::event(e);
        }
    }
};

// The narrow layout's drawer: the sidebar in a raised panel of 85 % of the width that slides in
// from the left over a scrim that fades in and closes the drawer when pressed.
class DrawerHost final : public QWidget {
public:
    static constexpr int kElevation = 16;

    DrawerHost(QWidget *parent, std::function<void()> onScrim)
        : QWidget(parent)
        , m_onScrim(std::move(onScrim)) {
        setObjectName(QStringLiteral("dashboardDrawer"));
        setAttribute(Qt::WA_NoMousePropagation);
        m_panel = new QWidget(this);
        m_panel->setObjectName(QStringLiteral("dashboardDrawerPanel"));
        m_panel->setAutoFillBackground(true);
        auto *shadow = new QGraphicsDropShadowEffect(m_panel);
        // An elevation of 16 gives a blur radius of 32 and a downward offset of 8.
        shadow->setBlurRadius(2 * kElevation);
        shadow->setOffset(0, kElevation / 2);
        shadow->setColor(QColor(0, 0, 0, 90));
        m_panel->setGraphicsEffect(shadow);
        auto *layout = new QVBoxLayout(m_panel);
        layout->setContentsMargins(0, 0, 0, 0);
        // Each animation step changes one number, m_open. place() derives the panel's position
        // from it and update() repaints the scrim with the matching opacity.
        m_openMotion = new Motion(this, [this](qreal t) {
            m_open = t;
            place();
            update();
        });
    }
    QWidget *panel() const { return m_panel; }
    // 0 while closed, 1 once fully open.
    qreal openness() const { return m_open; }
    void open() { m_openMotion->play(0, 1, motion::drawerOpenMs, QEasingCurve::OutCubic); }
    // At a parent width of 400 the panel is 340 wide. Its left edge is at -340 when m_open is 0,
    // at -170 when it is 0.5 and at 0 when it is 1. The host is in no layout, so this must also
    // run whenever the parent is resized.
    void place() {
        setGeometry(parentWidget()->rect());
        const int w = int(width() * 0.85);
        // The sidebar it holds fills it: no blank band beside a sidebar of the desktop's width.
        for (QWidget *held :
             m_panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            held->setFixedWidth(w);
        m_panel->setGeometry(int(-w * (1 - m_open)), 0, w, height());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // Fully open, the alpha is int(0.54 * 255) = 137; halfway it is 68.
        p.fillRect(rect(), QColor(0, 0, 0, int(0.54 * 255 * m_open)));
    }
    void mousePressEvent(QMouseEvent *e) override {
        // A press on the panel is swallowed without closing. One beside it queues the callback, so
        // the drawer is not taken down inside its own mouse handler; with the parent as context,
        // the call is dropped if the parent is destroyed first.
        if (!m_panel->geometry().contains(e->pos()) && m_onScrim)
            QTimer::singleShot(0, parentWidget(), m_onScrim);
        e->accept();
    }

private:
    std::function<void()> m_onScrim;
    QWidget *m_panel;
    Motion *m_openMotion;
    qreal m_open = 0;
};

// Coroutine lambdas must not capture (their captures can die before the frame): these take
// what the lambdas would capture as arguments.
QCoro::Task<> refreshAllOf(QPointer<DashboardShell> shell) {
    // The pointer is empty when the shell was destroyed before the pull was handled; the task then
    // ends at once.
    if (shell) {
        QCoro::Task<> all = shell->_refreshAllData();
        co_await all;
    }
}

// The text is taken by value so that the coroutine frame owns it during the wait. The timer is a
// local of the same frame and lives until the wait is over.
QCoro::Task<> refreshStep(QString debugLine) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(DashboardShell::refreshStepDelay());
    co_await timer;
    qCDebug(service_support::debugConsole).noquote() << debugLine;
}

} // namespace

// Returns a reference so that callers can change the value. The constructor reads it, so a change
// reaches dashboards made afterwards, not those already waiting.
std::chrono::milliseconds &DashboardShell::initialLoadingTimeout() {
    static std::chrono::milliseconds d{4000};
    return d;
}

std::chrono::milliseconds &DashboardShell::refreshStepDelay() {
    static std::chrono::milliseconds d{1000};
    return d;
}

// Compares addresses without touching the objects, so a destructor may pass its own `this`. With
// null, any live dashboard counts.
bool DashboardShell::anotherDashboardAlive(const DashboardShell *except) {
    for (const DashboardShell *d : liveDashboards())
        if (d != except)
            return true;
    return false;
}

// `hasOpenedOnce` is kept as a reference, so the variable must outlive the shell. _refreshOnOpen()
// reads and sets it, which lets the knowledge of a first opening survive this object.
DashboardShell::DashboardShell(DashboardShellSetup setup, bool &hasOpenedOnce, QWidget *parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
    , m_hasOpenedOnce(hasOpenedOnce)
    , m_refreshService(std::make_unique<RefreshService>()) {
    setObjectName(m_setup.className);
    setProperty(core::AppNavigator::ownTitleBarProperty, true);
    liveDashboards().insert(this);
    if (m_setup.checksInactiveUser)
        m_inactiveService = std::make_unique<InactiveUserSupportService>();
    // The wide layout requires "sidebar". A sidebar that does not report is counted as ready here;
    // otherwise the overlay would stay until the time-out.
    if (!m_setup.sidebarReports)
        m_readyParts << QStringLiteral("sidebar");
    setAutoFillBackground(true);
    // Every part is made in the colours of the theme in force: a switch builds them again, as a
    // change of layout does.
    core::followTheme(this, [this] {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, AppTheme::current().palette().background);
        setPalette(pal);
        // Until the first show there is no page to rebuild, and a call then sets the background
        // alone.
        if (m_built)
            build();
    });

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &DashboardShell::onApplicationStateChanged);
    _startPresenceTracking();
    m_initialLoadingTimer = new QTimer(this);
    m_initialLoadingTimer->setSingleShot(true);
    m_initialLoadingTimer->setInterval(initialLoadingTimeout());
    connect(m_initialLoadingTimer, &QTimer::timeout, this,
            [this] { _releaseInitialLoading(true); });
    // The time-out runs from construction, not from the first show.
    m_initialLoadingTimer->start();

    // Made before any page exists, because build() ends by setting this overlay's visibility and
    // geometry.
    m_overlay = new LoadingOverlay(this);
}

DashboardShell::~DashboardShell() {
    liveDashboards().remove(this);
    // Any stop ends presence for everyone: a dashboard that leaves after its replacement
    // started must not take the user offline.
    if (!anotherDashboardAlive(this))
        PresenceService::instance().stopTracking();
}

PullToRefresh *DashboardShell::home() const {
    return m_home;
}

WindowTitleBar *DashboardShell::titleBar() const {
    return m_titleBar;
}

// Gives the full set for the current layout, including keys that are ready already. With "topbar"
// alone in the setup, the wide layout yields "sidebar", "topbar" and the narrow one "topbar".
QStringList DashboardShell::requiredParts() const {
    QStringList parts = m_setup.requiredParts;
    if (!m_isMobileLayout)
        parts.prepend(QStringLiteral("sidebar"));
    return parts;
}

// Reports are ignored while a section other than index 0 is selected, and so are repeats. Keys
// stay recorded across rebuilds, so a part that is made again need not report a second time.
void DashboardShell::_markDashboardPartReady(const QString &partKey) {
    if (m_selectedIndex != 0 || m_readyParts.contains(partKey))
        return;
    m_readyParts << partKey;
    for (const QString &key : requiredParts())
        if (!m_readyParts.contains(key))
            return;
    _releaseInitialLoading();
}

// Works once: nothing sets m_isInitialLoading back to true. The timer passes `force`, which ends
// the loading state even while another section is selected.
void DashboardShell::_releaseInitialLoading(bool force) {
    if (!m_isInitialLoading || (!force && m_selectedIndex != 0))
        return;
    m_isInitialLoading = false;
    m_initialLoadingTimer->stop();
    // The row the sign-in read served this first load; later reads see the row as it is.
    core::releaseSignInUserRow();
    syncOverlay();
}

// Choosing another section hides the overlay without ending the load; going back to index 0 shows
// it again if the load is still running.
void DashboardShell::syncOverlay() {
    const bool up = m_isInitialLoading && m_selectedIndex == 0;
    m_overlay->setVisible(up);
    if (up)
        layoutOverlays();
}

// The drawer and the overlay belong to no layout and are sized by hand. The cast holds because
// openDrawer() stores a DrawerHost in m_drawer. The overlay is raised last to lie above the
// drawer.
void DashboardShell::layoutOverlays() {
    if (m_drawer)
        static_cast<DrawerHost *>(m_drawer.data())->place();
    m_overlay->setGeometry(rect());
    m_overlay->raise();
}

std::function<void()> DashboardShell::sidebarReport() {
    if (!m_setup.sidebarReports)
        return {};
    QPointer<DashboardShell> self(this);
    return [self] {
        if (self)
            self->_markDashboardPartReady(QStringLiteral("sidebar"));
    };
}

// Serves both the wide layout's column and the drawer, so selection and reporting work the same in
// either place.
DashboardSidebar *DashboardShell::makeSidebar() {
    QPointer<DashboardShell> self(this);
    return buildSidebar(
        m_selectedIndex,
        [self](int index) {
            if (self)
                self->updateSelectedIndex(index);
        },
        sidebarReport());
}

void DashboardShell::build() {
    // Set before anything is made, since the top bar, the content and requiredParts() all depend
    // on the layout chosen here.
    m_isMobileLayout = width() < kNarrowBelow;
    m_built = true;
    // The drawer is a child of the shell, not of the page, so deleting the page would leave it
    // standing.
    closeDrawer();
    // Takes the old bars, sidebar and home view with it, and their QPointers become null.
    // m_topBarSlot is a raw pointer and is set again below before rebuildTopBar() uses it.
    delete m_page;
    m_sidebar = nullptr;
    m_titleBar = nullptr;
    m_page = new QWidget(this);
    m_page->setObjectName(QStringLiteral("dashboardPage"));
    auto *column = new QVBoxLayout(m_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const auto &palette = AppTheme::current().palette();
    const QColor surface = palette.isDark() ? QColor("#121417") : QColor(Qt::white);
    QPointer<DashboardShell> self(this);
    m_home = new PullToRefresh([self] { return refreshAllOf(self); });
    m_home->setObjectName(QStringLiteral("dashboardHome"));
    m_home->setColors(QColor(0x7C, 0x3A, 0xED), surface);

    auto *main = new QWidget;
    auto *mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    // The top bar has a layout of its own so that rebuildTopBar() can swap it without moving the
    // home view.
    m_topBarSlot = new QVBoxLayout;
    m_topBarSlot->setContentsMargins(0, 0, 0, 0);
    mainColumn->addLayout(m_topBarSlot);
    mainColumn->addWidget(m_home, 1);

    if (m_isMobileLayout) {
        // The frameless window keeps its move area and buttons in the narrow layout too.
        m_titleBar = WindowTitleBar::compact(m_page);
        column->addWidget(m_titleBar);
        column->addWidget(main, 1);
    } else {
        m_titleBar = new WindowTitleBar(
            [self] {
                // The title bar is rebuilt by the refresh: leave its click handler first.
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->_refreshWholePage();
                });
            },
            [self] {
                if (self)
                    self->_toggleFullscreen();
            },
            m_page);
        column->addWidget(m_titleBar);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // In the narrow layout openDrawer() makes the sidebar instead, and m_sidebar stays null
        // until then.
        m_sidebar = makeSidebar();
        row->addWidget(m_sidebar);
        row->addWidget(main, 1);
        column->addLayout(row, 1);
    }
    static_cast<QVBoxLayout *>(layout())->addWidget(m_page);
    rebuildTopBar();
    rebuildContent();
    // The new page was created after the overlay and therefore stacks above it; this raises the
    // overlay again while the first load lasts.
    syncOverlay();
}

void DashboardShell::rebuildTopBar() {
    if (!m_topBarSlot)
        return;
    delete m_topBar;
    QPointer<DashboardShell> self(this);
    // Stays empty in the wide layout, where there is no drawer to open.
    std::function<void()> onMenu;
    if (m_isMobileLayout)
        onMenu = [self] {
            if (self)
                self->openDrawer();
        };
    m_topBar = buildTopBar(m_isMobileLayout, onMenu, [self] {
        if (self)
            self->_markDashboardPartReady(QStringLiteral("topbar"));
    });
    m_topBarSlot->addWidget(m_topBar);
}

void DashboardShell::rebuildContent() {
    if (!m_home)
        return;
    QPointer<DashboardShell> self(this);
    // Remembers which side of the limit the content was built for, so that resizeEvent() can tell
    // when it has to be rebuilt.
    m_contentWide = width() >= HomeColumn::kWideFrom;
    m_content =
        buildContent(m_selectedIndex, m_isMobileLayout, width(), [self](const QString &key) {
            if (self)
                self->_markDashboardPartReady(key);
        });
    m_home->setContent(m_content);
}

// The support entry pushes a page and leaves the selection as it was. Choosing the section already
// shown just closes the drawer.
void DashboardShell::updateSelectedIndex(int index) {
    if (index == m_setup.supportIndex) {
        closeDrawer();
        if (auto *nav = core::AppNavigator::of(this))
            nav->push(new support::SupportCenterPage);
        return;
    }
    const bool changed = index != m_selectedIndex;
    // Stored before the calls below, because rebuildContent() and syncOverlay() read it.
    m_selectedIndex = index;
    if (changed) {
        if (m_sidebar)
            m_sidebar->setSelectedIndex(index);
        rebuildContent();
        syncOverlay();
    }
    // Comes last because the choice may have been made in the drawer's own sidebar, which is still
    // updated above.
    closeDrawer();
}

QCoro::Task<> DashboardShell::_refreshData() {
    QPointer<DashboardShell> self(this);
    const QString line = m_setup.debugLine;
    RefreshService *service = m_refreshService.get();
    // The lambda is no coroutine itself: it hands its capture to refreshStep() as an argument, so
    // the text does not depend on the lambda staying alive.
    auto load = [line] {
        return refreshStep(line);
    };
    // The message passed in is ignored in favour of the fixed text. Without a navigator no label
    // is created.
    auto onError = [self](const QString &) {
        if (!self)
            return;
        if (auto *nav = core::AppNavigator::of(self)) {
            auto *bar = new QLabel(kRefreshErrorText);
            bar->setObjectName(QStringLiteral("refreshErrorSnackBar"));
            bar->setStyleSheet(QStringLiteral(
                "background:#EF4444;color:white;padding:12px 16px;border-radius:8px;"));
            nav->showSnackBar(bar, kRefreshErrorDuration);
        }
    };
    QCoro::Task<> run = service->refreshDashboard(load, onError, [] {});
    co_await run;
}

QCoro::Task<> DashboardShell::_refreshAllData(bool rereadSettings) {
    // Every date on the dashboard is shown on the association's clock and in its formats: once
    // they are first known, or changed since they were, the page is built again with them.
    QPointer<DashboardShell> self(this);
    // Copied before the wait, to be compared with the settings in force after it.
    const core::AssociationTimeSettings shown = core::AssociationTime::settings();
    QCoro::Task<> settings =
        rereadSettings ? core::AssociationTime::reload() : core::AssociationTime::ensureLoaded();
    co_await settings;
    if (!self)
        co_return;
    if (!(core::AssociationTime::settings() == shown)) {
        // Passing false makes the nested run use ensureLoaded() instead of reading the settings
        // again. That run also does the refresh step, so this one can end here.
        _refreshWholePage(false);
        co_return;
    }
    ++m_topBarVersion;
    rebuildTopBar();
    QCoro::Task<> step = _refreshData();
    co_await step;
}

// With unchanged settings m_pageVersion rises by 1 and m_topBarVersion by 2: build() makes one top
// bar and _refreshAllData() replaces it. The task is not awaited; a QCoro coroutine runs on after
// its Task object is dropped.
void DashboardShell::_refreshWholePage(bool rereadSettings) {
    ++m_pageVersion;
    ++m_topBarVersion;
    build();
    auto started = _refreshAllData(rereadSettings);
    Q_UNUSED(started);
}

QCoro::Task<> DashboardShell::_refreshOnOpen() {
    if (m_hasOpenedOnce) {
        QCoro::Task<> step = _refreshData();
        co_await step;
        co_return;
    }
    // Set before the wait, so that a dashboard opened meanwhile takes the short way above, which
    // keeps its top bar and does the refresh step alone.
    m_hasOpenedOnce = true;
    QCoro::Task<> all = _refreshAllData(false);
    co_await all;
}

void DashboardShell::_toggleFullscreen() {
    m_isFullscreen = !m_isFullscreen;
    platform::windowFrame().setFullScreen(m_isFullscreen);
}

void DashboardShell::_startPresenceTracking() {
    if (const auto me = service_support::signedInUserId(nullptr))
        PresenceService::instance().startTracking(*me);
}

// Roles without the check have no service and leave at once. After a redirect the flag prevents a
// second one from later activations.
QCoro::Task<> DashboardShell::_checkInactiveUserAccess() {
    if (!m_inactiveService || m_inactiveRedirectDone)
        co_return;
    QPointer<DashboardShell> self(this);
    std::optional<InactiveUserSupportData> data;
    try {
        QCoro::Task<std::optional<InactiveUserSupportData>> lookup =
            m_inactiveService->fetchBlockedSupportDataIfAny();
        data = co_await lookup;
    } catch (...) {
        // A failed lookup leaves the user on the dashboard and the flag unset, so the next
        // activation asks again.
        co_return;
    }
    if (!self || !data)
        co_return;
    self->m_inactiveRedirectDone = true;
    if (auto *nav = core::AppNavigator::of(self))
        nav->pushAndRemoveUntil(new InactiveUserSupportPage(*data), {}, core::removeEveryRoute());
}

// Runs the inactive-user check, the refresh step and presence again on return to the application.
// It does nothing when the application leaves the active state or nobody is signed in.
void DashboardShell::onApplicationStateChanged(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive)
        return;
    const auto me = service_support::signedInUserId(nullptr);
    if (!me)
        return;
    if (m_setup.checksInactiveUser) {
        auto check = _checkInactiveUserAccess();
        Q_UNUSED(check);
    }
    _setSystemUIOverlay();
    auto refresh = _refreshData();
    Q_UNUSED(refresh);
    PresenceService::instance().startTracking(*me);
}

void DashboardShell::openDrawer() {
    if (m_drawer || !m_isMobileLayout)
        return;
    QPointer<DashboardShell> self(this);
    auto *host = new DrawerHost(this, [self] {
        if (self)
            self->closeDrawer();
    });
    m_drawer = host;
    m_sidebar = makeSidebar();
    host->panel()->layout()->addWidget(m_sidebar);
    // The sidebar must be in the panel by now, since place() gives the widgets it finds there
    // their width.
    host->place();
    host->show();
    host->open();
    m_overlay->raise();
}

void DashboardShell::closeDrawer() {
    if (!m_drawer)
        return;
    // In the wide layout m_sidebar is the page's own column, not the drawer's, and must be kept.
    if (m_isMobileLayout)
        m_sidebar = nullptr;
    m_drawer->hide();
    // Deletion waits for the event loop because the call can come from the sidebar inside the
    // drawer. Clearing m_drawer at once lets a new drawer open before the old one is gone.
    m_drawer->deleteLater();
    m_drawer = nullptr;
}

void DashboardShell::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A width of 767 is narrow and 768 is wide. Going from 800 to 767 builds the whole page, which
    // includes the content, so the second test is needed only when the layout stays the same.
    if (m_built && (width() < kNarrowBelow) != m_isMobileLayout)
        build();
    else if (m_built && (width() >= HomeColumn::kWideFrom) != m_contentWide)
        rebuildContent();
    layoutOverlays();
}

void DashboardShell::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Waits for the first show because the layout is chosen from the widget's width.
    if (!m_built)
        build();
    layoutOverlays();
    if (m_firstFrameDone)
        return;
    m_firstFrameDone = true;
    QPointer<DashboardShell> self(this);
    // Queued so that the show event finishes before the checks and the refresh begin.
    // m_firstFrameDone keeps later shows from starting them again.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (self->m_setup.checksInactiveUser) {
            auto check = self->_checkInactiveUserAccess();
            Q_UNUSED(check);
        }
        auto open = self->_refreshOnOpen();
        Q_UNUSED(open);
    });
}

} // namespace kelmar::dashboards
