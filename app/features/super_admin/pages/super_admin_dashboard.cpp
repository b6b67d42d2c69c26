/*
 * Assembles the console's page and switches it between a narrow and a wide layout. Nothing is
 * built before the first show; build() then makes the bars and the refreshable view, with the
 * sidebar in a fixed column when wide or, when compact, in a drawer opened on demand. A resize or
 * a theme change rebuilds the page, or just its content where that is enough. Sidebar choices pass
 * through updateSelectedIndex(), which pushes a page or swaps the content. The callbacks made in
 * build() and openDrawer() hold a QPointer, so one that fires late does nothing.
 */
#include "features/super_admin/pages/super_admin_dashboard.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/window_frame.h"
#include "core/providers/provider_scope.h"
#include "core/services/refresh_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_follower.h"
#include "core/widgets/pull_to_refresh.h"
#include "core/widgets/window_title_bar.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/super_admin/dashboard/console_navigation.h"
#include "features/super_admin/dashboard/console_sidebar.h"
#include "features/super_admin/dashboard/console_top_bar.h"
#include "features/super_admin/dashboard/dashboard_content.h"
#include "features/super_admin/dashboard/super_admin_dashboard_metrics.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kelmar {

using namespace super_admin;

const QString SuperAdminDashboard::kRefreshErrorText =
    QStringLiteral("Failed to refresh. Please try again.");

