// The top bar of the dashboards' desktop layout, drawn by the app in place of the system's title
// bar: a move area (refresh, settings, the "Live" pill and a search box) and the window buttons
// (full screen, minimise, maximise or restore, close). Window actions go through the window-frame
// seam; the refresh and full-screen actions are the hosting dashboard's. Narrow layouts keep the
// compact bar: the move area and the minimise, maximise and close buttons alone, so that the
// frameless window can be moved and closed at every width.
#pragma once

#include <QWidget>

#include <chrono>
#include <functional>

class QHBoxLayout;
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
    // A page with this property true keeps a light look of its own whatever the theme (the
    // pages before sign-in); the bar over it is drawn light too.
    static constexpr const char *lightPageProperty = "preLogin";

    WindowTitleBar(std::function<void()> onRefresh, std::function<void()> onToggleFullScreen,
                   QWidget *parent = nullptr);
    // The narrow layouts' bar: move area and window buttons only.
    static WindowTitleBar *compact(QWidget *parent = nullptr);

    bool isCompact() const { return m_compact; }
    bool isRefreshing() const { return m_refreshing; }
    bool isFullScreenFlagSet() const { return m_fullScreen; }
    // The refresh icon's turn, 0..1.
    qreal spinValue() const;
    QString searchText() const;
    // Whether the page under the bar is a light page of its own (above).
    bool overLightPage() const { return m_overLightPage; }

    void _handleRefresh();
    void _toggleFullscreen();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Layout { Full, Compact };
    WindowTitleBar(Layout layout, std::function<void()> onRefresh,
                   std::function<void()> onToggleFullScreen, QWidget *parent);
    // The refresh and settings buttons, the "Live" pill, the search box and full screen.
    void buildActions(QWidget *move, QHBoxLayout *row, int height);
    void rebuild();
    // Takes the light look over a light page of its own, the theme's over any other.
    void followPage();

    std::function<void()> m_onRefresh;
    std::function<void()> m_onToggleFullScreen;
    bool m_refreshing = false;
    bool m_fullScreen = false;
    bool m_compact = false;
    bool m_overLightPage = false;
    QVariantAnimation *m_spinController;
    QWidget *m_refreshButton = nullptr;
    QWidget *m_fullScreenButton = nullptr;
    QLineEdit *m_search = nullptr;
    QWidget *m_clearButton = nullptr;
};

} // namespace kelmar
