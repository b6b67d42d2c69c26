/*
 * Keeps the geometry of the whole conversation as numbers and widgets only for the part near the
 * view. Changes to the entries first go through updateOffsets(), which sums heights into tops and
 * sets the scroll range, and then through place(), which builds, measures, destroys and positions
 * widgets. Scrolling leads to place() as well. Widgets and measured heights are found by entry
 * key, so two entries must not share one.
 */
#include "features/messaging/chat/chat_message_list.h"

#include "features/messaging/chat/chat_style.h"
#include "features/messaging/chat/message_bubble.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace kelmar::messaging {

namespace style = chat_style;

ChatMessageList::ChatMessageList(QWidget *parent)
    : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("chatMessageList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(24);
}

void ChatMessageList::setEntries(QList<Entry> entries, bool toEnd) {
    m_entries = std::move(entries);
    // Only the few built entries are looked for in the new list.
    QHash<QString, const Entry *> byKey;
    // The pointers stored here lead into m_entries, so the list must not change until the loop
    // below is done.
    if (!m_built.isEmpty())
        for (const Entry &e : std::as_const(m_entries))
            if (m_built.contains(e.key))
                byKey.insert(e.key, &e);
    for (auto it = m_built.begin(); it != m_built.end();) {
        const Entry *entry = byKey.value(it.key());
        auto *bubble = qobject_cast<MessageBubble *>(it.value());
        if (!entry) {
            delete it.value();
            it = m_built.erase(it);
            continue;
        }
        // A changed message can have another height, so the measured one is dropped and place()
        // measures again. Unchanged bubbles are left alone, and a voice note in one keeps its
        // player.
        if (bubble && entry->message && !(bubble->message() == *entry->message)) {
            bubble->setMessage(*entry->message);
            m_measured.remove(it.key());
        }
        ++it;
    }
    // The old range indexes the old list. It stays empty until place() sets it anew.
    m_builtFrom = m_builtTo = 0;
    relayout(toEnd);
}

void ChatMessageList::appendEntries(QList<Entry> entries) {
    if (entries.isEmpty())
        return;
    QScrollBar *bar = verticalScrollBar();
    // Read before updateOffsets() moves the maximum. A list that fits the view has a maximum of 0
    // and does not count as being at the end, so it keeps its position when it outgrows the view.
    const bool wasAtEnd = bar->maximum() > 0 && bar->value() >= bar->maximum();
    const int from = int(m_entries.size());
    m_entries.append(std::move(entries));
    updateOffsets(from, wasAtEnd);
    place();
}

bool ChatMessageList::replaceEntry(const QString &key, Entry entry) {
    // Live changes are to the latest messages: looked for from the end.
    int index = int(m_entries.size()) - 1;
    while (index >= 0 && m_entries[index].key != key)
        --index;
    if (index < 0)
        return false;
    Entry &current = m_entries[index];
    // Nothing differs, so there is nothing to lay out. The result is still true, since the entry
    // was found.
    if (current.key == entry.key && current.own == entry.own &&
        current.dividerText == entry.dividerText && current.message == entry.message)
        return true;
    // Under a new key the height moves along, and the widget does so below. Otherwise an entry
    // whose id alone changed would be built and measured again.
    if (entry.key != key && m_measured.contains(key))
        m_measured.insert(entry.key, m_measured.take(key));
    if (QWidget *w = m_built.take(key)) {
        auto *bubble = qobject_cast<MessageBubble *>(w);
        // A bubble's side is fixed when it is constructed, so it can be kept only while `own`
        // stays the same.
        if (bubble && entry.message && current.own == entry.own) {
            if (!(bubble->message() == *entry.message)) {
                bubble->setMessage(*entry.message);
                m_measured.remove(entry.key);
            }
            m_built.insert(entry.key, w);
        } else if (!bubble && !entry.message) {
            static_cast<QLabel *>(w)->setText(entry.dividerText);
            m_built.insert(entry.key, w);
        } else {
            // Another kind of entry: built again by place().
            delete w;
            m_measured.remove(entry.key);
        }
    }
    // Must come before updateOffsets(), which reads the new key and content through heightOf().
    // Tops above `index` cannot move, so the sums start there.
    current = std::move(entry);
    QScrollBar *bar = verticalScrollBar();
    updateOffsets(index, bar->maximum() > 0 && bar->value() >= bar->maximum());
    place();
    return true;
}