namespace {

// The drawer of the compact layout: a scrim that closes it and the sidebar's panel.
class ConsoleDrawer final : public QWidget {
public:
    ConsoleDrawer(QWidget *parent, std::function<void()> onClose)
        : QWidget(parent)
        , m_onClose(std::move(onClose)) {
        setObjectName(QStringLiteral("consoleDrawer"));
        auto *scrim = new QWidget(this);
        scrim->setObjectName(QStringLiteral("consoleDrawerScrim"));
        scrim->setAttribute(Qt::WA_StyledBackground);
        scrim->setStyleSheet(QStringLiteral("background:rgba(0,0,0,0.4);"));
        // The scrim is a plain QWidget without a click signal, so the drawer watches its events
        // instead. The panel is created after it and lies on top, so clicks on the panel do not
        // reach the scrim.
        scrim->installEventFilter(this);
        m_scrim = scrim;
        m_panel = new QWidget(this);
        m_panel->setObjectName(QStringLiteral("consoleDrawerPanel"));
        m_panel->setAttribute(Qt::WA_StyledBackground);
        m_panel->setStyleSheet(QStringLiteral("#consoleDrawerPanel{background:%1;}")
                                   .arg(core::AppTheme::current().palette().surface.name()));
        auto *v = new QVBoxLayout(m_panel);
        v->setContentsMargins(0, 0, 0, 0);
    }
    QWidget *panel() const { return m_panel; }
    // Nothing lays the drawer out within its parent, so this has to run after each resize of the
    // console. The panel takes 85% of the width: 340 px of 400.
    void place() {
        setGeometry(parentWidget()->rect());
        m_scrim->setGeometry(rect());
        const int w = int(width() * 0.85);
        // The sidebar it holds fills it: no blank band beside a sidebar of the desktop's width.
        for (QWidget *held :
             m_panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            held->setFixedWidth(w);
        m_panel->setGeometry(0, 0, w, height());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_scrim && event->type() == QEvent::MouseButtonRelease) {
            m_onClose();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onClose;
    QWidget *m_scrim;
    QWidget *m_panel;
};

// 0: compact, 1: wide under 1200, 2: from 1200 (the home's layouts).
int widthClass(int width) {
    if (width < SuperAdminDashboard::kCompactBelow)
        return 0;
    return width < DashboardContent::kSideBySideFrom ? 1 : 2;
}

} // namespace

SuperAdminDashboard::SuperAdminDashboard(QWidget *parent)
    : QWidget(parent)
    , m_refreshService(std::make_unique<RefreshService>())
    , m_channels(new MetricsChangeChannels(this)) {
    setObjectName(QStringLiteral("SuperAdminDashboard"));
    setProperty(core::AppNavigator::ownTitleBarProperty, true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_channels->open();
    // Its parts are made in the colours of the theme in force: a switch builds them again.
    core::onThemeChange(this, [this] {
        if (m_built)
            build();
    });
}

SuperAdminDashboard::~SuperAdminDashboard() {
    // Runs before QObject deletes the child object, whose own destructor closes again and finds
    // the list empty.
    m_channels->close();
}

Sidebar *SuperAdminDashboard::sidebar() const {
    return m_sidebar;
}
TopBar *SuperAdminDashboard::topBar() const {
    return m_topBar;
}
DashboardContent *SuperAdminDashboard::content() const {
    return m_content;
}
WindowTitleBar *SuperAdminDashboard::titleBar() const {
    return m_titleBar;
}
PullToRefresh *SuperAdminDashboard::refreshView() const {
    return m_refreshView;
}

// Replaces the whole page. Deleting m_page takes the bars, the refresh view and a wide layout's
// sidebar with it, so the pointers to them are set anew below. The selected index and the
// full-screen flag are members of the console and survive.
void SuperAdminDashboard::build() {
    m_built = true;
    // Done while m_compact still describes the layout the drawer was opened in, as closeDrawer()
    // relies on it.
    closeDrawer();
    delete m_page;
    m_compact = width() < kCompactBelow;
    m_page = new QWidget(this);
    auto *column = new QVBoxLayout(m_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<SuperAdminDashboard> self(this);

    auto *main = new QWidget;
    auto *mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    // Only the compact layout passes a menu action; the wide one hands over an empty function, as
    // its sidebar is always in view.
    m_topBar = new TopBar(m_compact, m_compact ? std::function<void()>([self] {
                              if (self)
                                  self->openDrawer();
                          })
                                               : std::function<void()>());
    mainColumn->addWidget(m_topBar);
    m_refreshView = new PullToRefresh([self]() -> QCoro::Task<> {
        if (self)
            co_await self->_refreshData();
    });
    m_refreshView->setObjectName(QStringLiteral("consoleContent"));
    mainColumn->addWidget(m_refreshView, 1);

    if (m_compact) {
        // The compact layout has no sidebar until openDrawer() makes one, so users of m_sidebar
        // have to expect null.
        m_sidebar = nullptr;
        // The frameless window keeps its move area and buttons in the narrow layout too.
        m_titleBar = WindowTitleBar::compact();
        column->addWidget(m_titleBar);
        column->addWidget(main, 1);
    } else {
        m_titleBar = new WindowTitleBar(
            [self] {
                if (self)
                    self->_refreshData();
            },
            [self] {
                if (!self)
                    return;
                self->m_fullScreen = !self->m_fullScreen;
                platform::windowFrame().setFullScreen(self->m_fullScreen);
            });
        column->addWidget(m_titleBar);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        m_sidebar = new Sidebar(m_selectedIndex, [self](int index) {
            if (self)
                self->updateSelectedIndex(index);
        });
        m_sidebar->setFixedWidth(Sidebar::kWidth);
        m_sidebar->setAttribute(Qt::WA_StyledBackground);
        m_sidebar->setStyleSheet(
            QStringLiteral("#consoleSidebar{border-right:1px solid %1;}")
                .arg(core::AppTheme::current().palette().cardBorder().name(QColor::HexArgb)));
        row->addWidget(m_sidebar);
        row->addWidget(main, 1);
        column->addLayout(row, 1);
    }
    static_cast<QVBoxLayout *>(layout())->addWidget(m_page);
    m_contentWidthClass = -1;
    rebuildContent();
}

// The content is told its width once, at creation. Recording the width class here lets
// resizeEvent() see when that layout no longer fits.
void SuperAdminDashboard::rebuildContent() {
    if (!m_refreshView)
        return;
    m_contentWidthClass = widthClass(width());
    m_content = new DashboardContent(m_selectedIndex, m_compact, width());
    m_refreshView->setContent(m_content);
}

// The drawer closes first, whatever was chosen. An index with a page of its own is pushed on the
// navigator and leaves m_selectedIndex alone, so the console still shows the earlier section on
// return. Any other index becomes the selection and gets new content.
void SuperAdminDashboard::updateSelectedIndex(int index) {
    if (m_drawer)
        closeDrawer();
    if (const ConsolePageFactory page = consolePage(index)) {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->push(page());
        return;
    }
    m_selectedIndex = index;
    if (m_sidebar)
        m_sidebar->setSelectedIndex(index);
    rebuildContent();
}

QCoro::Task<> SuperAdminDashboard::_refreshData() {
    QPointer<SuperAdminDashboard> self(this);
    RefreshService *service = m_refreshService.get();
    auto refreshDashboardTask = service->refreshDashboard(
        []() -> QCoro::Task<> {
            core::ProviderScope &scope = core::ProviderScope::root();
            // Invalidating first makes the future awaited next belong to a new load; otherwise the
            // kept figures could satisfy it.
            scope.invalidate(superAdminDashboardMetricsProvider);
            co_await superAdminDashboardMetricsProvider.future(scope);
        },
        [self](const QString &) {
            if (self)
                membership_ui::showColoredSnackBar(self, kRefreshErrorText, membership_ui::kRed,
                                                   std::chrono::seconds(3),
                                                   QStringLiteral("consoleRefreshError"));
        },
        [] {});
    co_await refreshDashboardTask;
}

void SuperAdminDashboard::openDrawer() {
    // At most one drawer exists, and the wide layout has none because its sidebar is fixed.
    if (m_drawer || !m_compact)
        return;
    QPointer<SuperAdminDashboard> self(this);
    auto *drawer = new ConsoleDrawer(this, [self] {
        if (self)
            self->closeDrawer();
    });
    m_drawer = drawer;
    m_sidebar = new Sidebar(m_selectedIndex, [self](int index) {
        if (self)
            self->updateSelectedIndex(index);
    });
    // The sidebar must be in the panel before place(), which sets the width of the widgets it
    // finds there.
    drawer->panel()->layout()->addWidget(m_sidebar);
    drawer->place();
    // A child created after its parent became visible stays hidden until shown, and raise() puts
    // it above the page.
    drawer->show();
    drawer->raise();
}

void SuperAdminDashboard::closeDrawer() {
    if (!m_drawer)
        return;
    // In the compact layout m_sidebar points into the drawer, so it is cleared before the drawer
    // goes.
    if (m_compact)
        m_sidebar = nullptr;
    m_drawer->hide();
    // Deferred because the call can come from the drawer's own scrim or sidebar, whose handler is
    // still running. Clearing m_drawer at once lets a new drawer open meanwhile.
    m_drawer->deleteLater();
    m_drawer = nullptr;
}

void SuperAdminDashboard::placeDrawer() {
    if (auto *drawer = static_cast<ConsoleDrawer *>(m_drawer.data()))
        drawer->place();
}

void SuperAdminDashboard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (!m_built)
        return;
    // Crossing the compact limit needs a full rebuild, since the bars and the sidebar differ. A
    // change between the two wide classes replaces only the content, and other resizes keep
    // everything.
    if ((width() < kCompactBelow) != m_compact)
        build();
    else if (widthClass(width()) != m_contentWidthClass)
        rebuildContent();
    // Comes last because build() may have closed the drawer, in which case there is nothing to
    // place.
    placeDrawer();
}

void SuperAdminDashboard::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Later shows reuse the page, so hiding and showing the console keeps its content.
    if (!m_built)
        build();
}

} // namespace kelmar
