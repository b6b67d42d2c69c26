// One notice of the notifications page: its icon badge, title, message and age, read or unread.
// A tap reports `tapped`; dragging the row to the left (mouse or touch) uncovers a red
// background with a bin, and letting go past a third of the row's width reports `swipedAway`
// (the row stays slid out until the page removes it or calls `restore`); short of that the row
// springs back.
//
// Object names: "notificationRow", "notificationTitle", "notificationMessage",
// "notificationAge", "notificationUnreadDot", "notificationIcon", "notificationSwipeBackground".
#pragma once

#include <QJsonObject>
#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace kelmar::messaging {

class NotificationRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDragSlop = 8;
    static constexpr double kSwipeFraction = 1.0 / 3.0;

    explicit NotificationRow(const QJsonObject &row, QWidget *parent = nullptr);

    QString id() const;
    const QJsonObject &row() const { return m_row; }
    void setRow(const QJsonObject &row);
    bool isUnread() const;
    // How far the row is slid to the left (0 at rest).
    int offset() const { return m_offset; }
    // Back in place after a swipe the page could not complete.
    void restore();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    void tapped();
    void swipedAway();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void press(qreal x);
    void move(qreal x);
    void release();
    void setOffset(int offset);
    QWidget *background();
    void sync();

    QJsonObject m_row;
    QWidget *m_background = nullptr;
    QWidget *m_content;
    QWidget *m_icon;
    QLabel *m_title;
    QLabel *m_message;
    QLabel *m_age;
    QWidget *m_dot;
    QVariantAnimation *m_springBack = nullptr;
    qreal m_pressX = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    int m_offset = 0;
};

} // namespace kelmar::messaging
