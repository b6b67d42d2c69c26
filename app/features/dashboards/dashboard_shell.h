// The frame shared by the four role dashboards: sidebar, top bar and home content laid out by
// width (a drawer below 768 logical pixels, the window title bar above), a loading overlay kept
// up until the home parts report their first load (or a time-out), pull-to-refresh of the top
// bar, the title bar's refresh of the whole page, full screen, presence, the reaction to the
// application becoming active and, for the roles that need it, the redirect of a blocked
// inactive user. Each role's dashboard gives its table row and builds its own parts.
//
// Object names used by tests: "dashboardLoadingOverlay", "dashboardDrawer" (with
// "dashboardDrawerScrim"), "dashboardHome" (the pull-to-refresh view), "windowTitleBar".
#pragma once

#include "features/dashboards/plan_gate.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;
class QVBoxLayout;

namespace kelmar {

class InactiveUserSupportService;
class PullToRefresh;
class RefreshService;
class WindowTitleBar;

namespace dashboards {

// A role's sidebar, as the shell drives it.
class DashboardSidebar : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual int selectedIndex() const = 0;
    virtual void setSelectedIndex(int index) = 0;
};

using PartReady = std::function<void(const QString &partKey)>;

struct DashboardShellSetup {
    QString className; // also the object name, e.g. "AssocAdminDashboard"
    QString debugLine; // printed by the refresh step
    int supportIndex = 0;
    // Required in both layouts; "sidebar" is added in the wide layout.
    QStringList requiredParts;
    // The administrator's sidebar reports "sidebar"; the others count it from the start.
    bool sidebarReports = false;
    bool checksInactiveUser = true;
};

class DashboardShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNarrowBelow = 768;
    static constexpr std::chrono::milliseconds kRefreshErrorDuration{3000};
    static const QString kRefreshErrorText;
    // Tests shorten these.
    static std::chrono::milliseconds &initialLoadingTimeout(); // 4 s
    static std::chrono::milliseconds &refreshStepDelay();      // 1 s

    ~DashboardShell() override;

    int _selectedIndex() const { return m_selectedIndex; }
    int topBarVersion() const { return m_topBarVersion; }
    int pageVersion() const { return m_pageVersion; }
    bool isFullscreen() const { return m_isFullscreen; }
    bool isInitialLoading() const { return m_isInitialLoading; }
    bool isMobileLayout() const { return m_isMobileLayout; }
    bool inactiveRedirectDone() const { return m_inactiveRedirectDone; }
    const QStringList &readyParts() const { return m_readyParts; }
    // The keys still awaited under the layout of the last build.
    QStringList requiredParts() const;
    bool isDrawerOpen() const { return m_drawer != nullptr; }
    RefreshService &refreshService() const { return *m_refreshService; }

    QWidget *sidebar() const { return m_sidebar; }
    QWidget *topBar() const { return m_topBar; }
    QWidget *content() const { return m_content; }
    PullToRefresh *home() const;
    WindowTitleBar *titleBar() const;

    void _markDashboardPartReady(const QString &partKey);
    void _releaseInitialLoading(bool force = false);
    void updateSelectedIndex(int index);
    QCoro::Task<> _refreshData();
    // With `rereadSettings` (a refresh), the association's clock and formats are read again, so
    // that a change made since the sign-in shows.
    QCoro::Task<> _refreshAllData(bool rereadSettings = true);
    void _refreshWholePage(bool rereadSettings = true);
    QCoro::Task<> _refreshOnOpen();
    void _toggleFullscreen();
    // Kept for the shape of the shell: there are no system bars to colour on the desktop.
    void _setSystemUIOverlay() {}
    void _startPresenceTracking();
    QCoro::Task<> _checkInactiveUserAccess();
    void openDrawer();
    void closeDrawer();

    // Whether any dashboard other than `except` is alive; presence stays on for it.
    static bool anotherDashboardAlive(const DashboardShell *except);

protected:
    DashboardShell(DashboardShellSetup setup, bool &hasOpenedOnce, QWidget *parent);

    virtual DashboardSidebar *buildSidebar(int selectedIndex,
                                           std::function<void(int)> onItemSelected,
                                           std::function<void()> onInitialDataLoaded) = 0;
    virtual QWidget *buildTopBar(bool isMobile, std::function<void()> onMenuPressed,
                                 std::function<void()> onInitialDataLoaded) = 0;
    virtual QWidget *buildContent(int selectedIndex, bool isMobile, int windowWidth,
                                  PartReady onPartReady) = 0;

    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void rebuildTopBar();
    void rebuildContent();
    void syncOverlay();
    void layoutOverlays();
    void onApplicationStateChanged(Qt::ApplicationState state);
    std::function<void()> sidebarReport();
    DashboardSidebar *makeSidebar();

    DashboardShellSetup m_setup;
    bool &m_hasOpenedOnce;
    int m_selectedIndex = 0;
    std::unique_ptr<RefreshService> m_refreshService;
    std::unique_ptr<InactiveUserSupportService> m_inactiveService;
    int m_topBarVersion = 0;
    int m_pageVersion = 0;
    bool m_isFullscreen = false;
    bool m_isInitialLoading = true;
    bool m_inactiveRedirectDone = false;
    QStringList m_readyParts;
    bool m_isMobileLayout = false;
    bool m_built = false;
    bool m_contentWide = false;
    bool m_firstFrameDone = false;
    QTimer *m_initialLoadingTimer = nullptr;

    QWidget *m_page = nullptr;
    QVBoxLayout *m_topBarSlot = nullptr;
    QPointer<DashboardSidebar> m_sidebar;
    QPointer<QWidget> m_topBar;
    QPointer<QWidget> m_content;
    QPointer<PullToRefresh> m_home;
    QPointer<WindowTitleBar> m_titleBar;
    QPointer<QWidget> m_drawer;
    QWidget *m_overlay = nullptr;
};

} // namespace dashboards
} // namespace kelmar
