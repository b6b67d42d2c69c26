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

void ChatMessageList::setEntries(QList<Entry> entries) {
    m_entries = std::move(entries);
    QHash<QString, const Entry *> byKey;
    for (const Entry &e : std::as_const(m_entries))
        byKey.insert(e.key, &e);
    for (auto it = m_built.begin(); it != m_built.end();) {
        const Entry *entry = byKey.value(it.key());
        auto *bubble = qobject_cast<MessageBubble *>(it.value());
        if (!entry) {
            delete it.value();
            it = m_built.erase(it);
            continue;
        }
        if (bubble && entry->message && !(bubble->message() == *entry->message)) {
            bubble->setMessage(*entry->message);
            m_measured.remove(it.key());
        }
        ++it;
    }
    relayout();
}

QList<MessageBubble *> ChatMessageList::bubbles() const {
    QList<MessageBubble *> out;
    for (const Entry &e : m_entries)
        if (auto *b = qobject_cast<MessageBubble *>(m_built.value(e.key)))
            out << b;
    return out;
}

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
    const int perLine = std::max(20, viewport()->width() / 16);
    return 52 + 20 * int(entry.message->text.size() / perLine);
}

int ChatMessageList::heightOf(int index) const {
    const Entry &e = m_entries[index];
    return m_measured.value(e.key, estimate(e));
}

void ChatMessageList::relayout() {
    m_offsets.resize(m_entries.size() + 1);
    int y = 12;
    for (int i = 0; i < m_entries.size(); ++i) {
        m_offsets[i] = y;
        y += heightOf(i);
    }
    m_offsets[m_entries.size()] = y;
    const int total = y + 12;
    QScrollBar *bar = verticalScrollBar();
    const bool wasAtEnd = bar->maximum() > 0 && bar->value() >= bar->maximum();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, total - viewport()->height()));
    if (wasAtEnd)
        bar->setValue(bar->maximum());
    place();
}

QWidget *ChatMessageList::build(const Entry &entry) {
    QWidget *w = nullptr;
    if (entry.message) {
        auto *bubble = new MessageBubble(*entry.message, entry.own, viewport());
        bubble->setAvailableWidth(window() ? window()->width() : viewport()->width());
        w = bubble;
    } else {
        auto *pill = new QLabel(entry.dividerText, viewport());
        pill->setObjectName(QStringLiteral("chatDateDivider"));
        pill->setAlignment(Qt::AlignCenter);
        pill->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; padding: 6px;")
                                .arg(style::css(style::mutedText())));
        w = pill;
    }
    w->show();
    return w;
}

void ChatMessageList::place() {
    if (m_placing)
        return;
    if (m_entries.isEmpty()) {
        for (QWidget *w : std::as_const(m_built))
            delete w;
        m_built.clear();
        return;
    }
    m_placing = true;
    const int width = viewport()->width() - 32;
    bool remeasured = false;
    for (int pass = 0; pass < 3; ++pass) {
        const int top = verticalScrollBar()->value() - buildMargin;
        const int bottom = verticalScrollBar()->value() + viewport()->height() + buildMargin;
        const auto first =
            std::upper_bound(m_offsets.cbegin(), m_offsets.cend() - 1, top) - m_offsets.cbegin();
        const int from = std::max(0, int(first) - 1);
        QHash<QString, QWidget *> keep;
        remeasured = false;
        for (int i = from; i < m_entries.size() && m_offsets[i] < bottom; ++i) {
            const Entry &e = m_entries[i];
            QWidget *w = m_built.take(e.key);
            if (!w)
                w = build(e);
            keep.insert(e.key, w);
            const int h =
                w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
            if (m_measured.value(e.key, -1) != h) {
                m_measured.insert(e.key, h);
                remeasured = true;
            }
        }
        // Out of the margin: gone, and with them their players.
        for (QWidget *w : std::as_const(m_built))
            delete w;
        m_built = keep;
        if (!remeasured)
            break;
        // Heights changed: offsets and range follow, then the built set is checked again.
        int y = 12;
        for (int i = 0; i < m_entries.size(); ++i) {
            m_offsets[i] = y;
            y += heightOf(i);
        }
        m_offsets[m_entries.size()] = y;
        QScrollBar *bar = verticalScrollBar();
        const bool wasAtEnd = bar->value() >= bar->maximum();
        bar->setRange(0, std::max(0, y + 12 - viewport()->height()));
        if (wasAtEnd)
            bar->setValue(bar->maximum());
    }
    const int scroll = verticalScrollBar()->value();
    for (int i = 0; i < m_entries.size(); ++i) {
        if (QWidget *w = m_built.value(m_entries[i].key))
            w->setGeometry(16, m_offsets[i] - scroll, width, heightOf(i));
    }
    m_placing = false;
}

void ChatMessageList::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    if (event->oldSize().width() != event->size().width()) {
        m_measured.clear();
        for (QWidget *w : std::as_const(m_built))
            if (auto *b = qobject_cast<MessageBubble *>(w))
                b->setAvailableWidth(window() ? window()->width() : width());
    }
    relayout();
}

void ChatMessageList::scrollContentsBy(int, int) {
    place();
}

} // namespace kelmar::messaging