QList<MessageBubble *> ChatMessageList::bubbles() const {
    QList<MessageBubble *> out;
    const int to = std::min(m_builtTo, int(m_entries.size()));
    for (int i = m_builtFrom; i < to; ++i)
        if (auto *b = qobject_cast<MessageBubble *>(m_built.value(m_entries[i].key)))
            out << b;
    return out;
}

// Unlike the tests that keep a view at the end, this is also true when everything fits and the
// maximum is 0.
bool ChatMessageList::atEnd() const {
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void ChatMessageList::scrollToEnd(bool animated) {
    QScrollBar *bar = verticalScrollBar();
    if (bar->value() >= bar->maximum())
        return;
    if (!animated) {
        bar->setValue(bar->maximum());
        return;
    }
    // Each step of the animation changes the bar's value and so runs place(), which builds the
    // entries passed on the way. The animation deletes itself when it stops.
    auto *animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(bar->maximum());
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

int ChatMessageList::estimate(const Entry &entry) const {
    if (!entry.message)
        return 30;
    switch (entry.message->type) {
    case MessageType::image:
        return 232;
    case MessageType::file:
    case MessageType::voice:
        return 76;
    case MessageType::text:
        break;
    }
    // With a viewport 400 wide a line is taken as 25 characters, so 60 characters give 52 + 20 * 2
    // = 92. The minimum of 20 also prevents a division by zero before the viewport has a width.
    const int perLine = std::max(20, viewport()->width() / 16);
    return 52 + 20 * int(entry.message->text.size() / perLine);
}

int ChatMessageList::heightOf(int index) const {
    const Entry &e = m_entries[index];
    return m_measured.value(e.key, estimate(e));
}

void ChatMessageList::relayout(bool toEnd) {
    QScrollBar *bar = verticalScrollBar();
    const bool wasAtEnd = toEnd || (bar->maximum() > 0 && bar->value() >= bar->maximum());
    bar->setPageStep(viewport()->height());
    updateOffsets(0, wasAtEnd);
    place();
}

// Tops before `from` must already be right, as the sum goes on from the last of them. Heights of
// 30, 92 and 76 give tops of 12, 42 and 134 and an end of 210; in a view 100 high the range is 210
// + 12 - 100 = 122.
void ChatMessageList::updateOffsets(int from, bool keepAtEnd) {
    m_offsets.resize(m_entries.size() + 1);
    int y = from > 0 ? m_offsets[from - 1] + heightOf(from - 1) : 12;
    for (int i = from; i < m_entries.size(); ++i) {
        m_offsets[i] = y;
        y += heightOf(i);
    }
    m_offsets[m_entries.size()] = y;
    // The bar is touched last: a new value calls scrollContentsBy() and thereby place() at once,
    // which needs complete offsets.
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, std::max(0, y + 12 - viewport()->height()));
    if (keepAtEnd)
        bar->setValue(bar->maximum());
}

QWidget *ChatMessageList::build(const Entry &entry) {
    QWidget *w = nullptr;
    if (entry.message) {
        auto *bubble = new MessageBubble(*entry.message, entry.own, viewport());
        bubble->setAvailableWidth(window() ? window()->width() : viewport()->width());
        connect(bubble, &MessageBubble::retryRequested, this, &ChatMessageList::retryRequested);
        w = bubble;
    } else {
        auto *pill = new QLabel(entry.dividerText, viewport());
        pill->setObjectName(QStringLiteral("chatDateDivider"));
        pill->setAlignment(Qt::AlignCenter);
        pill->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; padding: 6px;")
                                .arg(style::css(style::mutedText())));
        w = pill;
    }
    // A child added to a parent that is already visible stays hidden until it is shown.
    w->show();
    return w;
}

