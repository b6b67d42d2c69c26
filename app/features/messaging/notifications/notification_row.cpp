/*
 * Shows one notice as a row that can be tapped or swiped to the left. The visible parts sit in a
 * content widget that slides over a red background, while the row itself stays in place and
 * receives the input. Mouse and touch both feed press(), move() and release(), which end in
 * tapped(), swipedAway() or a spring back to rest. The notice lives in `m_row`: sync() carries it
 * into the labels, and the painters read it whenever they draw.
 */
#include "features/messaging/notifications/notification_row.h"

#include "core/services/activity_log_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/relative_time.h"
#include "features/messaging/notifications/list_parts.h"
#include "features/messaging/notifications/notification_rules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kelmar::messaging {

namespace {

// Painted rather than styled: a page may hold a thousand rows, and style sheets on each of their
// parts make building them slow.
class Painted final : public QWidget {
public:
    // Draws the widget with an antialiased painter and its full rectangle; while unset, nothing is
    // drawn.
    std::function<void(QPainter &, const QRect &)> paint;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (paint)
            paint(p, rect());
    }
};

// Rows with the same icon, size and colour share one pixmap. The cache may drop entries at any
// time, so the lookup is repeated at each painting and a miss simply renders the icon again.
QPixmap glyph(const QString &name, int size, const QColor &color) {
    const QString key = QStringLiteral("notice:%1:%2:%3").arg(name).arg(size).arg(color.name());
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = core::MaterialIcons::pixmap(name, size, color);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QString ageOf(const QJsonObject &row) {
    return ActivityLogService::formatTimeAgo(textOf(row.value(QStringLiteral("created_at"))));
}

} // namespace

NotificationRow::NotificationRow(const QJsonObject &row, QWidget *parent)
    : QWidget(parent)
    , m_row(row)
    , m_content(new Painted(this))
    , m_icon(new Painted)
    , m_title(plainTextLabel({}, QStringLiteral("notificationTitle"), 14))
    , m_message(plainTextLabel({}, QStringLiteral("notificationMessage"), 13,
                               core::AppTheme::current().palette().outlinedButtonText))
    , m_age(plainTextLabel({}, QStringLiteral("notificationAge"), 12, QColor(0x9A, 0xA3, 0xB4)))
    , m_dot(new Painted) {
    setObjectName(QStringLiteral("notificationRow"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Reads `m_row` when called, so after setRow() the age follows the new notice.
    core::keepRelativeTime(m_age, [this] { return ageOf(m_row); });

    m_content->setObjectName(QStringLiteral("notificationRowContent"));
    // Lets presses on the labels and the icon fall through to the row, whose handlers tell a tap
    // from a swipe.
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    static_cast<Painted *>(m_content)->paint = [this](QPainter &p, const QRect &r) {
        // The theme's surface (an unread row tinted with the primary), read when painting.
        const auto &palette = core::AppTheme::current().palette();
        p.fillRect(r, palette.surface);
        if (isUnread()) {
            QColor tint = palette.primary;
            tint.setAlphaF(palette.isDark() ? 0.16 : 0.06);
            p.fillRect(r, tint);
        }
        // bottom() is the last pixel line inside the rectangle, so the divider lies within the
        // row.
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), palette.divider);
    };
    // Installed on the content, this layout makes it the parent of the icon, the labels and the
    // dot, which were created without one.
    auto *line = new QHBoxLayout(m_content);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(12);
    m_icon->setObjectName(QStringLiteral("notificationIcon"));
    m_icon->setFixedSize(40, 40);
    static_cast<Painted *>(m_icon)->paint = [this](QPainter &p, const QRect &r) {
        const NoticeLook look = noticeLook(m_row);
        QColor tint = look.color;
        tint.setAlphaF(0.1);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(r);
        const QPixmap icon = glyph(look.icon, 22, look.color);
        // The centre of a 40-pixel square comes out as 19 in whole numbers. For a 22-pixel icon,
        // 19 - 11 + 1 places it at 9, leaving 9 pixels on either side; without the added point it
        // would sit one pixel too far up and left.
        p.drawPixmap(r.center() - QPoint(icon.width(), icon.height()) / 2 + QPoint(1, 1), icon);
    };
    line->addWidget(m_icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    texts->addWidget(m_age);
    line->addLayout(texts, 1);
    m_dot->setObjectName(QStringLiteral("notificationUnreadDot"));
    m_dot->setFixedSize(8, 8);
    static_cast<Painted *>(m_dot)->paint = [](QPainter &p, const QRect &r) {
        p.setPen(Qt::NoPen);
        p.setBrush(kNoticeViolet);
        p.drawEllipse(r);
    };
    line->addWidget(m_dot, 0, Qt::AlignVCenter);
    sync();
}

QString NotificationRow::id() const {
    return textOf(m_row.value(QStringLiteral("id")));
}

bool NotificationRow::isUnread() const {
    // Only a JSON true counts as read: a missing, null or false value leaves the notice unread.
    return m_row.value(QStringLiteral("is_read")) != QJsonValue(true);
}

// An equal row changes nothing, which spares a list refresh the layout and repaint of untouched
// rows. The swipe position is kept either way.
void NotificationRow::setRow(const QJsonObject &row) {
    if (row == m_row)
        return;
    m_row = row;
    sync();
}

// Must follow every change of `m_row`. The labels hold copies of their texts and need setting; the
// painted parts only need update(). The two icon properties mirror the look for readers outside,
// as the painter works it out for itself.
void NotificationRow::sync() {
    const NoticeLook look = noticeLook(m_row);
    m_icon->setProperty("iconName", look.icon);
    m_icon->setProperty("iconColor", look.color);
    m_icon->update();
    const bool unread = isUnread();
    m_title->setText(textOf(m_row.value(QStringLiteral("title"))));
    QFont font = m_title->font();
    font.setWeight(unread ? QFont::DemiBold : QFont::Medium);
    m_title->setFont(font);
    m_message->setText(textOf(m_row.value(QStringLiteral("message"))));
    m_age->setText(ageOf(m_row));
    m_dot->setVisible(unread);
    m_content->update();
}

QSize NotificationRow::sizeHint() const {
    const int w = width() > 0 ? width() : 480;
    return {w, heightForWidth(w)};
}

bool NotificationRow::hasHeightForWidth() const {
    return true;
}

// The content is placed by hand and not by a layout of the row, so the row has to pass on its
// height for a width. A layout that gives no such height falls back to its size hint.
int NotificationRow::heightForWidth(int width) const {
    const int h = m_content->layout()->heightForWidth(width);
    return h > 0 ? h : m_content->layout()->sizeHint().height();
}

void NotificationRow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (m_background)
        m_background->setGeometry(rect());
    // Keeps the current offset, so a resize in the middle of a swipe does not throw the content
    // back.
    m_content->setGeometry(m_offset, 0, width(), height());
}

