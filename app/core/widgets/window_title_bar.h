// The top bar of the dashboards' desktop layout, drawn by the app in place of the system's title
// bar: a move area (refresh, settings, the "Live" pill and a search box) and the window buttons
// (full screen, minimise, maximise or restore, close). Window actions go through the window-frame
// seam; the refresh and full-screen actions are the hosting dashboard's.
#pragma once

#include <QWidget>

#include <chrono>
#include <functional>

class QLabel;
class QLineEdit;
class QVariantAnimation;

namespace kelmar {

class WindowTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSpinPeriod{700};
    // How long the refresh icon turns after a press, whatever the refresh does.
    static constexpr std::chrono::milliseconds kRefreshSpinDuration{900};
    static constexpr int kIconSize = 18;

    WindowTitleBar(std::function<void()> onRefresh, std::function<void()> onToggleFullScreen,
                   QWidget *parent = nullptr);

    bool isRefreshing() const { return m_refreshing; }
    bool isFullScreenFlagSet() const { return m_fullScreen; }
    // The refresh icon's turn, 0..1.
    qreal spinValue() const;
    QString searchText() const;

    void _handleRefresh();
    void _toggleFullscreen();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    std::function<void()> m_onRefresh;
    std::function<void()> m_onToggleFullScreen;
    bool m_refreshing = false;
    bool m_fullScreen = false;
    QVariantAnimation *m_spinController;
    QWidget *m_refreshButton;
    QWidget *m_fullScreenButton;
    QLineEdit *m_search;
    QWidget *m_clearButton;
};

} // namespace kelmar
