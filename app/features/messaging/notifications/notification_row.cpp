#include "features/messaging/notifications/notification_row.h"

#include "core/services/activity_log_service.h"
#include "core/theme/material_icons.h"
#include "features/messaging/notifications/list_parts.h"
#include "features/messaging/notifications/notification_rules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kelmar::messaging {

NotificationRow::NotificationRow(const QJsonObject &row, QWidget *parent)
    : QWidget(parent)
    , m_row(row)
    , m_background(new QWidget(this))
    , m_content(new QWidget(this))
    , m_icon(new QLabel)
    , m_title(plainTextLabel({}, QStringLiteral("notificationTitle"),
                             QStringLiteral("font-size:14px;")))
    , m_message(plainTextLabel({}, QStringLiteral("notificationMessage"),
                               QStringLiteral("font-size:13px;color:#5A6B7C;")))
    , m_age(plainTextLabel({}, QStringLiteral("notificationAge"),
                           QStringLiteral("font-size:12px;color:#9AA3B4;")))
    , m_dot(new QLabel)
    , m_springBack(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("notificationRow"));
    setAttribute(Qt::WA_AcceptTouchEvents);

    m_background->setObjectName(QStringLiteral("notificationSwipeBackground"));
    m_background->setAttribute(Qt::WA_StyledBackground);
    m_background->setStyleSheet(QStringLiteral("background:#EF4444;"));
    auto *backgroundRow = new QHBoxLayout(m_background);
    backgroundRow->setContentsMargins(20, 0, 24, 0);
    backgroundRow->addStretch();
    auto *bin = new QLabel;
    bin->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("delete"), 24, Qt::white));
    backgroundRow->addWidget(bin);
    m_background->hide();

    m_content->setObjectName(QStringLiteral("notificationRowContent"));
    m_content->setAttribute(Qt::WA_StyledBackground);
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *line = new QHBoxLayout(m_content);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(12);
    m_icon->setObjectName(QStringLiteral("notificationIcon"));
    m_icon->setFixedSize(40, 40);
    m_icon->setAlignment(Qt::AlignCenter);
    line->addWidget(m_icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    texts->addWidget(m_age);
    line->addLayout(texts, 1);
    m_dot->setObjectName(QStringLiteral("notificationUnreadDot"));
    m_dot->setFixedSize(8, 8);
    m_dot->setStyleSheet(QStringLiteral("background:#7C3AED;border-radius:4px;"));
    line->addWidget(m_dot, 0, Qt::AlignVCenter);

    m_springBack->setDuration(200);
    m_springBack->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_springBack, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setOffset(value.toInt()); });
    sync();
}

QString NotificationRow::id() const {
    return textOf(m_row.value(QStringLiteral("id")));
}

bool NotificationRow::isUnread() const {
    return m_row.value(QStringLiteral("is_read")) != QJsonValue(true);
}

void NotificationRow::setRow(const QJsonObject &row) {
    if (row == m_row)
        return;
    m_row = row;
    sync();
}

void NotificationRow::sync() {
    const NoticeLook look = noticeLook(m_row);
    QColor tint = look.color;
    tint.setAlphaF(0.1);
    m_icon->setStyleSheet(
        QStringLiteral("background:%1;border-radius:20px;").arg(tint.name(QColor::HexArgb)));
    m_icon->setPixmap(core::MaterialIcons::pixmap(look.icon, 22, look.color));
    m_icon->setProperty("iconName", look.icon);
    m_icon->setProperty("iconColor", look.color);
    const bool unread = isUnread();
    m_title->setText(textOf(m_row.value(QStringLiteral("title"))));
    m_title->setStyleSheet(
        QStringLiteral("font-size:14px;font-weight:%1;").arg(unread ? 600 : 500));
    m_message->setText(textOf(m_row.value(QStringLiteral("message"))));
    m_age->setText(
        ActivityLogService::formatTimeAgo(textOf(m_row.value(QStringLiteral("created_at")))));
    m_dot->setVisible(unread);
    m_content->setStyleSheet(
        QStringLiteral("#notificationRowContent{background:%1;border-bottom:1px solid #E5E7EB;}")
            .arg(unread ? QStringLiteral("#F7F3FE") : QStringLiteral("white")));
}

QSize NotificationRow::sizeHint() const {
    const int w = width() > 0 ? width() : 480;
    return {w, heightForWidth(w)};
}

bool NotificationRow::hasHeightForWidth() const {
    return true;
}

int NotificationRow::heightForWidth(int width) const {
    const int h = m_content->layout()->heightForWidth(width);
    return h > 0 ? h : m_content->layout()->sizeHint().height();
}

void NotificationRow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
    m_content->setGeometry(m_offset, 0, width(), height());
}

void NotificationRow::setOffset(int offset) {
    m_offset = offset;
    m_background->setVisible(offset < 0);
    m_content->move(offset, 0);
}

void NotificationRow::restore() {
    m_springBack->stop();
    setOffset(0);
}

void NotificationRow::press(qreal x) {
    m_springBack->stop();
    m_pressed = true;
    m_dragging = false;
    m_pressX = x - m_offset;
}

void NotificationRow::move(qreal x) {
    if (!m_pressed)
        return;
    const qreal dx = x - m_pressX;
    if (!m_dragging && dx < -kDragSlop)
        m_dragging = true;
    if (m_dragging)
        setOffset(int(qMin<qreal>(0, dx)));
}

void NotificationRow::release() {
    if (!m_pressed)
        return;
    m_pressed = false;
    if (!m_dragging) {
        emit tapped();
        return;
    }
    m_dragging = false;
    if (-m_offset > width() * kSwipeFraction) {
        setOffset(-width());
        emit swipedAway();
        return;
    }
    m_springBack->setStartValue(m_offset);
    m_springBack->setEndValue(0);
    m_springBack->start();
}

void NotificationRow::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        press(event->position().x());
    event->accept();
}

void NotificationRow::mouseMoveEvent(QMouseEvent *event) {
    move(event->position().x());
    event->accept();
}

void NotificationRow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        release();
    event->accept();
}

bool NotificationRow::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *touch = static_cast<QTouchEvent *>(event);
        if (touch->points().isEmpty())
            return true;
        // From the screen position: the row stays put while its content slides.
        const qreal x = mapFromGlobal(touch->points().first().globalPosition()).x();
        if (event->type() == QEvent::TouchBegin)
            press(x);
        else if (event->type() == QEvent::TouchUpdate)
            move(x);
        else
            release();
        event->accept();
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

} // namespace kelmar::messaging
