// The chat's message list, lazy: it knows every entry (date dividers and messages) and their
// heights, but only the entries in view, and a margin around them, exist as widgets. An entry
// that scrolls out of the margin is destroyed, which releases a voice note's player. Heights
// are estimated until an entry has been built once, then measured. A live message is appended
// or replaced on its own, so a long conversation is not laid out again for each one.
#pragma once

#include "features/messaging/chat/message_model.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>

namespace kelmar::messaging {

class MessageBubble;

class ChatMessageList final : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Pixels above and below the view that are kept built.
    static constexpr int buildMargin = 600;

    struct Entry {
        QString key; // the message id, or "divider:" and the day
        QString dividerText;
        std::optional<MessageModel> message;
        bool own = false;
    };

    explicit ChatMessageList(QWidget *parent = nullptr);

    // All entries anew; with `toEnd` the view shows the last ones (nothing above is built).
    void setEntries(QList<Entry> entries, bool toEnd = false);
    // Entries after the last one; a view at the end stays there.
    void appendEntries(QList<Entry> entries);
    // The entry under `key` becomes `entry` (whose key may differ); false when none has it.
    bool replaceEntry(const QString &key, Entry entry);
    const QList<Entry> &entries() const { return m_entries; }
    // The built bubbles, top to bottom.
    QList<MessageBubble *> bubbles() const;
    bool atEnd() const;
    void scrollToEnd(bool animated);

signals:
    // A bubble's "Send again".
    void retryRequested(const QString &messageId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int heightOf(int index) const;
    int estimate(const Entry &entry) const;
    void relayout(bool toEnd = false);
    // Offsets from entry `from` on and the scroll range that follows; `keepAtEnd` scrolls to
    // the new end.
    void updateOffsets(int from, bool keepAtEnd);
    void place();
    QWidget *build(const Entry &entry);

    QList<Entry> m_entries;
    QHash<QString, int> m_measured; // key -> height at the current width
    QList<int> m_offsets;           // top of each entry; one more for the end
    QHash<QString, QWidget *> m_built;
    // The entries [m_builtFrom, m_builtTo) that m_built holds.
    int m_builtFrom = 0;
    int m_builtTo = 0;
    bool m_placing = false;
};

} // namespace kelmar::messaging
