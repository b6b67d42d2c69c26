// The platform console: the home of platform staff and the frame every console page is reached
// from. At 768 logical pixels and wider, the window title bar tops a row of the sidebar and the
// column of top bar and content; narrower, the top bar's menu opens the sidebar in a drawer (85 %
// of the width). The content pulls down to reload the figures; the figures' change channels
// live as long as the console.
//
// Object names: "SuperAdminDashboard", "consoleDrawer" (with "consoleDrawerScrim"),
// "consoleContent" (the pull-to-refresh view), "windowTitleBar".
#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kelmar {

class PullToRefresh;
class RefreshService;
class WindowTitleBar;

namespace super_admin {
class DashboardContent;
class MetricsChangeChannels;
class Sidebar;
class TopBar;
} // namespace super_admin

class SuperAdminDashboard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 768;
    static const QString kRefreshErrorText; // "Failed to refresh. Please try again."

    explicit SuperAdminDashboard(QWidget *parent = nullptr);
    ~SuperAdminDashboard() override;

    int selectedIndex() const { return m_selectedIndex; }
    bool isCompact() const { return m_compact; }
    bool isDrawerOpen() const { return m_drawer != nullptr; }
    super_admin::Sidebar *sidebar() const;
    super_admin::TopBar *topBar() const;
    super_admin::DashboardContent *content() const;
    WindowTitleBar *titleBar() const;
    PullToRefresh *refreshView() const;
    RefreshService &refreshService() const { return *m_refreshService; }
    super_admin::MetricsChangeChannels &channels() const { return *m_channels; }

    void updateSelectedIndex(int index);
    QCoro::Task<> _refreshData();
    void openDrawer();
    void closeDrawer();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void rebuildContent();
    void placeDrawer();

    int m_selectedIndex = 0;
    bool m_compact = false;
    bool m_built = false;
    bool m_fullScreen = false;
    int m_contentWidthClass = -1;
    std::unique_ptr<RefreshService> m_refreshService;
    super_admin::MetricsChangeChannels *m_channels;
    QWidget *m_page = nullptr;
    QPointer<super_admin::Sidebar> m_sidebar;
    QPointer<super_admin::TopBar> m_topBar;
    QPointer<super_admin::DashboardContent> m_content;
    QPointer<PullToRefresh> m_refreshView;
    QPointer<WindowTitleBar> m_titleBar;
    QPointer<QWidget> m_drawer;
};

} // namespace kelmar
