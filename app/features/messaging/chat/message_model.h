// One chat message as the chat page holds and shows it, read from a `messages` row in the three
// ways the page meets one (a full load, a live insert, a live update merged into a listed
// record), and the small texts the chat screens derive from messages and conversations.
#pragma once

#include "core/time/association_time.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace kelmar::messaging {

enum class MessageType { text, image, file, voice };

enum class MessageStatus { sending, sent, read, error };

// The offset from UTC of the association's clock at an instant, asked of its zone once per six
// hours rather than once per instant: a conversation read whole meets thousands of instants.
// Meant for one pass over a conversation, so that a change of the association's zone is seen
// by the next pass.
class ClockOffsets {
public:
    int at(qint64 utcSecs);
    // `t` at the association's offset of its instant: the same instant with the fields its
    // clock shows.
    QDateTime local(const QDateTime &t);
    // The day of `t` on the association's clock.
    QDate dayOf(const QDateTime &t);

private:
    QString m_zone = core::AssociationTime::zoneId();
    qint64 m_from = 1; // the window [m_from, m_to) known to have m_offset throughout
    qint64 m_to = 0;
    int m_offset = 0;
};

// A row of a load that lacks a required value or holds one of the wrong kind.
class MessageRowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MessageModel {
    QString id;
    QString senderId;
    QString receiverId;
    QString text;
    MessageType type = MessageType::text;
    QDateTime createdAt; // local wall-clock time (a local or an offset time)
    MessageStatus status = MessageStatus::sent;
    std::optional<QString> mediaUrl; // the object's name in the chat bucket
    std::optional<QString> fileName;
    std::optional<int> duration; // seconds
    bool isRead = false;

    // A row of a full load: own unread rows are sent, everything else read. Throws
    // MessageRowError.
    static MessageModel fromLoadedRow(const QJsonObject &row, const QString &currentUserId);
    // The rows of a full load, in order. Throws MessageRowError.
    static QList<MessageModel> fromLoadedRows(const QJsonArray &rows, const QString &currentUserId);
    // A row announced as inserted: own rows are sent whatever their read flag.
    static MessageModel fromInsertedRow(const QJsonObject &row, const QString &currentUserId);
    // This record with the values an update row carries; the id never changes.
    MessageModel mergedWith(const QJsonObject &row) const;

    bool operator==(const MessageModel &) const = default;
};

// "image", "file" and "voice" give their kinds; anything else (or nothing) is text.
MessageType messageTypeFromText(const QString &value);
QString messageTypeText(MessageType type);

// The bubble's time label against `now`, on the association's clock in its formats.
QString messageTimeLabel(const QDateTime &sent, const QDateTime &now);
// The divider above the first message of a day on the association's clock: "Today",
// "Yesterday" or the day with its month named ("5 Jan 2026").
QString dateDividerLabel(const QDateTime &sent, const QDateTime &now);
// Whole seconds as "mm:ss"; minutes beyond 99 in full.
QString formatDuration(int seconds);
// The conversation list's age of its last message: "Just now", "5m", "3h", "6d" or the
// association's date ("05/03/2025"); empty when absent or not a time.
QString conversationAgeLabel(const QString &timestamp, const QDateTime &now);
// A preview cut to 50 characters followed by "...".
QString conversationPreview(const QString &lastMessage);
// The unread badge: the count below 10, else "9+".
QString unreadBadgeText(int count);
// Up to two upper-case initials of the words of `fullName`; "U" for none.
QString nameInitials(const QString &fullName);

// What an attachment is stored as: the extension kept from `fileName` (ASCII letters and
// digits only, as written, at most 16), whether it is a picture, and its content type.
struct AttachmentKind {
    QString extension; // without the dot; empty for none
    bool isPicture = false;
    QString contentType;
};
AttachmentKind attachmentKindOf(const QString &fileName);
// "<sender>/<conversation>/<ms><.ext>".
QString chatObjectName(const QString &senderId, const QString &conversationId, qint64 epochMs,
                       const QString &extension);
// The save dialog's suggested name: the base name of the peer's file name without separators,
// control characters or characters Windows refuses; `fallback` when nothing usable is left.
QString safeSaveName(const std::optional<QString> &fileName, const QString &fallback);

} // namespace kelmar::messaging
