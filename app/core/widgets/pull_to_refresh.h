// A scroll view that refreshes when pulled past its top: a wheel turned up, or the content
// dragged down, while the view already shows its top. A ring then spins at the top edge until
// the refresh action ends; a pull while one runs is ignored.
//
// Object names used by tests: "pullToRefreshRing" (the ring, visible while pulling or
// refreshing), "pullToRefreshScroll" (the scroll area).
#pragma once

#include <QColor>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QScrollArea;
class QVariantAnimation;

namespace kelmar {

class PullToRefresh final : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<>()>;

    // How far (logical pixels, or wheel angle in eighths of a degree) a pull must travel.
    static constexpr int kTriggerDistance = 80;
    static constexpr int kRingSize = 36;
    static constexpr qreal kStrokeWidth = 2.5;

    PullToRefresh(Action onRefresh, QWidget *parent = nullptr);

    // Takes ownership of the scrolled content (the previous one is deleted).
    void setContent(QWidget *content);
    QWidget *content() const;
    QScrollArea *scrollArea() const { return m_scroll; }

    void setColors(const QColor &ring, const QColor &background);
    bool isRefreshing() const { return m_refreshing; }
    // Pull progress 0..1 while a pull is under way.
    qreal pullProgress() const;

    // Runs the action as a completed pull does; nothing while one runs.
    QCoro::Task<> refresh();

signals:
    void refreshingChanged(bool refreshing);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool atTop() const;
    void addPull(int amount);
    void endPull();
    void placeRing();
    void setRefreshing(bool on);

    Action m_onRefresh;
    QScrollArea *m_scroll;
    QWidget *m_ring;
    QVariantAnimation *m_spin;
    int m_pull = 0;
    bool m_dragging = false;
    int m_dragStartY = 0;
    bool m_refreshing = false;
    QColor m_ringColor{0x7C, 0x3A, 0xED};
    QColor m_ringBackground{Qt::white};

    friend class PullToRefreshRing;
};

} // namespace kelmar