void ChatMessageList::place() {
    // updateOffsets() below can move the bar, which calls back into here. The outer call reads the
    // new position in its next pass, so the inner one has nothing to do.
    if (m_placing)
        return;
    if (m_entries.isEmpty()) {
        for (QWidget *w : std::as_const(m_built))
            delete w;
        m_built.clear();
        m_builtFrom = m_builtTo = 0;
        return;
    }
    m_placing = true;
    const int width = viewport()->width() - 32;
    int from = 0;
    int to = 0;
    // Measuring replaces estimates, which shifts tops and can bring other entries into range. The
    // loop ends as soon as a pass changes no height, and after three passes in any case.
    for (int pass = 0; pass < 3; ++pass) {
        const int top = verticalScrollBar()->value() - buildMargin;
        const int bottom = verticalScrollBar()->value() + viewport()->height() + buildMargin;
        // Finds the first entry that starts below `top`; the one before it reaches into the
        // margin. With tops of 12, 42 and 134 and `top` at 50 this is index 2, so building starts
        // at 1. The end offset is left out of the search.
        const auto first =
            std::upper_bound(m_offsets.cbegin(), m_offsets.cend() - 1, top) - m_offsets.cbegin();
        from = std::max(0, int(first) - 1);
        QHash<QString, QWidget *> keep;
        int firstChanged = -1;
        for (to = from; to < m_entries.size() && m_offsets[to] < bottom; ++to) {
            const Entry &e = m_entries[to];
            // Taken out of m_built, so that what remains there after the loop is exactly what has
            // left the margin.
            QWidget *w = m_built.take(e.key);
            if (!w)
                w = build(e);
            keep.insert(e.key, w);
            // Wrapped text makes the height depend on the width, so the size hint serves only
            // widgets without that dependence.
            const int h =
                w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
            if (m_measured.value(e.key, -1) != h) {
                m_measured.insert(e.key, h);
                if (firstChanged < 0)
                    firstChanged = to;
            }
        }
        // Out of the margin: gone, and with them their players.
        for (QWidget *w : std::as_const(m_built))
            delete w;
        m_built = keep;
        if (firstChanged < 0)
            break;
        // Heights changed: offsets and range follow, then the built set is checked again.
        QScrollBar *bar = verticalScrollBar();
        // A view at the end is kept there; otherwise a last entry taller than its estimate would
        // slip out below.
        updateOffsets(firstChanged, bar->value() >= bar->maximum());
    }
    m_builtFrom = from;
    m_builtTo = to;
    // Read after the passes, as they may have scrolled. A top of 710 at scroll position 700 is
    // placed at y = 10.
    const int scroll = verticalScrollBar()->value();
    for (int i = from; i < to; ++i) {
        if (QWidget *w = m_built.value(m_entries[i].key))
            w->setGeometry(16, m_offsets[i] - scroll, width, heightOf(i));
    }
    m_placing = false;
}

void ChatMessageList::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // Measured heights hold for one width only. A change of height alone keeps them, and only
    // offsets, range and built set are renewed.
    if (event->oldSize().width() != event->size().width()) {
        m_measured.clear();
        for (QWidget *w : std::as_const(m_built))
            if (auto *b = qobject_cast<MessageBubble *>(w))
                b->setAvailableWidth(window() ? window()->width() : width());
    }
    relayout();
}

// The distances are not needed, since place() positions every built widget from the bar's absolute
// value.
void ChatMessageList::scrollContentsBy(int, int) {
    place();
}

} // namespace kelmar::messaging