QWidget *NotificationRow::background() {
    if (m_background)
        return m_background;
    // Made on the first drag: most rows are never swiped.
    auto *red = new Painted(this);
    red->setObjectName(QStringLiteral("notificationSwipeBackground"));
    red->paint = [](QPainter &p, const QRect &r) {
        p.fillRect(r, kNoticeRed);
        const QPixmap bin = glyph(QStringLiteral("delete"), 24, Qt::white);
        p.drawPixmap(r.right() - 24 - bin.width(), r.center().y() - bin.height() / 2, bin);
    };
    // The row's last resize came before this widget existed, so it has to take its size here.
    red->setGeometry(rect());
    // A new child is stacked above its siblings and would otherwise cover the content.
    red->stackUnder(m_content);
    m_background = red;
    return red;
}

// Moves the content and keeps the background in step: it shows only while the content is off to
// the left, and an offset of 0 never creates it.
void NotificationRow::setOffset(int offset) {
    m_offset = offset;
    if (offset < 0)
        background()->show();
    else if (m_background)
        m_background->hide();
    m_content->move(offset, 0);
}

// Brings the row back at once, without animation. After swipedAway() the content stays fully out
// of view until this or a new gesture moves it.
void NotificationRow::restore() {
    if (m_springBack)
        m_springBack->stop();
    setOffset(0);
}

// A running spring is stopped, as it would pull against the finger. Subtracting the offset lets
// the content be caught on its way: at offset -40 a press at 200 stores 240, and a move to 190
// gives -50, ten pixels further left.
void NotificationRow::press(qreal x) {
    if (m_springBack)
        m_springBack->stop();
    m_pressed = true;
    m_dragging = false;
    m_pressX = x - m_offset;
}

// Moves without a press are ignored. Once past the slop the gesture stays a drag even if the
// finger returns, so its release is no tap. The offset is capped at 0, as there is nothing to show
// on a swipe to the right.
void NotificationRow::move(qreal x) {
    if (!m_pressed)
        return;
    const qreal dx = x - m_pressX;
    if (!m_dragging && dx < -kDragSlop)
        m_dragging = true;
    if (m_dragging)
        setOffset(int(qMin<qreal>(0, dx)));
}

// Ends the gesture in one of three ways: a tap if no drag began, a swipe if the content went
// further than the set fraction of the width, else a spring back. The flags are cleared before
// either signal, so a receiver finds the gesture over.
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
    // Made at the first need and then reused; only its start value differs from one release to the
    // next.
    if (!m_springBack) {
        m_springBack = new QVariantAnimation(this);
        m_springBack->setDuration(200);
        m_springBack->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_springBack, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { setOffset(value.toInt()); });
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
        // An event without points has no position to act on, so it is consumed and the gesture
        // left as it is.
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
        // Accepting the begin is what makes Qt deliver the updates and the end. It also keeps Qt
        // from turning the touch into mouse events, which would run the same gesture twice.
        event->accept();
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

} // namespace kelmar::messaging
